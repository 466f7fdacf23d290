/*
 * Builds the shared services on top of the process runtime and ties them together. The constructor
 * passes the one session bus and the main scheduler to what needs them, then registers the package
 * manager with the plug-in runtime; the destructor undoes that registration. Memory release and
 * QML engines are connected afterwards, through separate calls.
 */
#include "Halvana_Tessaro/App/TessaroProcessServices.h"

#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Music/TessaroSessionMusic.h"
#include "Halvana_Tessaro/Notch/TessaroNotchScrollHandler.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLaunchedPluginRegistry.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"
#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginInstallConfirmationWindow.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Memory/MemoryRelease.h"
#include "Platform/SessionBus/SessionBus.h"

// `plugins` is built from `registry` and `privacy`, so both must stay declared above it in the
// class.
TessaroProcessRuntime::TessaroProcessRuntime(Platform::DefaultsStore& defaults, Platform::Scheduler& scheduler)
    : scheduler(scheduler), plugins(registry, defaults, privacy, scheduler)
{
}

// Members initialise in the header's order, not this list's: a reference such as `music` moved
// above its owner would dereference an empty pointer.
TessaroProcessServices::TessaroProcessServices(TessaroProcessRuntime& runtime, Platform::DefaultsStore& defaults)
    : m_sessionBus(Platform::SessionBus::followingUserBus(runtime.scheduler)),
      m_music(std::make_unique<TessaroSessionMusic>(defaults, *m_sessionBus, runtime.scheduler)),
      m_extensions(TessaroExtensionsManager::makeForDesktop(defaults, runtime.scheduler, runtime.discoveryQueue, *m_sessionBus)),
      m_scrollHandler(std::make_unique<TessaroNotchScrollHandler>(runtime.scheduler)),
      m_confirmation(std::make_unique<HalvanaJSONPluginInstallConfirmationWindow>(m_sessionBus.get())),
      sessionBus(*m_sessionBus),
      plugins(runtime.plugins),
      defaults(defaults),
      scheduler(runtime.scheduler),
      music(m_music->model()),
      extensions(*m_extensions),
      scrollHandler(*m_scrollHandler),
      confirmation(*m_confirmation),
      m_packageLink(plugins),
      m_packages(m_packageLink, defaults, confirmation, HalvanaJSONPluginMarketplaceConfiguration::defaultConfiguration(defaults),
                 scheduler)
{
    // Waits for the body because `m_packages` is the last member built.
    plugins.attachInstalledPlugins(&m_packages);
    for (TessaroAnimatedReal* value : {scrollHandler.animatedScrollSqueezeAmount(), scrollHandler.animatedSqueezeDownEffect(),
                                       scrollHandler.animatedScrollUpHeightReduction()})
        value->setClock(animationClock);
}

// Runs before the members are destroyed; the runtime lives on and would otherwise keep a pointer
// to a dead package manager.
TessaroProcessServices::~TessaroProcessServices() { plugins.attachInstalledPlugins(nullptr); }

void TessaroProcessServices::giveBackThrough(Platform::MemoryRelease* release)
{
    confirmation.setMemoryRelease(release);
    // The function holds the bare pointer, so `release` must stay alive until this is called
    // again; null replaces it with an empty function.
    m_music->setGiveBack(release ? std::function<void()>([release] { release->releaseSoon(); }) : std::function<void()>());
}

void TessaroProcessServices::install(QQmlEngine& engine)
{
    m_music->install(engine);
    TessaroNotchScrollHandler::install(engine, *m_scrollHandler);
    TessaroAnimationClock::install(engine, animationClock);
}
