/*
 * Turns the snapshots that discovery reports into one sorted list of installed extensions, and
 * lets that list decide which settings rows and activity records exist. Both start in
 * startDiscovery(): the strategy's callbacks lead to applyIdentitySnapshot() or
 * handleDiscoveryFailure(), while the channel's payloads pass through the receiver and the parser
 * into the records. The list, the disabled set and the marks of stopped extensions are shared
 * state, read again at each question, so a change shows in the next answer. Changes are announced
 * by Qt signals. The small functions at the end compute the panel geometry of an activity.
 */
#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Platform/FileWatch/InotifyFileWatch.h"

#include "Platform/Workspace/Workspace.h"

#include "Halvana_Tessaro/Extensions/TessaroExtensionActivityMessage.h"
#include "HalvanaKit/Core/HalvanaIdentifier.h"
#include "Halvana_Tessaro/Screens/TessaroScreens.h"
#include "HalvanaKit/ExtensionKit/HalvanaActivityPoster.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionRegistry.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/BusPeers/SessionBusPeerSource.h"
#include "Platform/Dispatch/SerialQueue.h"
#include "Platform/SessionBus/SessionBus.h"
#include "Halvana_Tessaro/Log/TessaroLogSink.h"
#include "HalvanaKit/LiveActivity/SneakPeekGeometry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// Without inotify discovery polls as before.
std::shared_ptr<Platform::FileWatch> discoveryWatch()
{
    auto watch = std::make_shared<Platform::InotifyFileWatch>();
    return watch->isAvailable() ? watch : nullptr;
}
} // namespace

// The store, the roots and the developer folders reach the monitor as a shared pointer and two
// functions, so the folders are worked out when the monitor asks and not here. The queue and the
// bus are held by reference or plain pointer and must outlive the manager.
std::unique_ptr<TessaroExtensionsManager> TessaroExtensionsManager::makeForDesktop(Platform::DefaultsStore& defaults,
                                                                                   Platform::Scheduler& scheduler,
                                                                                   Platform::SerialQueue& discoveryQueue,
                                                                                   Platform::SessionBus& bus)
{
    auto store = std::make_shared<TessaroExtensionApprovalStore>(TessaroExtensionApprovalStore::defaultPath());
    auto monitor = std::make_shared<TessaroRegistryExtensionMonitor>(
        store, [] { return TessaroExtensionMetadataResolver::extensionRoots(); },
        [] { return TessaroExtensionMetadataResolver::environmentDeveloperFolders(); }, tessaroExtensionsConsoleLog);
    Services services;
    services.strategy = std::make_unique<TessaroModernExtensionDiscoveryStrategy>(
        monitor, scheduler, [&discoveryQueue](std::function<void()> work) { discoveryQueue.async(std::move(work)); },
        tessaroExtensionsConsoleLog, discoveryWatch());
    // This has to be the same monitor the strategy watches: it answers only for identities it has
    // itself reported, and another instance would give empty metadata. The captured pointer also
    // keeps it alive as long as the services.
    services.resolveMetadata = [monitor](const TessaroExtensionIdentity& identity) { return monitor->resolveMetadata(identity); };
    // The roots are asked for anew at each scan, which runs in the background and therefore
    // captures nothing of the manager.
    services.scanBundles = [](const std::function<bool()>& cancelled) {
        return TessaroExtensionMetadataResolver::scanBundleCandidates(TessaroExtensionMetadataResolver::extensionRoots(), cancelled);
    };
    services.sessionBus = &bus;
    services.busPeers = std::make_shared<Platform::SessionBusPeerSource>(bus);
    return std::make_unique<TessaroExtensionsManager>(defaults, scheduler, std::move(services));
}

// Works without a manager, discovery or an event loop: it reads the approvals file, prints and
// returns. With no approvals it prints nothing and still returns 0.
int tessaroListExtensions(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Halvana Tessaro"));
    QCoreApplication::setOrganizationName(QStringLiteral("Halvana"));
    for (const auto& line : TessaroExtensionApprovalStore(TessaroExtensionApprovalStore::defaultPath()).plugInKitLines())
        std::printf("%s\n", line.c_str());
    return 0;
}

