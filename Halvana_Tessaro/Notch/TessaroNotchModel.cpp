#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"

#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchAnimations.h"
#include "Halvana_Tessaro/Notch/TessaroNotchConsole.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLake.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginServices.h"
#include "Halvana_Tessaro/Screens/TessaroScreens.h"
#include "HalvanaKit/LiveActivity/SneakPeekGeometry.h"

#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/Scheduler.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

using Anim = TessaroNotchAnimations;

const QColor kClear(0, 0, 0, 0);

QColor blackAt(double opacity)
{
    return QColor::fromRgbF(0, 0, 0, float(opacity));
}

// Rounded half away from zero, at least 1.
double roundedAtLeastOne(double value)
{
    return std::max(std::round(value), 1.0);
}

QSizeF toQSize(const Halvana::Size& size)
{
    return {size.width, size.height};
}

QSizeF pillScaled(QSizeF size)
{
    return {roundedAtLeastOne(size.width() * 0.6), roundedAtLeastOne(size.height() * 0.8)};
}

// A stored object read as a Boolean the way the user defaults read one: a
// number is true when not zero, a text when it says yes, true or a non-zero
// number; anything else is false.
bool storedBool(const Platform::DefaultsStore& defaults, const char* key)
{
    if (const auto b = defaults.boolValue(key))
        return *b;
    if (const auto n = defaults.numberValue(key))
        return *n != 0;
    if (const auto text = defaults.stringValue(key)) {
        const QString t = QString::fromStdString(*text).trimmed().toLower();
        if (t == QLatin1String("yes") || t == QLatin1String("true"))
            return true;
        bool ok = false;
        const long long n = t.toLongLong(&ok);
        return ok && n != 0;
    }
    return false;
}

const TessaroAnimation& defaultHoverScaleReset()
{
    static const TessaroAnimation a = TessaroAnimation::interpolatingSpring(1, 438.6490844928604, 31.41592653589793, 0);
    return a;
}

const TessaroAnimation& shadowFade()
{
    static const TessaroAnimation a = TessaroAnimation::spring(0.25, 1.0);
    return a;
}

template <class F>
void withAnimation(const TessaroAnimation& animation, F&& body)
{
    TessaroTransaction::withAnimation(animation, std::forward<F>(body));
}

template <class F>
void withoutAnimation(F&& body)
{
    TessaroTransaction::withoutAnimation(std::forward<F>(body));
}

int priorityRank(const TessaroLiveActivitySource& s)
{
    switch (s.kind) {
    case TessaroLiveActivitySource::Kind::extensionActivity: return s.extensionRecord->priority.rawValue();
    case TessaroLiveActivitySource::Kind::jsonPluginActivity: return s.pluginRecord->priority.rawValue();
    case TessaroLiveActivitySource::Kind::music: break;
    }
    return LiveActivityPriority(LiveActivityPriority::normal).rawValue();
}

int kindRank(const TessaroLiveActivitySource& s)
{
    switch (s.kind) {
    case TessaroLiveActivitySource::Kind::music: return 0;
    case TessaroLiveActivitySource::Kind::extensionActivity: return 1;
    case TessaroLiveActivitySource::Kind::jsonPluginActivity: return 2;
    }
    return 3;
}

std::string pluginIdentityText(const HalvanaJSONPluginActivityRecord& r)
{
    return r.key.clientIdentityID + "#" + r.key.activityIdentifier + "#" + halvanaUUIDText(r.key.clientID);
}

// The runtime of the process, over its shared manager and lake manager.
class ProcessPluginRuntime final : public TessaroNotchPluginRuntime {
public:
    QMetaObject::Connection subscribeToActivityRecords(QObject* context, std::function<void()> onChange) override
    {
        return QObject::connect(manager(), &HalvanaJSONPluginManager::activeActivityRecordsChanged, context,
                                std::move(onChange));
    }
    std::vector<HalvanaJSONPluginActivityRecord> orderedActivityRecords() const override
    {
        return manager()->orderedActivityRecords();
    }
    bool openLakeForActivity(const HalvanaJSONPluginActivityRecord& record) override
    {
        return lakeManager()->openLakeForActivity(record);
    }
    std::optional<std::string> lakeOpenedIdentifier() const override { return lakeManager()->lakeOpenedIdentifier; }
    void setLakeOpenedIdentifier(std::optional<std::string> identifier) override
    {
        lakeManager()->lakeOpenedIdentifier = std::move(identifier);
    }
    void lakeDidClose(const std::string& pluginIdentifier) override { lakeManager()->lakeDidClose(pluginIdentifier); }

private:
    static HalvanaJSONPluginManager* manager() { return HalvanaJSONPluginHost::processServices().manager; }
    static HalvanaJSONPluginLakeManager* lakeManager() { return HalvanaJSONPluginHost::processServices().lakeManager; }
};

} // namespace