// With empty services there is no strategy and no bus, so startDiscovery() starts nothing and
// lines go to the default logs. Snapshots and payloads can still be handed in through the public
// methods.
TessaroExtensionsManager::TessaroExtensionsManager(Platform::DefaultsStore& defaults, Platform::Scheduler& scheduler, QObject* parent)
    : TessaroExtensionsManager(defaults, scheduler, Services{}, parent)
{
}

// The parts are built from m_services, not from `services`, which has been moved from by then.
// This relies on the header declaring m_services before m_discovered and m_receiver, since members
// are initialised in the order of declaration. The lambdas capture `this` and read the members
// only when called.
TessaroExtensionsManager::TessaroExtensionsManager(Platform::DefaultsStore& defaults, Platform::Scheduler& scheduler,
                                                   Services services, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_services(std::move(services)),
      m_disabled(defaults, [this] { emit disabledExtensionBundleIdentifiersChanged(); }),
      m_records(scheduler, [this] { emit activeActivityRecordsChanged(); }),
      m_discovered(scheduler,
                   {.approvedRows = [this] { return approvedRows(); },
                    .isDisabled = [this](const std::string& bundle) { return m_disabled.contains(bundle); },
                    .scanBundles = m_services.scanBundles,
                    .background = m_services.background,
                    .log = [this](const std::string& line) { log(line); },
                    .didChange = [this] { emit discoveredExtensionsChanged(); }}),
      m_receiver({.busPeers = m_services.busPeers,
                  .bundle =
                      [this](const std::string& bundleIdentifier) {
                          // The two answers are independent: an identifier that is neither
                          // installed nor disabled gives no path but still counts as enabled, so
                          // the receiver has to look at both.
                          const auto extension = installedExtension(bundleIdentifier);
                          return TessaroExtensionActivityReceiver::Bundle{
                              extension ? std::optional(extension->bundlePath) : std::nullopt,
                              !m_disabled.contains(bundleIdentifier)};
                      },
                  .deliver =
                      [this](const nlohmann::json& payload, const std::optional<std::string>& busSender) {
                          // The sender travels with the message into the records, unlike in
                          // handleActivityMessage(), which passes none. A payload that does not
                          // parse is dropped without a line here.
                          if (const auto message = parseExtensionActivityMessage(payload))
                              m_records.apply(*message, busSender);
                      },
                  .busPoster = [this](const TessaroExtensionActivityKey& key) { return m_records.busPoster(key); },
                  .log = [this](const std::string& line) { log(line); }})
{
    if (m_services.sessionBus) {
        connect(m_services.sessionBus, &Platform::SessionBus::lost, this, &TessaroExtensionsManager::sessionBusLost);
        // The bus can be joined before startDiscovery() has run; nothing is listening then, so
        // nothing is announced. With `this` as the context, Qt drops the connection when the
        // manager is destroyed.
        connect(m_services.sessionBus, &Platform::SessionBus::joined, this, [this] {
            if (m_observingSessionBus)
                notice("the session bus is back: listening to the activity channel");
        });
    }
}

void TessaroExtensionsManager::sessionBusLost()
{
    // As the music's track goes with its player: nothing the dead bus
    // brought stays on the notch, its clock stopped.
    if (!m_observingSessionBus)
        return;
    // Only what came over the bus goes; other records stay. m_observingSessionBus remains true, so
    // that the return of the bus is announced and no second observer is installed.
    const std::size_t gone = m_records.eraseBusDelivered();
    notice("the session bus went away: " + std::to_string(gone) + " activity record(s) from it taken away");
}
TessaroExtensionsManager::~TessaroExtensionsManager()
{
    // Cancelled while the members still exist: the QPointer held by the discovery callbacks
    // becomes null only in QObject's destructor, which runs after the members are gone.
    m_discoveryTask.cancel();
}

void TessaroExtensionsManager::log(const std::string& line) const
{
    if (m_services.log)
        m_services.log(line);
    else
        tessaroExtensionsConsoleLog(line);
}

// The prefix is added only on the default route; a notice function in the services gets the bare
// line.
void TessaroExtensionsManager::notice(const std::string& line) const
{
    if (m_services.notice)
        m_services.notice(line);
    else
        tessaroLog(TessaroLogTarget::consoleAndFile, "[TessaroExtensions] " + line);
}

void TessaroExtensionsManager::setLoadingError(std::optional<TessaroExtensionDiscoveryError> error)
{
    m_loadingError = std::move(error);
}

// Two separate guards: the bus is observed once in the manager's life, whereas discovery can start
// again whenever no task is held. The bus part comes first, so the channel is listened to even
// without a strategy.
void TessaroExtensionsManager::startDiscovery()
{
    if (m_services.sessionBus && !m_observingSessionBus) {
        m_observingSessionBus = true;
        // The flag is already set and stays set when this fails, so a later call does not observe
        // again and the joining of the bus is still announced.
        if (!m_receiver.observe(*m_services.sessionBus))
            log("activity channel unavailable until the session bus is found");
    }
    if (m_discoveryTask.isValid() || !m_services.strategy)
        return;
    log("starting " + m_services.strategy->logName() + " discovery");
    // The callbacks can arrive after the manager has gone; the QPointer is then null and they do
    // nothing.
    QPointer<TessaroExtensionsManager> self(this);
    m_discoveryTask = m_services.strategy->start(
        [self](std::vector<TessaroExtensionIdentity> identities) {
            if (self)
                self->applyIdentitySnapshot(identities);
        },
        [self](TessaroExtensionDiscoveryError error) {
            if (self)
                self->handleDiscoveryFailure(error);
        });
}

// The installed list is left as it is until the next snapshot, so nothing disappears from the
// settings meanwhile. Without the signature, that snapshot is published even if it equals the last
// one, and a fresh count gives empty snapshots their full tolerance again.
void TessaroExtensionsManager::restartDiscovery()
{
    m_discoveryTask.cancel();
    // startDiscovery() returns at once while the handle is valid, so the cancelled one is replaced
    // by an empty one.
    m_discoveryTask = {};
    m_discovered.cancelScan();
    m_lastExtensionSignature.reset();
    m_emptyIdentitySnapshotCount = 0;
    startDiscovery();
}

// Filters the identifiers, adds the metadata, keeps one extension per identifier, sorts, and
// publishes only if the result differs from the last one. An empty snapshot is not believed at
// once while extensions are installed.
void TessaroExtensionsManager::applyIdentitySnapshot(const std::vector<TessaroExtensionIdentity>& reported)
{
    // Checked again here, whatever the strategy: the identifier names the
    // extension's folders.
    std::vector<TessaroExtensionIdentity> identities;
    for (const auto& identity : reported) {
        if (HalvanaIdentifier::isValidBundleIdentifier(identity.bundleIdentifier)) {
            // insert() reports whether the identifier is new to the set, so a bundle refused in
            // every snapshot is logged only the first time.
            identities.push_back(identity);
        } else if (m_refusedBundleIdentifiers.insert(identity.bundleIdentifier).second) {
            log("refused extension " + HalvanaIdentifier::quoted(identity.path) + ": its bundle identifier " +
                HalvanaIdentifier::quoted(identity.bundleIdentifier) + " is not a reverse-DNS name");
        }
    }
    std::vector<TessaroInstalledExtension> candidates;
    // Tests the filtered list: a snapshot whose identifiers were all refused is treated like an
    // empty one.
    if (!identities.empty()) {
        m_emptyIdentitySnapshotCount = 0;
        for (const auto& identity : identities) {
            // Without a resolver the extension is still listed, with default metadata.
            const TessaroExtensionResolvedMetadata resolved =
                m_services.resolveMetadata ? m_services.resolveMetadata(identity) : TessaroExtensionResolvedMetadata{};
            candidates.push_back({identity.bundleIdentifier, identity.localizedName, identity.identifier,
                                  resolved.supportsSettings, resolved.iconSourcePath, resolved.details,
                                  identity.hashValue(), identity.path});
        }
    } else if (!m_extensions.empty()) {
        // With a tolerance of 3, the first and second empty snapshots in a row make the count 1
        // and 2 and return with the list kept. The third falls through with no candidates and
        // clears the list. A snapshot with a valid identity in between sets the count back to 0.
        ++m_emptyIdentitySnapshotCount;
        log("ignoring transient empty identity snapshot count=" + std::to_string(m_emptyIdentitySnapshotCount) +
            " existing=" + std::to_string(m_extensions.size()));
        if (m_emptyIdentitySnapshotCount < emptyIdentitySnapshotTolerance) {
            // Discovery did answer, so an earlier failure no longer stands even though the list is
            // not replaced.
            setLoadingError(std::nullopt);
            return;
        }
        log("accepting persistent empty identity snapshot");
    } else {
        // There is no list to protect, so the empty result goes on. The first one is published and
        // brings the diagnostics; the following ones match the empty signature and stop there.
        m_emptyIdentitySnapshotCount = 0;
    }

    // One extension per identifier, whatever its case: the first reported.
    std::vector<TessaroInstalledExtension> kept;
    TessaroBundleIdentifierClaims claims;
    for (auto& candidate : candidates) {
        // Has to be asked before claim(), which may register this very bundle as the holder. Given
        // com.example.Timer and then com.example.timer, the second finds a holder and is dropped.
        const bool first = !claims.holder(candidate.bundleIdentifier);
        std::string refusal;
        // Refusal lines share the set with refused identifiers, so each different line is logged
        // once.
        if (!claims.claim(candidate.bundleIdentifier, candidate.bundlePath, &refusal) &&
            m_refusedBundleIdentifiers.insert(refusal).second)
            log(refusal);
        if (first)
            kept.push_back(std::move(candidate));
    }
    // The stable sort leaves extensions that rank equal in the order they were reported.
    std::stable_sort(kept.begin(), kept.end(), installedExtensionPrecedes);

    std::vector<std::string> signature;
    for (const auto& extension : kept)
        signature.push_back(extensionSignatureEntry(extension));
    // Sorted on its own, so the comparison does not depend on the order in which discovery
    // reported the extensions.
    std::sort(signature.begin(), signature.end(),
              [](const std::string& a, const std::string& b) { return HalvanaExtensionText::compareComposed(a, b) < 0; });
    // Returns before any signal or new disk scan. This cannot leave a failure's error standing:
    // handleDiscoveryFailure() resets the signature on both of its paths, so the next list gets
    // past this test and clears the error.
    if (m_lastExtensionSignature && *m_lastExtensionSignature == signature)
        return;
    m_lastExtensionSignature = std::move(signature);
    if (kept.empty())
        m_emptyIdentitySnapshotCount = 0;

    // Must precede the refresh and the pruning below, which both read m_extensions.
    setExtensions(std::move(kept));
    refreshDiscoveredExtensions();
    setLoadingError(std::nullopt);
    log("discovered " + std::to_string(m_extensions.size()) + " extension(s)");
    for (const auto& extension : m_extensions) {
        log(extension.name() + " " + extension.bundleIdentifier + " settings=" +
            (extension.supportsSettings ? "true" : "false") + " icon=" + extension.iconSourcePath.value_or("nil") +
            " metadata=" + metadataSummary(extension.metadata));
    }
    // Reached only with an accepted list, so an empty snapshot that is still tolerated costs no
    // extension its records.
    pruneActivityRecords();
    if (m_extensions.empty())
        logExtensionPointDiagnostics();
}

// A failure does not take away what is already known: with extensions installed, the list and the
// records stay and only the error is set. With none, everything is cleared.
void TessaroExtensionsManager::handleDiscoveryFailure(const TessaroExtensionDiscoveryError& error)
{
    const std::string described = error.domain + " " + std::to_string(error.code) + " " + error.userInfo;
    if (!m_extensions.empty()) {
        setLoadingError(error);
        // Makes the next snapshot count as new even if it lists the same extensions, which is what
        // clears the error again.
        m_lastExtensionSignature.reset();
        log("discovery failed; keeping previous extensions: " + described);
        return;
    }
    setExtensions({});
    refreshDiscoveredExtensions();
    setLoadingError(error);
    m_lastExtensionSignature.reset();
    m_emptyIdentitySnapshotCount = 0;
    // With no extension installed, no record has an owner left.
    setActiveActivityRecords({});
    log("discovery failed: " + described);
}

// Disabling also erases the extension's records, and enabling it later does not bring them back:
// it has to send its activities again.
void TessaroExtensionsManager::setExtensionEnabled(bool isEnabled, const std::string& bundleIdentifier)
{
    if (!m_disabled.setEnabled(isEnabled, bundleIdentifier))
        return; // already in that state: nothing is written
    if (!isEnabled)
        m_records.eraseIf([&](const TessaroExtensionActivityKey& key) { return key.bundleIdentifier == bundleIdentifier; });
    m_disabled.store();
}

std::vector<TessaroInstalledExtension> TessaroExtensionsManager::enabledExtensions() const
{
    std::vector<TessaroInstalledExtension> enabled;
    for (const auto& extension : m_extensions) {
        if (!m_disabled.contains(extension.bundleIdentifier))
            enabled.push_back(extension);
    }
    return enabled;
}

// Looks only at installed and enabled. The records of an extension marked as down are kept here
// and merely left out by visibleActivityRecords(), so they reappear when it runs again.
void TessaroExtensionsManager::pruneActivityRecords()
{
    std::set<std::string> enabled;
    for (const auto& extension : enabledExtensions())
        enabled.insert(extension.bundleIdentifier);
    m_records.eraseIf([&](const TessaroExtensionActivityKey& key) { return !enabled.count(key.bundleIdentifier); });
}

void TessaroExtensionsManager::logExtensionPointDiagnostics()
{
    log("host bundle: " + (QCoreApplication::instance() && !QCoreApplication::applicationName().isEmpty()
                               ? QCoreApplication::applicationName().toStdString()
                               : std::string("nil")));
    log("expected point: " + std::string(HalvanaExtensionPoint::identifier));
    const auto roots = TessaroExtensionMetadataResolver::extensionRoots();
    // Checks the first root only; front() requires extensionRoots() to return at least one folder.
    log(std::string("extensions folder exists: ") + (QFileInfo(QString::fromStdString(roots.front())).isDir() ? "true" : "false"));
    // The point is defined by the application itself here, not by a file
    // it ships: say so rather than claim a file exists.
    log("point definition: built into the application, no definition file on this platform");
}

// The rows for m_discovered, asked for through its callback. Disabled extensions are included, as
// m_extensions holds them too.
std::vector<TessaroDiscoveredExtension> TessaroExtensionsManager::approvedRows() const
{
    std::vector<TessaroDiscoveredExtension> rows;
    for (const auto& extension : m_extensions) {
        rows.push_back({extension.bundleIdentifier, extension.bundleIdentifier, extension.name(), true,
                        extension.supportsSettings, extension.iconSourcePath, extension.metadata});
    }
    return rows;
}

// Emits on every call, an equal list included; it is applyIdentitySnapshot() that compares
// beforehand.
void TessaroExtensionsManager::setExtensions(std::vector<TessaroInstalledExtension> extensions)
{
    m_extensions = std::move(extensions);
    emit extensionsChanged();
}

void TessaroExtensionsManager::setExtensionDown(const std::string& bundleIdentifier, bool isDown)
{
    // insert() and erase() tell whether the mark really changed, so marking an extension as down
    // twice publishes once.
    const bool changed = isDown ? m_downExtensions.insert(bundleIdentifier).second : m_downExtensions.erase(bundleIdentifier) > 0;
    if (changed)
        emit activeActivityRecordsChanged();
}

void TessaroExtensionsManager::setStartBlockedReason(const std::string& bundleIdentifier, std::optional<std::string> reason)
{
    const auto it = m_startBlockedReasons.find(bundleIdentifier);
    // Nothing changes when the same text is set again, or when none is given and none is stored;
    // both return without a signal.
    if (reason ? (it != m_startBlockedReasons.end() && it->second == *reason) : it == m_startBlockedReasons.end())
        return;
    if (reason)
        m_startBlockedReasons[bundleIdentifier] = std::move(*reason);
    else
        m_startBlockedReasons.erase(it);
    // Sent only after the map has changed, so a slot that asks startBlockedReason() gets the new
    // answer.
    emit startBlockedReasonsChanged();
}

std::optional<std::string> TessaroExtensionsManager::startBlockedReason(const std::string& bundleIdentifier) const
{
    const auto it = m_startBlockedReasons.find(bundleIdentifier);
    return it == m_startBlockedReasons.end() ? std::nullopt : std::optional(it->second);
}

// Works like setStartBlockedReason(), on its own map and with its own signal. The parameter hides
// the method notice() in this body.
void TessaroExtensionsManager::setRestartNotice(const std::string& bundleIdentifier, std::optional<std::string> notice)
{
    const auto it = m_restartNotices.find(bundleIdentifier);
    if (notice ? (it != m_restartNotices.end() && it->second == *notice) : it == m_restartNotices.end())
        return;
    if (notice)
        m_restartNotices[bundleIdentifier] = std::move(*notice);
    else
        m_restartNotices.erase(it);
    emit restartNoticesChanged();
}

std::optional<std::string> TessaroExtensionsManager::restartNotice(const std::string& bundleIdentifier) const
{
    const auto it = m_restartNotices.find(bundleIdentifier);
    return it == m_restartNotices.end() ? std::nullopt : std::optional(it->second);
}

// Filters at the time of the call and changes no record, so an extension that is no longer down
// shows its records again without resending them.
std::vector<TessaroExtensionActivityRecord> TessaroExtensionsManager::visibleActivityRecords() const
{
    std::vector<TessaroExtensionActivityRecord> visible;
    for (const auto& [key, record] : m_records.all()) {
        if (m_disabled.contains(key.bundleIdentifier))
            continue;
        if (!installedExtension(key.bundleIdentifier) || m_downExtensions.count(key.bundleIdentifier))
            continue;
        visible.push_back(record);
    }
    // Records that rank equal keep the order in which the map gave them.
    std::stable_sort(visible.begin(), visible.end(), extensionActivityRecordPrecedes);
    return visible;
}

// Compares exactly, case included: com.example.timer does not find an installed com.example.Timer.
// The result is a copy, so it stays valid when the list is replaced.
std::optional<TessaroInstalledExtension> TessaroExtensionsManager::installedExtension(const std::string& bundleIdentifier) const
{
    for (const auto& extension : m_extensions) {
        if (extension.bundleIdentifier == bundleIdentifier)
            return extension;
    }
    return std::nullopt;
}

bool TessaroExtensionsManager::openSettings(const std::string& bundleIdentifier)
{
    // Returns false itself, so each check below can log, beep and leave in one statement.
    auto refuse = [this](const std::string& line) {
        log(line);
        Platform::Workspace::beep();
        return false;
    };
    if (m_disabled.contains(bundleIdentifier))
        return refuse("ignored settings open because extension is disabled: " + bundleIdentifier);
    const auto extension = installedExtension(bundleIdentifier);
    if (!extension)
        return refuse("ignored settings open because extension is not hostable: " + bundleIdentifier);
    if (!extension->supportsSettings)
        return refuse("ignored settings open because extension does not advertise settings: " +
                      bundleIdentifier);
    if (m_settingsWindowPresenter)
        m_settingsWindowPresenter(*extension);
    return true;
}

void TessaroExtensionsManager::replayActivityState(const TessaroExtensionActivityKey& key, bool isLiquidGlass)
{
    sendStoredActivityState(key, isLiquidGlass);
    // The timer may fire after the manager has gone. The key is copied, and the record is looked
    // up again then, so the second message carries the state stored at that moment, or is not sent
    // if the record has been removed.
    QPointer<TessaroExtensionsManager> self(this);
    m_scheduler.schedule(Platform::seconds(0.12), [self, key, isLiquidGlass] {
        if (self)
            self->sendStoredActivityState(key, isLiquidGlass);
    });
}

void TessaroExtensionsManager::sendStoredActivityState(const TessaroExtensionActivityKey& key, bool isLiquidGlass)
{
    const auto it = m_records.all().find(key);
    // Without a record or a stored state nothing is posted and no signal is sent.
    if (it == m_records.all().end() || !it->second.encodedState)
        return;
    // Seconds with their fraction, taken from the scheduler's clock and not the system's directly,
    // so the time follows whichever scheduler was passed in.
    const auto now = std::chrono::duration<double>(m_scheduler.wallNow().time_since_epoch()).count();
    const std::string text = HalvanaActivityCenter::payloadJSONText(HalvanaActivityCenter::updateActivityStatePayload(
        key.bundleIdentifier, key.activityIdentifier, *it->second.encodedState, true, isLiquidGlass, now));
    // A function given in the services takes precedence over the bus. With neither, nothing is
    // posted, but the signal below still goes out.
    if (m_services.postPayload)
        m_services.postPayload(text);
    else if (m_services.sessionBus)
        HalvanaActivityPoster::postPayloadText(text, m_services.sessionBus->connection());
    emit storedActivityStateSent(QString::fromStdString(key.bundleIdentifier), QString::fromStdString(text));
}

void TessaroExtensionsManager::handleActivityPayloadText(const QString& text)
{
    // Must be a named variable: the string_view points into its bytes, and a temporary would be
    // gone before the receiver reads them.
    const QByteArray utf8 = text.toUtf8();
    m_receiver.handleTrustedPayload(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

// Goes past the receiver straight to the records and names no bus sender. A payload that does not
// parse changes nothing.
void TessaroExtensionsManager::handleActivityMessage(const nlohmann::json& payload)
{
    if (const auto message = parseExtensionActivityMessage(payload))
        m_records.apply(*message);
}

double extensionActivityPanelRadius(LiveActivitySize size, const std::optional<Platform::ScreenInfo>& screen,
                                    bool compactOnExternalDisplay)
{
    return TessaroScreen::liveActivityPanelRadius(screen, compactOnExternalDisplay, size);
}

// Built on the panel radius, so both follow the same screen and size; a panel radius of 22 gives
// 32.
double extensionActivityOuterRadius(LiveActivitySize size, const std::optional<Platform::ScreenInfo>& screen,
                                    bool compactOnExternalDisplay)
{
    return extensionActivityPanelRadius(size, screen, compactOnExternalDisplay) + 10;
}

// Only the compact form is scaled; the content height is added afterwards in both cases and so is
// never shrunk.
Halvana::Size extensionActivityPanelSize(LiveActivitySize size, const std::optional<Platform::ScreenInfo>& screen,
                                         bool compactOnExternalDisplay)
{
    Halvana::Size s = TessaroScreen::liveActivityPanelSize(screen, size);
    if (compactOnExternalDisplay) {
        // Rounded in two steps, which differs from scaling by 0.9 at once: a width of 101 becomes
        // 61 and then 92, where one step would give 91. The lower bound of 1 keeps a tiny panel
        // from vanishing: a width of 0 becomes 1 and then 2.
        const double compactWidth = std::max(std::round(0.6 * s.width), 1.0);
        s.width = std::max(std::round(1.5 * compactWidth), 1.0);
        s.height = std::max(std::round(0.8 * s.height), 1.0);
    }
    s.height += SneakPeekGeometry::defaultContentHeight;
    return s;
}