// The model as the plug-in runtime's notch.
class TessaroNotchModel::PluginNotchHost final : public HalvanaJSONPluginNotchHost {
public:
    explicit PluginNotchHost(TessaroNotchModel& model) : m_model(model) {}
    bool presentJSONPluginSneakPeek(const HalvanaJSONPluginActivityKey& key, double seconds) override
    {
        return m_model.presentJSONPluginSneakPeek(key, seconds);
    }
    bool isShowingPluginLake() const override { return m_model.contentState() == TessaroNotchContentState::pluginLake; }
    void presentPluginLake(double width, double height, double cornerRadius) override
    {
        m_model.presentPluginLake(width, height, cornerRadius);
    }
    void close(bool suppress) override { m_model.close(suppress); }
    bool isPillMode() const override
    {
        return m_model.usesPill(m_model.targetScreen ? m_model.targetScreen() : std::nullopt);
    }
    QSizeF liveActivityPanelSize(LiveActivitySize size) const override
    {
        return toQSize(TessaroScreen::liveActivityPanelSize(m_model.targetScreen ? m_model.targetScreen() : std::nullopt, size));
    }
    double liveActivityPanelRadius(bool pill, LiveActivitySize size) const override
    {
        return TessaroScreen::liveActivityPanelRadius(m_model.targetScreen ? m_model.targetScreen() : std::nullopt, pill, size);
    }

private:
    TessaroNotchModel& m_model;
};

TessaroNotchPluginRuntime& TessaroNotchPluginRuntime::process()
{
    static auto* runtime = new ProcessPluginRuntime;
    return *runtime;
}

TessaroLiveActivitySource TessaroLiveActivitySource::extensionActivity(TessaroExtensionActivityRecord record)
{
    TessaroLiveActivitySource s;
    s.kind = Kind::extensionActivity;
    s.extensionRecord = std::move(record);
    return s;
}

TessaroLiveActivitySource TessaroLiveActivitySource::jsonPluginActivity(HalvanaJSONPluginActivityRecord record)
{
    TessaroLiveActivitySource s;
    s.kind = Kind::jsonPluginActivity;
    s.pluginRecord = std::move(record);
    return s;
}

TessaroLiveActivitySource TessaroLiveActivitySource::music()
{
    return TessaroLiveActivitySource();
}

std::string TessaroNotchModel::liveActivitySourceDescription(const std::optional<TessaroLiveActivitySource>& source)
{
    if (!source)
        return "none";
    switch (source->kind) {
    case TessaroLiveActivitySource::Kind::music:
        return "music";
    case TessaroLiveActivitySource::Kind::extensionActivity: {
        const auto& r = *source->extensionRecord;
        return "extension(" + r.key.bundleIdentifier + ", priority=" + std::to_string(r.priority.rawValue())
            + ", size=" + std::string(r.size.rawValue()) + ")";
    }
    case TessaroLiveActivitySource::Kind::jsonPluginActivity: {
        const auto& r = *source->pluginRecord;
        return "plugin(" + r.client.identity.displayName() + ", priority=" + std::to_string(r.priority.rawValue())
            + ", size=" + std::string(r.size.rawValue()) + ")";
    }
    }
    return "none";
}

bool tessaroLiveActivitySourcePrecedes(const TessaroLiveActivitySource& a, const TessaroLiveActivitySource& b)
{
    const int pa = priorityRank(a), pb = priorityRank(b);
    if (pa != pb)
        return pa > pb;
    const int ka = kindRank(a), kb = kindRank(b);
    if (ka != kb)
        return ka < kb;
    if (a.kind == TessaroLiveActivitySource::Kind::extensionActivity) {
        const auto& ra = *a.extensionRecord;
        const auto& rb = *b.extensionRecord;
        if (ra.updatedAt != rb.updatedAt)
            return ra.updatedAt > rb.updatedAt;
        // UTF-8 bytes compare in code-point order.
        return ra.key.id() < rb.key.id();
    }
    if (a.kind == TessaroLiveActivitySource::Kind::jsonPluginActivity) {
        const auto& ra = *a.pluginRecord;
        const auto& rb = *b.pluginRecord;
        if (ra.updatedAt != rb.updatedAt)
            return ra.updatedAt > rb.updatedAt;
        return pluginIdentityText(ra) < pluginIdentityText(rb);
    }
    return false;
}

// Creation ----------------------------------------------------------------

TessaroNotchModel::TessaroNotchModel(QObject* parent) : TessaroNotchModel(Services{}, parent)
{
    m_pluginNotchHost = std::make_unique<PluginNotchHost>(*this);
    HalvanaJSONPluginHost::setNotchHost(m_pluginNotchHost.get());
}

TessaroNotchModel::TessaroNotchModel(const Services& services, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_animatedViewWidth(170, this)
    , m_animatedViewHeight(32, this)
    , m_animatedTopCornerRadius(10, this)
    , m_animatedBottomCornerRadius(17, this)
    , m_animatedNotchHoverScaleX(1, this)
    , m_animatedNotchHoverScaleY(1, this)
    , m_animatedShadowOpacity(0, this)
    , m_animatedShadowRadius(0, this)
{
    if (!m_services.music)
        m_services.music = &TessaroMusicModel::shared();
    if (!m_services.extensions)
        m_services.extensions = &TessaroExtensionsManager::shared();
    if (!m_services.plugins)
        m_services.plugins = &TessaroNotchPluginRuntime::process();
    if (!m_services.scrollHandler)
        m_services.scrollHandler = &TessaroNotchScrollHandler::shared();

    const Halvana::Size small = LiveActivitySize(LiveActivitySize::small).defaultTotalSize();
    m_liveActivityPanelSize = QSizeF(small.width, small.height);
    m_liveActivityPanelRadius = LiveActivitySize::panelRadius();
    start();
}

TessaroNotchModel::~TessaroNotchModel()
{
    cancelMusicGraceEnd();
    if (m_pluginNotchHost)
        HalvanaJSONPluginHost::setNotchHost(nullptr);
}

void TessaroNotchModel::start()
{
    readSettings();
    subscribe();
    updateMusicLiveActivity();
}

void TessaroNotchModel::readSettings()
{
    auto& defaults = Platform::DefaultsStore::standard();
    if (const auto text = defaults.stringValue(glassStyleKey)) {
        if (const auto style = tessaroGlassStyleFromText(*text))
            setGlassStyle(*style);
    }
    // Only a stored value is applied (and written back); an absent key keeps
    // the default and writes nothing.
    if (defaults.contains(externalPillKey))
        setIsPillEnabledOnExternalDisplays(storedBool(defaults, externalPillKey));
    if (defaults.contains(opensMusicLakeOnHoverKey))
        setOpensMusicLakeOnHover(storedBool(defaults, opensMusicLakeOnHoverKey));
    if (defaults.contains(musicLiveActivityKey))
        setIsMusicLiveActivityEnabled(storedBool(defaults, musicLiveActivityKey));
}

void TessaroNotchModel::subscribe()
{
    // Producers publish before their values settle: each delivery defers its
    // work to its own main-thread task, which reads the state after the change.
    QPointer<TessaroNotchModel> self(this);
    auto deferred = [self](void (TessaroNotchModel::*operation)()) {
        return [self, operation]() {
            Platform::MainQueue::async([self, operation]() {
                if (self)
                    (self.data()->*operation)();
            });
        };
    };
    const auto music = deferred(&TessaroNotchModel::updateMusicLiveActivity);
    const auto select = deferred(&TessaroNotchModel::selectLiveActivitySource);
    m_cancellables.push_back(connect(m_services.music, &TessaroMusicModel::hasUsableTrackChanged, this, music));
    m_cancellables.push_back(connect(m_services.music, &TessaroMusicModel::isPlayingChanged, this, music));
    m_cancellables.push_back(
        connect(m_services.extensions, &TessaroExtensionsManager::activeActivityRecordsChanged, this, select));
    m_cancellables.push_back(m_services.plugins->subscribeToActivityRecords(this, select));
    // Subscribing delivers the current values once.
    music();
    select();
    select();
}

// Settings -----------------------------------------------------------------

void TessaroNotchModel::setGlassStyle(TessaroNotchGlassStyle style)
{
    const bool changed = m_glassStyle != style;
    m_glassStyle = style;
    if (changed)
        emit glassStyleChanged();
    persistGlassStyle();
}

void TessaroNotchModel::persistGlassStyle()
{
    Platform::DefaultsStore::standard().setString(glassStyleKey, std::string(tessaroText(m_glassStyle)));
}

void TessaroNotchModel::setIsPillEnabledOnExternalDisplays(bool enabled)
{
    const bool changed = m_isPillEnabledOnExternalDisplays != enabled;
    m_isPillEnabledOnExternalDisplays = enabled;
    if (changed)
        emit isPillEnabledOnExternalDisplaysChanged();
    Platform::DefaultsStore::standard().setBool(externalPillKey, enabled);
    if (layoutDidChange)
        layoutDidChange();
}

void TessaroNotchModel::setOpensMusicLakeOnHover(bool enabled)
{
    const bool changed = m_opensMusicLakeOnHover != enabled;
    m_opensMusicLakeOnHover = enabled;
    if (changed)
        emit opensMusicLakeOnHoverChanged();
    Platform::DefaultsStore::standard().setBool(opensMusicLakeOnHoverKey, enabled);
}

void TessaroNotchModel::setIsMusicLiveActivityEnabled(bool enabled)
{
    const bool changed = m_isMusicLiveActivityEnabled != enabled;
    m_isMusicLiveActivityEnabled = enabled;
    if (changed)
        emit isMusicLiveActivityEnabledChanged();
    Platform::DefaultsStore::standard().setBool(musicLiveActivityKey, enabled);
    updateMusicLiveActivity();
}

// Content state --------------------------------------------------------------

void TessaroNotchModel::setContentState(TessaroNotchContentState state)
{
    const TessaroNotchContentState previous = m_contentState;
    m_contentState = state;
    noteContentAnimation();
    if (previous != state)
        emit contentStateChanged();
    contentStateDidChange(previous);
}

void TessaroNotchModel::contentStateDidChange(TessaroNotchContentState previous)
{
    if (previous != TessaroNotchContentState::pluginLake || m_contentState == TessaroNotchContentState::pluginLake)
        return;
    const auto identifier = m_services.plugins->lakeOpenedIdentifier();
    if (!identifier)
        return;
    // Cleared first, so a second change cannot send a second event.
    m_services.plugins->setLakeOpenedIdentifier(std::nullopt);
    m_services.plugins->lakeDidClose(*identifier);
}

TessaroNotchModel::SourceKind TessaroNotchModel::liveActivitySourceKind() const
{
    if (!m_liveActivitySource)
        return SourceKind::noSource;
    switch (m_liveActivitySource->kind) {
    case TessaroLiveActivitySource::Kind::extensionActivity: return SourceKind::extensionActivity;
    case TessaroLiveActivitySource::Kind::jsonPluginActivity: return SourceKind::jsonPluginActivity;
    case TessaroLiveActivitySource::Kind::music: break;
    }
    return SourceKind::music;
}

// Geometry -------------------------------------------------------------------

bool TessaroNotchModel::usesPill(const std::optional<Platform::ScreenInfo>& screen) const
{
    return screen && m_isPillEnabledOnExternalDisplays && !TessaroScreen::isBuiltIn(*screen);
}

void TessaroNotchModel::applyScreen(const std::optional<Platform::ScreenInfo>& screen)
{
    m_activeScreen = screen;
    const bool pill = usesPill(screen);
    const TessaroIdleNotchMetrics metrics = TessaroScreen::idleNotchMetrics(screen, pill);
    m_compactSize = toQSize(metrics.size);
    m_compactTopRadius = metrics.topCornerRadius;
    m_compactBottomRadius = metrics.bottomCornerRadius;
    m_compactMenuBarHeight = metrics.menuBarHeight;

    QSizeF panel = toQSize(TessaroScreen::liveActivityPanelSize(screen, LiveActivitySize::small));
    if (pill)
        panel = pillScaled(panel);
    setLiveActivityPanelSize(panel);
    setLiveActivityPanelRadius(TessaroScreen::liveActivityPanelRadius(screen, pill, LiveActivitySize::small));
    if (m_contentState == TessaroNotchContentState::idle)
        applyIdleGeometry();
}

QSizeF TessaroNotchModel::currentLiveActivityPanelSize(LiveActivitySize size) const
{
    const auto screen = targetScreen ? targetScreen() : std::nullopt;
    QSizeF panel = toQSize(TessaroScreen::liveActivityPanelSize(screen, size));
    return usesPill(screen) ? pillScaled(panel) : panel;
}

double TessaroNotchModel::currentLiveActivityPanelRadius(LiveActivitySize size) const
{
    const auto screen = targetScreen ? targetScreen() : std::nullopt;
    return TessaroScreen::liveActivityPanelRadius(screen, usesPill(screen), size);
}

bool TessaroNotchModel::currentSourceSupportsSneakPeek() const
{
    if (!m_liveActivitySource)
        return false;
    switch (m_liveActivitySource->kind) {
    case TessaroLiveActivitySource::Kind::music: return true;
    case TessaroLiveActivitySource::Kind::jsonPluginActivity: return m_liveActivitySource->pluginRecord->supportsSneakPeek();
    case TessaroLiveActivitySource::Kind::extensionActivity: return m_liveActivitySource->extensionRecord->supportsSneakPeek;
    }
    return false;
}

QSizeF TessaroNotchModel::currentSourcePanelSize() const
{
    if (!m_liveActivitySource || m_liveActivitySource->kind == TessaroLiveActivitySource::Kind::music)
        return m_liveActivityPanelSize;
    if (m_liveActivitySource->kind == TessaroLiveActivitySource::Kind::jsonPluginActivity)
        return currentLiveActivityPanelSize(m_liveActivitySource->pluginRecord->size);
    QSizeF panel = toQSize(TessaroScreen::liveActivityPanelSize(m_activeScreen, m_liveActivitySource->extensionRecord->size));
    return usesPill(m_activeScreen) ? pillScaled(panel) : panel;
}

double TessaroNotchModel::currentSourceCompactBottomRadius() const
{
    if (!m_liveActivitySource || m_liveActivitySource->kind == TessaroLiveActivitySource::Kind::music)
        return m_liveActivityPanelRadius;
    if (m_liveActivitySource->kind == TessaroLiveActivitySource::Kind::jsonPluginActivity)
        return currentLiveActivityPanelRadius(m_liveActivitySource->pluginRecord->size);
    return extensionActivityPanelRadius(m_liveActivitySource->extensionRecord->size, m_activeScreen, usesPill(m_activeScreen));
}

double TessaroNotchModel::sneakPeekBottomRadius() const
{
    if (!m_liveActivitySource || m_liveActivitySource->kind == TessaroLiveActivitySource::Kind::music)
        return m_liveActivityPanelRadius + 10;
    if (m_liveActivitySource->kind == TessaroLiveActivitySource::Kind::jsonPluginActivity)
        return currentLiveActivityPanelRadius(m_liveActivitySource->pluginRecord->size) + 10;
    return extensionActivityOuterRadius(m_liveActivitySource->extensionRecord->size, m_activeScreen, usesPill(m_activeScreen));
}

double TessaroNotchModel::sneakPeekPanelWidth() const
{
    const double width = currentSourcePanelSize().width();
    return usesPill(m_activeScreen) ? roundedAtLeastOne(width * 1.5) : width;
}

void TessaroNotchModel::applyIdleGeometry()
{
    if (m_liveActivitySource) {
        const QSizeF panel = currentSourcePanelSize();
        setViewWidth(panel.width());
        setViewHeight(panel.height());
        setTopCornerRadius(m_compactTopRadius);
        setBottomCornerRadius(currentSourceCompactBottomRadius());
    } else {
        setViewWidth(m_compactSize.width());
        setViewHeight(m_compactSize.height());
        setTopCornerRadius(m_compactTopRadius);
        setBottomCornerRadius(m_compactBottomRadius);
    }
}

void TessaroNotchModel::applyExpandedGeometry(double width, double height, double bottomRadius)
{
    setViewWidth(std::max(1.0, width));
    setViewHeight(std::max(1.0, height));
    const bool compactRadius = bottomRadius == currentSourceCompactBottomRadius() || bottomRadius == sneakPeekBottomRadius();
    setTopCornerRadius(compactRadius ? m_compactTopRadius : 34);
    // The same radius again is nudged so the shape still animates.
    setBottomCornerRadius(m_bottomCornerRadius == bottomRadius ? bottomRadius - 0.1 : bottomRadius);
}

double TessaroNotchModel::menuBarCenteringOffset(const std::optional<Platform::ScreenInfo>& screen) const
{
    if (!screen)
        return 0;
    if (screen->safeAreaTopInset > 0)
        return 0;
    double menuBarHeight = screen->frame.maxY() - screen->visibleFrame.maxY();
    if (!(menuBarHeight > 0))
        menuBarHeight = m_compactMenuBarHeight;
    return std::max((menuBarHeight - m_viewHeight) * 0.5, 0.0);
}

// Source selection -----------------------------------------------------------

bool TessaroNotchModel::isMusicEligible() const
{
    return m_isMusicLiveActivityEnabled && m_services.music->hasUsableTrack() && m_services.music->isPlaying();
}

void TessaroNotchModel::cancelMusicGraceEnd()
{
    m_musicLiveActivityDismissWorkItem.cancel();
}

void TessaroNotchModel::updateMusicLiveActivity()
{
    if (isMusicEligible() || !m_isMusicLiveActivityEnabled) {
        cancelMusicGraceEnd();
        m_isMusicLiveActivityGraceActive = false;
    } else if ((m_liveActivitySource && m_liveActivitySource->kind == TessaroLiveActivitySource::Kind::music)
               || m_isMusicLiveActivityGraceActive) {
        startMusicGrace();
    } else {
        cancelMusicGraceEnd();
        m_isMusicLiveActivityGraceActive = false;
    }
    selectLiveActivitySource();
}

void TessaroNotchModel::startMusicGrace()
{
    if (!m_isMusicLiveActivityEnabled) {
        cancelMusicGraceEnd();
        m_isMusicLiveActivityGraceActive = false;
        return;
    }
    m_isMusicLiveActivityGraceActive = true;
    // A running grace keeps the end it was given.
    if (m_musicLiveActivityDismissWorkItem.isActive())
        return;
    m_musicLiveActivityDismissWorkItem.start(Platform::seconds(musicGraceDuration), [this]() {
        // The end goes through one more main-thread task, held in the same
        // field: a grace cancelled in between cancels it too, so a stale end
        // can never close a grace that was started again.
        m_musicLiveActivityDismissWorkItem.start(Platform::Duration::zero(), [this]() {
            m_isMusicLiveActivityGraceActive = false;
            selectLiveActivitySource();
        });
    });
}

std::optional<TessaroLiveActivitySource> TessaroNotchModel::liveActivityCandidates() const
{
    std::vector<TessaroLiveActivitySource> candidates;
    if (isMusicEligible() || (m_isMusicLiveActivityEnabled && m_isMusicLiveActivityGraceActive))
        candidates.push_back(TessaroLiveActivitySource::music());
    const auto extensions = m_services.extensions->visibleActivityRecords();
    if (!extensions.empty())
        candidates.push_back(TessaroLiveActivitySource::extensionActivity(extensions.front()));
    for (auto& record : m_services.plugins->orderedActivityRecords())
        candidates.push_back(TessaroLiveActivitySource::jsonPluginActivity(std::move(record)));
    if (candidates.empty())
        return std::nullopt;
    return *std::min_element(candidates.begin(), candidates.end(), tessaroLiveActivitySourcePrecedes);
}

void TessaroNotchModel::selectLiveActivitySource()
{
    std::optional<TessaroLiveActivitySource> best = liveActivityCandidates();
    if (best != m_liveActivitySource) {
        setLiveActivitySource(best);
        tessaroNotchConsole("[Halvana Tessaro][Notch] live activity source=" + liveActivitySourceDescription(best));
    }
    switch (m_contentState) {
    case TessaroNotchContentState::sneakPeek:
        if (!currentSourceSupportsSneakPeek()) {
            close(false);
            return;
        }
        withAnimation(Anim::sneakPeekResizeAnimation(), [&] { applySneakPeekGeometry(); });
        break;
    case TessaroNotchContentState::idle:
        withAnimation(best ? Anim::liveActivityResizeAnimation() : Anim::compactResizeAnimation(),
                      [&] { applyIdleGeometry(); });
        break;
    case TessaroNotchContentState::lake:
    case TessaroNotchContentState::pluginLake:
        break;
    }
}

// Transitions ----------------------------------------------------------------

void TessaroNotchModel::cancelHoverTasks()
{
    m_hoverOpenTask.cancel();
    m_hoverCloseTask.cancel();
    m_hoverContainmentTask.cancel();
}

void TessaroNotchModel::resetHoverScale(const std::optional<TessaroAnimation>& animation)
{
    if (m_notchHoverScaleX == 1 && m_notchHoverScaleY == 1)
        return;
    withAnimation(animation.value_or(defaultHoverScaleReset()), [&] { setHoverScale(1, 1); });
}

void TessaroNotchModel::setLakeShadow()
{
    withAnimation(Anim::openAccentAnimation(), [&] { setShadow(blackAt(0.5), 20); });
}

void TessaroNotchModel::fadeShadow()
{
    withAnimation(shadowFade(), [&] { setShadow(kClear, 0); });
}

void TessaroNotchModel::presentMusicLake()
{
    cancelHoverTasks();
    m_contentReleaseTask.cancel();
    withoutAnimation([&] { setRenderedContent(TessaroNotchContentState::lake); });
    withAnimation(Anim::lakeOpenAnimation(), [&] {
        setContentState(TessaroNotchContentState::lake);
        setIsContentPresented(true);
        applyExpandedGeometry(410, 192, 64);
    });
    resetHoverScale(Anim::hoverScaleResetAnimation());
    setLakeShadow();
}

void TessaroNotchModel::presentPluginLake(double width, double height, double radius)
{
    cancelHoverTasks();
    m_contentReleaseTask.cancel();
    setPluginLakeSize(QSizeF(width, height));
    m_pluginLakeRadius = radius;
    setPluginLakeBottomHeightValue(0);
    withoutAnimation([&] { setRenderedContent(TessaroNotchContentState::pluginLake); });
    withAnimation(Anim::lakeOpenAnimation(), [&] {
        setContentState(TessaroNotchContentState::pluginLake);
        setIsContentPresented(true);
        applyExpandedGeometry(width, height, radius);
    });
    resetHoverScale(Anim::hoverScaleResetAnimation());
    setLakeShadow();
}

void TessaroNotchModel::setPluginLakeBottomHeight(double height)
{
    if (m_contentState != TessaroNotchContentState::pluginLake || height == m_pluginLakeBottomHeight)
        return;
    setPluginLakeBottomHeightValue(height);
    withAnimation(Anim::sneakPeekResizeAnimation(), [&] {
        applyExpandedGeometry(m_pluginLakeSize.width(), m_pluginLakeSize.height() + height, m_pluginLakeRadius);
    });
}

void TessaroNotchModel::presentSneakPeek()
{
    cancelHoverTasks();
    if (!currentSourceSupportsSneakPeek()) {
        presentMusicLake();
        return;
    }
    m_contentReleaseTask.cancel();
    setRenderedContent(TessaroNotchContentState::idle);
    withAnimation(Anim::sneakPeekOpenAnimation(), [&] {
        setContentState(TessaroNotchContentState::sneakPeek);
        setIsContentPresented(true);
    });
    withAnimation(Anim::sneakPeekResizeAnimation(), [&] { applySneakPeekGeometry(); });
    if (m_isHovering)
        withAnimation(Anim::openAccentAnimation(), [&] { setHoverScale(1.2, 1.2); });
    else
        resetHoverScale(Anim::hoverScaleResetAnimation());
    setLakeShadow();
}

void TessaroNotchModel::applySneakPeekGeometry()
{
    applyExpandedGeometry(sneakPeekPanelWidth(), currentSourcePanelSize().height() + SneakPeekGeometry::defaultContentHeight,
                          sneakPeekBottomRadius());
}

bool TessaroNotchModel::presentJSONPluginSneakPeek(const HalvanaJSONPluginActivityKey& key, double seconds)
{
    if (!m_liveActivitySource || m_liveActivitySource->kind != TessaroLiveActivitySource::Kind::jsonPluginActivity)
        return false;
    const auto& record = *m_liveActivitySource->pluginRecord;
    if (!(record.key == key) || !record.supportsSneakPeek())
        return false;
    if (m_contentState != TessaroNotchContentState::idle && m_contentState != TessaroNotchContentState::sneakPeek)
        return false;
    if (m_contentState == TessaroNotchContentState::idle) {
        presentSneakPeek();
        m_isHoverPresentedContent = false;
    }
    m_presentedSneakPeekCloseTask.start(Platform::seconds(seconds), [this]() {
        if (m_contentState != TessaroNotchContentState::sneakPeek)
            return;
        m_presentedSneakPeekCloseTask.cancel();
        if (m_isHovering)
            m_isHoverPresentedContent = true; // closes when the hover ends
        else
            close(false);
    });
    return true;
}

void TessaroNotchModel::close(bool suppressHoverOpenUntilPointerExit)
{
    m_presentedSneakPeekCloseTask.cancel();
    const TessaroNotchContentState previous = m_contentState;
    if (suppressHoverOpenUntilPointerExit)
        m_suppressHoverOpenUntilPointerExit = true;
    cancelHoverTasks();
    setIsHovering(false);
    m_isHoverPresentedContent = false;

    TessaroAnimation stateAnimation = TessaroAnimation::easeOut(0.15);
    double releaseDelay = lakeReleaseDelay;
    TessaroAnimation geometryAnimation = Anim::compactResizeAnimation();
    TessaroAnimation scaleAnimation = defaultHoverScaleReset();
    switch (previous) {
    case TessaroNotchContentState::sneakPeek:
        stateAnimation = Anim::sneakPeekCloseAnimation();
        releaseDelay = sneakPeekReleaseDelay;
        geometryAnimation = Anim::sneakPeekCloseResizeAnimation();
        scaleAnimation = Anim::hoverScaleResetAnimation();
        break;
    case TessaroNotchContentState::idle:
        releaseDelay = idleReleaseDelay;
        break;
    case TessaroNotchContentState::lake:
    case TessaroNotchContentState::pluginLake:
        break;
    }
    withAnimation(stateAnimation, [&] {
        setIsContentPresented(false);
        setContentState(TessaroNotchContentState::idle);
    });
    scheduleContentRelease(releaseDelay);
    withAnimation(geometryAnimation, [&] { applyIdleGeometry(); });
    withAnimation(scaleAnimation, [&] { setHoverScale(1, 1); });
    fadeShadow();
}

void TessaroNotchModel::scheduleContentRelease(double delay)
{
    m_contentReleaseTask.start(Platform::seconds(delay), [this]() {
        if (m_contentState != TessaroNotchContentState::idle)
            return;
        withoutAnimation([&] { setRenderedContent(TessaroNotchContentState::idle); });
        withAnimation(TessaroAnimation::easeOut(0.12), [&] { setIsContentPresented(false); });
    });
}

void TessaroNotchModel::handleTap()
{
    cancelHoverTasks();
    switch (m_contentState) {
    case TessaroNotchContentState::idle:
        m_suppressHoverOpenUntilPointerExit = false;
        m_isHoverPresentedContent = false;
        openFromGesture();
        break;
    case TessaroNotchContentState::sneakPeek:
        setIsHovering(false);
        m_isHoverPresentedContent = false;
        openFromGesture();
        break;
    case TessaroNotchContentState::lake:
    case TessaroNotchContentState::pluginLake:
        close(true);
        break;
    }
}

void TessaroNotchModel::openFromGesture()
{
    if (m_liveActivitySource && m_liveActivitySource->kind == TessaroLiveActivitySource::Kind::jsonPluginActivity) {
        // When it agrees, the lake manager presents the plug-in lake itself.
        if (m_services.plugins->openLakeForActivity(*m_liveActivitySource->pluginRecord))
            return;
    }
    presentMusicLake();
}

void TessaroNotchModel::handleHover(HoverPhase phase)
{
    if (phase == HoverPhase::ended) {
        m_suppressHoverOpenUntilPointerExit = false;
        if (m_isHovering)
            endHover();
        return;
    }
    // Hovering an open lake or sneak peek is not a hover.
    if (!m_suppressHoverOpenUntilPointerExit && m_contentState == TessaroNotchContentState::idle && !m_isHovering)
        beginHover();
}

void TessaroNotchModel::beginHover()
{
    if (m_suppressHoverOpenUntilPointerExit)
        return;
    setIsHovering(true);
    animateHoverFeedback();
    startHoverContainmentCheck();
    m_hoverOpenTask.start(Platform::seconds(hoverOpenDelay), [this]() { hoverOpenDidFire(); });
}

void TessaroNotchModel::animateHoverFeedback()
{
    if (m_contentState != TessaroNotchContentState::idle)
        return;
    withAnimation(TessaroAnimation::spring(0.4, 1.0), [&] {
        withAnimation(Anim::openAccentAnimation(), [&] { setShadow(blackAt(0.5), 12); });
    });
    withAnimation(TessaroAnimation::spring(0.4, 0.9), [&] {
        if (hasLiveActivitySource())
            setHoverScale(1, 1);
        else
            setHoverScale(1.1, 1.4);
    });
}

void TessaroNotchModel::hoverOpenDidFire()
{
    if (m_suppressHoverOpenUntilPointerExit || !m_isHovering || m_contentState != TessaroNotchContentState::idle)
        return;
    if (hasLiveActivitySource()) {
        m_isHoverPresentedContent = true;
        if (m_isHovering && hasLiveActivitySource())
            presentSneakPeek();
    } else if (m_opensMusicLakeOnHover) {
        m_isHoverPresentedContent = true;
        presentMusicLake();
    }
}

void TessaroNotchModel::startHoverContainmentCheck()
{
    m_hoverContainmentTask.start(Platform::seconds(hoverContainmentInterval), [this]() { hoverContainmentPass(); });
}

void TessaroNotchModel::hoverContainmentPass()
{
    if (!m_isHovering)
        return;
    if (cursorInsideVisualNotch && !cursorInsideVisualNotch()) {
        m_suppressHoverOpenUntilPointerExit = false;
        if (m_isHovering) {
            m_services.scrollHandler->resetGesture();
            endHover();
        }
        return;
    }
    m_hoverContainmentTask.start(Platform::seconds(hoverContainmentInterval), [this]() { hoverContainmentPass(); });
}

void TessaroNotchModel::endHover()
{
    m_suppressHoverOpenUntilPointerExit = false;
    setIsHovering(false);
    cancelHoverTasks();
    m_hoverCloseTask.start(Platform::seconds(hoverCloseDelay), [this]() { hoverCloseDidFire(); });
}

void TessaroNotchModel::hoverCloseDidFire()
{
    m_hoverCloseTask.cancel();
    if (m_contentState == TessaroNotchContentState::sneakPeek)
        resetHoverScale(Anim::hoverScaleResetAnimation());
    else
        resetHoverScale(std::nullopt);
    if (m_isHoverPresentedContent)
        close(false);
    else if (m_contentState == TessaroNotchContentState::idle)
        fadeShadow();
}

// Published values -----------------------------------------------------------

void TessaroNotchModel::noteContentAnimation()
{
    const TessaroAnimation animation = TessaroTransaction::current().value_or(TessaroAnimation());
    if (m_contentAnimation == animation)
        return;
    m_contentAnimation = animation;
    emit contentAnimationChanged();
}

void TessaroNotchModel::setRenderedContent(TessaroNotchContentState content)
{
    if (m_renderedContent == content)
        return;
    m_renderedContent = content;
    emit renderedContentChanged();
}

void TessaroNotchModel::setIsContentPresented(bool presented)
{
    noteContentAnimation();
    if (m_isContentPresented == presented)
        return;
    m_isContentPresented = presented;
    emit isContentPresentedChanged();
}

void TessaroNotchModel::setIsHovering(bool hovering)
{
    if (m_isHovering == hovering)
        return;
    m_isHovering = hovering;
    emit isHoveringChanged();
}

void TessaroNotchModel::setLiveActivitySource(std::optional<TessaroLiveActivitySource> source)
{
    m_liveActivitySource = std::move(source);
    emit liveActivitySourceChanged();
}

void TessaroNotchModel::setPluginLakeSize(QSizeF size)
{
    if (m_pluginLakeSize == size)
        return;
    m_pluginLakeSize = size;
    emit pluginLakeSizeChanged();
}

void TessaroNotchModel::setPluginLakeBottomHeightValue(double height)
{
    if (m_pluginLakeBottomHeight == height)
        return;
    m_pluginLakeBottomHeight = height;
    emit pluginLakeBottomHeightChanged();
}

void TessaroNotchModel::setViewWidth(double value)
{
    m_animatedViewWidth.assign(value);
    if (m_viewWidth == value)
        return;
    m_viewWidth = value;
    emit viewWidthChanged();
}

void TessaroNotchModel::setViewHeight(double value)
{
    m_animatedViewHeight.assign(value);
    if (m_viewHeight == value)
        return;
    m_viewHeight = value;
    emit viewHeightChanged();
}

void TessaroNotchModel::setTopCornerRadius(double value)
{
    m_animatedTopCornerRadius.assign(value);
    if (m_topCornerRadius == value)
        return;
    m_topCornerRadius = value;
    emit topCornerRadiusChanged();
}

void TessaroNotchModel::setBottomCornerRadius(double value)
{
    m_animatedBottomCornerRadius.assign(value);
    if (m_bottomCornerRadius == value)
        return;
    m_bottomCornerRadius = value;
    emit bottomCornerRadiusChanged();
}

void TessaroNotchModel::setHoverScale(double x, double y)
{
    m_animatedNotchHoverScaleX.assign(x);
    m_animatedNotchHoverScaleY.assign(y);
    if (m_notchHoverScaleX != x) {
        m_notchHoverScaleX = x;
        emit notchHoverScaleXChanged();
    }
    if (m_notchHoverScaleY != y) {
        m_notchHoverScaleY = y;
        emit notchHoverScaleYChanged();
    }
}

void TessaroNotchModel::setShadow(const QColor& color, double radius)
{
    m_animatedShadowOpacity.assign(color.alphaF());
    m_animatedShadowRadius.assign(radius);
    if (m_shadowColor != color) {
        m_shadowColor = color;
        emit shadowColorChanged();
    }
    if (m_shadowRadius != radius) {
        m_shadowRadius = radius;
        emit shadowRadiusChanged();
    }
}

void TessaroNotchModel::setLiveActivityPanelSize(QSizeF size)
{
    if (m_liveActivityPanelSize == size)
        return;
    m_liveActivityPanelSize = size;
    emit liveActivityPanelSizeChanged();
}

void TessaroNotchModel::setLiveActivityPanelRadius(double radius)
{
    if (m_liveActivityPanelRadius == radius)
        return;
    m_liveActivityPanelRadius = radius;
    emit liveActivityPanelRadiusChanged();
}
