#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Platform/FileWatch/InotifyFileWatch.h"

#include "Platform/Workspace/Workspace.h"

#include "Halvana_Tessaro/Extensions/TessaroExtensionActivityMessage.h"
#include "HalvanaKit/Core/HalvanaIdentifier.h"
#include "Halvana_Tessaro/Screens/TessaroScreens.h"
#include "HalvanaKit/ExtensionKit/HalvanaActivityPoster.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionRegistry.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/SerialQueue.h"
#include "HalvanaKit/LiveActivity/SneakPeekGeometry.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>

std::size_t std::hash<TessaroExtensionActivityKey>::operator()(const TessaroExtensionActivityKey& key) const noexcept
{
    std::size_t seed = std::hash<std::string>()(key.bundleIdentifier);
    Halvana::hashCombine(seed, std::hash<std::string>()(key.activityIdentifier));
    return seed;
}

namespace {

// UTF-8 bytes order like code points.
QByteArray composedKeyText(const TessaroExtensionActivityKey& key)
{
    return QString::fromStdString(key.id()).normalized(QString::NormalizationForm_C).toUtf8();
}

} // namespace

bool extensionActivityRecordPrecedes(const TessaroExtensionActivityRecord& a, const TessaroExtensionActivityRecord& b)
{
    if (a.priority != b.priority)
        return a.priority.rawValue() > b.priority.rawValue();
    if (a.updatedAt != b.updatedAt)
        return a.updatedAt > b.updatedAt;
    return composedKeyText(a.key) < composedKeyText(b.key);
}

namespace {
// Without inotify discovery polls as before.
std::shared_ptr<Platform::FileWatch> discoveryWatch()
{
    auto watch = std::make_shared<Platform::InotifyFileWatch>();
    return watch->isAvailable() ? watch : nullptr;
}
} // namespace

std::unique_ptr<TessaroExtensionsManager> TessaroExtensionsManager::makeForDesktop(Platform::DefaultsStore& defaults,
                                                                                   Platform::Scheduler& scheduler,
                                                                                   Platform::SerialQueue& discoveryQueue)
{
    auto store = std::make_shared<TessaroExtensionApprovalStore>(TessaroExtensionApprovalStore::defaultPath());
    auto monitor = std::make_shared<TessaroRegistryExtensionMonitor>(
        store, [] { return TessaroExtensionMetadataResolver::extensionRoots(); },
        [] { return TessaroExtensionMetadataResolver::environmentDeveloperFolders(); }, tessaroExtensionsConsoleLog);
    Services services;
    services.strategy = std::make_unique<TessaroModernExtensionDiscoveryStrategy>(
        monitor, scheduler, [&discoveryQueue](std::function<void()> work) { discoveryQueue.async(std::move(work)); },
        tessaroExtensionsConsoleLog, discoveryWatch());
    services.resolveMetadata = [monitor](const TessaroExtensionIdentity& identity) { return monitor->resolveMetadata(identity); };
    services.scanBundles = [](const std::function<bool()>& cancelled) {
        return TessaroExtensionMetadataResolver::scanBundleCandidates(TessaroExtensionMetadataResolver::extensionRoots(), cancelled);
    };
    services.observeSessionBus = true;
    services.busPeers = std::make_shared<Platform::SessionBusPeers>();
    return std::make_unique<TessaroExtensionsManager>(defaults, scheduler, std::move(services));
}

int tessaroListExtensions(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Halvana Tessaro"));
    QCoreApplication::setOrganizationName(QStringLiteral("Halvana"));
    for (const auto& line : TessaroExtensionApprovalStore(TessaroExtensionApprovalStore::defaultPath()).plugInKitLines())
        std::printf("%s\n", line.c_str());
    return 0;
}

TessaroExtensionsManager::TessaroExtensionsManager(Platform::DefaultsStore& defaults, Platform::Scheduler& scheduler, QObject* parent)
    : TessaroExtensionsManager(defaults, scheduler, Services{}, parent)
{
}

TessaroExtensionsManager::TessaroExtensionsManager(Platform::DefaultsStore& defaults, Platform::Scheduler& scheduler,
                                                   Services services, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_scheduler(scheduler), m_services(std::move(services)),
      m_senders(m_services.busPeers)
{
    // An array of texts; anything else reads as the empty set.
    if (auto stored = m_defaults.dataValue(disabledExtensionsKey)) {
        const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(*stored));
        if (document.isArray()) {
            std::set<std::string> identifiers;
            bool allTexts = true;
            for (const auto& value : document.array()) {
                allTexts = allTexts && value.isString();
                identifiers.insert(value.toString().toStdString());
            }
            if (allTexts)
                m_disabledExtensionBundleIdentifiers = std::move(identifiers);
        }
    }
}

TessaroExtensionsManager::~TessaroExtensionsManager()
{
    m_discoveryTask.cancel();
    m_scanTask.cancel();
}

void TessaroExtensionsManager::log(const std::string& line) const
{
    if (m_services.log)
        m_services.log(line);
    else
        tessaroExtensionsConsoleLog(line);
}

void TessaroExtensionsManager::setLoadingError(std::optional<TessaroExtensionDiscoveryError> error)
{
    m_loadingError = std::move(error);
}

void TessaroExtensionsManager::startDiscovery()
{
    if (m_services.observeSessionBus && !m_observingSessionBus) {
        auto text = [](std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); };
        using namespace HalvanaActivityCenter;
        m_observingSessionBus = QDBusConnection::sessionBus().connect(
            QString(), text(signalPath), text(signalInterface), text(signalMember), this,
            SLOT(handleActivityPayloadText(QString)));
        if (!m_observingSessionBus)
            log("activity channel unavailable: no session bus");
    }
    if (m_discoveryTask.isValid() || !m_services.strategy)
        return;
    log("starting " + m_services.strategy->logName() + " discovery");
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

void TessaroExtensionsManager::restartDiscovery()
{
    m_discoveryTask.cancel();
    m_discoveryTask = {};
    m_scanTask.cancel();
    m_scanTask = {};
    ++m_scanGeneration;
    m_lastExtensionSignature.reset();
    m_emptyIdentitySnapshotCount = 0;
    startDiscovery();
}

void TessaroExtensionsManager::applyIdentitySnapshot(const std::vector<TessaroExtensionIdentity>& reported)
{
    // Checked again here, whatever the strategy: the identifier names the
    // extension's folders.
    std::vector<TessaroExtensionIdentity> identities;
    for (const auto& identity : reported) {
        if (HalvanaIdentifier::isValidBundleIdentifier(identity.bundleIdentifier)) {
            identities.push_back(identity);
        } else if (m_refusedBundleIdentifiers.insert(identity.bundleIdentifier).second) {
            log("refused extension " + HalvanaIdentifier::quoted(identity.path) + ": its bundle identifier " +
                HalvanaIdentifier::quoted(identity.bundleIdentifier) + " is not a reverse-DNS name");
        }
    }
    std::vector<TessaroInstalledExtension> candidates;
    if (!identities.empty()) {
        m_emptyIdentitySnapshotCount = 0;
        for (const auto& identity : identities) {
            const TessaroExtensionResolvedMetadata resolved =
                m_services.resolveMetadata ? m_services.resolveMetadata(identity) : TessaroExtensionResolvedMetadata{};
            candidates.push_back({identity.bundleIdentifier, identity.localizedName, identity.identifier,
                                  resolved.supportsSettings, resolved.iconSourcePath, resolved.details,
                                  identity.hashValue(), identity.path});
        }
    } else if (!m_extensions.empty()) {
        ++m_emptyIdentitySnapshotCount;
        log("ignoring transient empty identity snapshot count=" + std::to_string(m_emptyIdentitySnapshotCount) +
            " existing=" + std::to_string(m_extensions.size()));
        if (m_emptyIdentitySnapshotCount < emptyIdentitySnapshotTolerance) {
            setLoadingError(std::nullopt);
            return;
        }
        log("accepting persistent empty identity snapshot");
    } else {
        m_emptyIdentitySnapshotCount = 0;
    }

    // One extension per identifier, whatever its case: the first reported.
    std::vector<TessaroInstalledExtension> kept;
    TessaroBundleIdentifierClaims claims;
    for (auto& candidate : candidates) {
        const bool first = !claims.holder(candidate.bundleIdentifier);
        std::string refusal;
        if (!claims.claim(candidate.bundleIdentifier, candidate.bundlePath, &refusal) &&
            m_refusedBundleIdentifiers.insert(refusal).second)
            log(refusal);
        if (first)
            kept.push_back(std::move(candidate));
    }
    std::stable_sort(kept.begin(), kept.end(), installedExtensionPrecedes);

    std::vector<std::string> signature;
    for (const auto& extension : kept)
        signature.push_back(extensionSignatureEntry(extension));
    std::sort(signature.begin(), signature.end(),
              [](const std::string& a, const std::string& b) { return HalvanaExtensionText::compareComposed(a, b) < 0; });
    if (m_lastExtensionSignature && *m_lastExtensionSignature == signature)
        return;
    m_lastExtensionSignature = std::move(signature);
    if (kept.empty())
        m_emptyIdentitySnapshotCount = 0;

    setExtensions(std::move(kept));
    refreshDiscoveredExtensions();
    setLoadingError(std::nullopt);
    log("discovered " + std::to_string(m_extensions.size()) + " extension(s)");
    for (const auto& extension : m_extensions) {
        log(extension.name() + " " + extension.bundleIdentifier + " settings=" +
            (extension.supportsSettings ? "true" : "false") + " icon=" + extension.iconSourcePath.value_or("nil") +
            " metadata=" + metadataSummary(extension.metadata));
    }
    pruneActivityRecords();
    if (m_extensions.empty())
        logExtensionPointDiagnostics();
}

void TessaroExtensionsManager::handleDiscoveryFailure(const TessaroExtensionDiscoveryError& error)
{
    const std::string described = error.domain + " " + std::to_string(error.code) + " " + error.userInfo;
    if (!m_extensions.empty()) {
        setLoadingError(error);
        m_lastExtensionSignature.reset();
        log("discovery failed; keeping previous extensions: " + described);
        return;
    }
    setExtensions({});
    refreshDiscoveredExtensions();
    setLoadingError(error);
    m_lastExtensionSignature.reset();
    m_emptyIdentitySnapshotCount = 0;
    setActiveActivityRecords({});
    log("discovery failed: " + described);
}

void TessaroExtensionsManager::setExtensionEnabled(bool isEnabled, const std::string& bundleIdentifier)
{
    const bool disabled = m_disabledExtensionBundleIdentifiers.count(bundleIdentifier) > 0;
    if (isEnabled != disabled)
        return; // already in that state: nothing is written
    auto identifiers = m_disabledExtensionBundleIdentifiers;
    if (isEnabled) {
        identifiers.erase(bundleIdentifier);
        setDisabledExtensionBundleIdentifiers(std::move(identifiers));
    } else {
        identifiers.insert(bundleIdentifier);
        setDisabledExtensionBundleIdentifiers(std::move(identifiers));
        auto records = m_activeActivityRecords;
        std::erase_if(records, [&](const auto& entry) { return entry.first.bundleIdentifier == bundleIdentifier; });
        setActiveActivityRecords(std::move(records));
    }
    storeDisabledSet();
}

void TessaroExtensionsManager::storeDisabledSet()
{
    QJsonArray array;
    for (const auto& identifier : m_disabledExtensionBundleIdentifiers)
        array.append(QString::fromStdString(identifier));
    m_defaults.setData(disabledExtensionsKey, QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString());
    m_defaults.synchronize();
}

std::vector<TessaroInstalledExtension> TessaroExtensionsManager::enabledExtensions() const
{
    std::vector<TessaroInstalledExtension> enabled;
    for (const auto& extension : m_extensions) {
        if (!m_disabledExtensionBundleIdentifiers.count(extension.bundleIdentifier))
            enabled.push_back(extension);
    }
    return enabled;
}

void TessaroExtensionsManager::pruneActivityRecords()
{
    std::set<std::string> enabled;
    for (const auto& extension : enabledExtensions())
        enabled.insert(extension.bundleIdentifier);
    auto records = m_activeActivityRecords;
    std::erase_if(records, [&](const auto& entry) { return !enabled.count(entry.first.bundleIdentifier); });
    setActiveActivityRecords(std::move(records));
}

void TessaroExtensionsManager::logExtensionPointDiagnostics()
{
    log("host bundle: " + (QCoreApplication::instance() && !QCoreApplication::applicationName().isEmpty()
                               ? QCoreApplication::applicationName().toStdString()
                               : std::string("nil")));
    log("expected point: " + std::string(HalvanaExtensionPoint::identifier));
    const auto roots = TessaroExtensionMetadataResolver::extensionRoots();
    log(std::string("extensions folder exists: ") + (QFileInfo(QString::fromStdString(roots.front())).isDir() ? "true" : "false"));
    // The point is defined by the application itself here, not by a file
    // it ships: say so rather than claim a file exists.
    log("point definition: built into the application, no definition file on this platform");
}

std::vector<TessaroDiscoveredExtension> TessaroExtensionsManager::approvedRows() const
{
    std::vector<TessaroDiscoveredExtension> rows;
    for (const auto& extension : m_extensions) {
        rows.push_back({extension.bundleIdentifier, extension.bundleIdentifier, extension.name(), true,
                        extension.supportsSettings, extension.iconSourcePath, extension.metadata});
    }
    return rows;
}

void TessaroExtensionsManager::refreshDiscoveredExtensions()
{
    auto approved = approvedRows();
    std::set<std::string> known;
    for (const auto& row : approved)
        known.insert(row.bundleIdentifier);
    publishDiscoveredExtensions(std::move(approved), {});
    startManualScan(std::move(known));
}

void TessaroExtensionsManager::startManualScan(std::set<std::string> knownSet)
{
    m_scanTask.cancel();
    const std::uint64_t generation = ++m_scanGeneration;
    auto state = std::make_shared<Platform::detail::TaskState>();
    m_scanTask = Platform::TaskHandle(state);
    if (!m_services.scanBundles)
        return;
    QPointer<TessaroExtensionsManager> self(this);
    auto scan = m_services.scanBundles;
    auto work = [self, scan, state, generation, knownSet = std::move(knownSet), scheduler = &m_scheduler] {
        auto cancelled = [state] { return state->cancelled.load(); };
        // One row per identifier, whatever its case: an installed extension's
        // own, else the first bundle found.
        std::set<std::string> taken;
        for (const auto& identifier : knownSet)
            taken.insert(tessaroBundleIdentifierKey(identifier));
        std::vector<TessaroExtensionBundleCandidate> kept;
        for (auto& candidate : scan(cancelled)) {
            if (taken.insert(tessaroBundleIdentifierKey(candidate.bundleIdentifier)).second)
                kept.push_back(std::move(candidate));
        }
        if (cancelled())
            return;
        scheduler->post([self, generation, knownSet, kept = std::move(kept)]() mutable {
            if (self)
                self->applyManualScanResult(generation, knownSet, std::move(kept));
        });
    };
    if (m_services.background)
        m_services.background(std::move(work));
    else
        tessaroRunDetached(std::move(work));
}

void TessaroExtensionsManager::applyManualScanResult(std::uint64_t generation, const std::set<std::string>& knownSet,
                                                     std::vector<TessaroExtensionBundleCandidate> candidates)
{
    if (generation != m_scanGeneration)
        return;
    m_scanTask = {};
    auto approved = approvedRows();
    std::set<std::string> current;
    for (const auto& row : approved)
        current.insert(row.bundleIdentifier);
    if (current != knownSet) {
        refreshDiscoveredExtensions();
        return;
    }
    std::vector<TessaroDiscoveredExtension> scanned;
    for (auto& c : candidates) {
        scanned.push_back({c.bundleIdentifier, c.bundleIdentifier, c.localizedName, false, c.supportsSettings,
                           c.iconSourcePath, c.metadata});
    }
    publishDiscoveredExtensions(std::move(approved), std::move(scanned));
}

void TessaroExtensionsManager::publishDiscoveredExtensions(std::vector<TessaroDiscoveredExtension> approved,
                                                           std::vector<TessaroDiscoveredExtension> scanned)
{
    std::vector<TessaroDiscoveredExtension> rows = std::move(approved);
    rows.insert(rows.end(), std::make_move_iterator(scanned.begin()), std::make_move_iterator(scanned.end()));
    std::stable_sort(rows.begin(), rows.end(), discoveredExtensionPrecedes);
    m_discoveredExtensions = std::move(rows);
    emit discoveredExtensionsChanged();
    log("discovered settings items: " + std::to_string(m_discoveredExtensions.size()));
    for (const auto& row : m_discoveredExtensions) {
        log("settings item name=" + row.localizedName + " bundle=" + row.bundleIdentifier +
            " source=" + (row.isApproved ? "extensionkit-identity" : "manual-scan") +
            " enabled=" + (m_disabledExtensionBundleIdentifiers.count(row.bundleIdentifier) ? "false" : "true") +
            " settings=" + (row.supportsSettings ? "true" : "false") + " icon=" + row.iconSourcePath.value_or("nil") +
            " metadata=" + metadataSummary(row.metadata));
    }
}

bool installedExtensionPrecedes(const TessaroInstalledExtension& a, const TessaroInstalledExtension& b)
{
    if (const int order = HalvanaExtensionText::compareComposed(a.name(), b.name()); order != 0)
        return order < 0;
    return HalvanaExtensionText::compareComposed(a.bundleIdentifier, b.bundleIdentifier) < 0;
}

bool discoveredExtensionPrecedes(const TessaroDiscoveredExtension& a, const TessaroDiscoveredExtension& b)
{
    if (const int order = HalvanaExtensionText::compareComposed(a.localizedName, b.localizedName); order != 0)
        return order < 0;
    return HalvanaExtensionText::compareComposed(a.bundleIdentifier, b.bundleIdentifier) < 0;
}

std::string metadataSummary(const HalvanaExtensionMetadata& m)
{
    std::string summary;
    bool first = true;
    for (const auto* field : {&m.displayName, &m.description, &m.developerName, &m.websiteURL, &m.supportURL,
                              &m.minimumHalvanaKitVersion}) {
        if (!first)
            summary += "|";
        first = false;
        summary += field->value_or("");
    }
    return summary;
}

std::string extensionSignatureEntry(const TessaroInstalledExtension& e)
{
    return std::to_string(e.identityHash) + "|" + e.bundleIdentifier + "|" + e.name() + "|" +
           (e.supportsSettings ? "true" : "false") + "|" + e.iconSourcePath.value_or("") + "|" + metadataSummary(e.metadata);
}

void TessaroExtensionsManager::setExtensions(std::vector<TessaroInstalledExtension> extensions)
{
    m_extensions = std::move(extensions);
    emit extensionsChanged();
}

void TessaroExtensionsManager::setDisabledExtensionBundleIdentifiers(std::set<std::string> identifiers)
{
    m_disabledExtensionBundleIdentifiers = std::move(identifiers);
    emit disabledExtensionBundleIdentifiersChanged();
}

void TessaroExtensionsManager::setActiveActivityRecords(TessaroExtensionActivityRecordMap records)
{
    m_activeActivityRecords = std::move(records);
    emit activeActivityRecordsChanged();
}

void TessaroExtensionsManager::setExtensionDown(const std::string& bundleIdentifier, bool isDown)
{
    const bool changed = isDown ? m_downExtensions.insert(bundleIdentifier).second : m_downExtensions.erase(bundleIdentifier) > 0;
    if (changed)
        emit activeActivityRecordsChanged();
}

void TessaroExtensionsManager::setStartBlockedReason(const std::string& bundleIdentifier, std::optional<std::string> reason)
{
    const auto it = m_startBlockedReasons.find(bundleIdentifier);
    if (reason ? (it != m_startBlockedReasons.end() && it->second == *reason) : it == m_startBlockedReasons.end())
        return;
    if (reason)
        m_startBlockedReasons[bundleIdentifier] = std::move(*reason);
    else
        m_startBlockedReasons.erase(it);
    emit startBlockedReasonsChanged();
}

std::optional<std::string> TessaroExtensionsManager::startBlockedReason(const std::string& bundleIdentifier) const
{
    const auto it = m_startBlockedReasons.find(bundleIdentifier);
    return it == m_startBlockedReasons.end() ? std::nullopt : std::optional(it->second);
}

std::vector<TessaroExtensionActivityRecord> TessaroExtensionsManager::visibleActivityRecords() const
{
    std::vector<TessaroExtensionActivityRecord> visible;
    for (const auto& [key, record] : m_activeActivityRecords) {
        if (m_disabledExtensionBundleIdentifiers.count(key.bundleIdentifier))
            continue;
        if (!installedExtension(key.bundleIdentifier) || m_downExtensions.count(key.bundleIdentifier))
            continue;
        visible.push_back(record);
    }
    std::stable_sort(visible.begin(), visible.end(), extensionActivityRecordPrecedes);
    return visible;
}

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
    auto refuse = [this](const std::string& line) {
        log(line);
        Platform::Workspace::beep();
        return false;
    };
    if (m_disabledExtensionBundleIdentifiers.count(bundleIdentifier))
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
    QPointer<TessaroExtensionsManager> self(this);
    m_scheduler.schedule(Platform::seconds(0.12), [self, key, isLiquidGlass] {
        if (self)
            self->sendStoredActivityState(key, isLiquidGlass);
    });
}

void TessaroExtensionsManager::sendStoredActivityState(const TessaroExtensionActivityKey& key, bool isLiquidGlass)
{
    const auto it = m_activeActivityRecords.find(key);
    if (it == m_activeActivityRecords.end() || !it->second.encodedState)
        return;
    const auto now = std::chrono::duration<double>(m_scheduler.wallNow().time_since_epoch()).count();
    const std::string text = HalvanaActivityCenter::payloadJSONText(HalvanaActivityCenter::updateActivityStatePayload(
        key.bundleIdentifier, key.activityIdentifier, *it->second.encodedState, true, isLiquidGlass, now));
    if (m_services.postPayload)
        m_services.postPayload(text);
    else
        HalvanaActivityPoster::postPayloadText(text);
    emit storedActivityStateSent(QString::fromStdString(key.bundleIdentifier), QString::fromStdString(text));
}

void TessaroExtensionsManager::handleActivityPayloadText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::string_view bytes(utf8.constData(), std::size_t(utf8.size()));
    if (calledFromDBus()) {
        const QString sender = message().service();
        // Our own replays come back to us: not a sender to refuse.
        if (sender == connection().baseService())
            return;
        handleBusActivityPayload(sender.toStdString(), bytes);
        return;
    }
    if (auto payload = HalvanaActivityCenter::payloadFromText(bytes))
        handleActivityMessage(*payload);
}

TessaroActivitySenderVerdict TessaroExtensionsManager::busSenderVerdict(const std::string& bundleIdentifier,
                                                                        const std::string& sender, bool onlyTakesAway) const
{
    const auto extension = installedExtension(bundleIdentifier);
    return m_senders.busSender(extension ? std::optional(extension->bundlePath) : std::nullopt,
                               !m_disabledExtensionBundleIdentifiers.count(bundleIdentifier), sender, onlyTakesAway);
}

TessaroActivitySenderVerdict TessaroExtensionsManager::hostedSenderVerdict(const std::string& bundleIdentifier,
                                                                           const std::string& hostedBundle) const
{
    const auto extension = installedExtension(bundleIdentifier);
    return TessaroExtensionActivitySenders::hostedSender(extension ? std::optional(extension->bundlePath) : std::nullopt,
                                                         !m_disabledExtensionBundleIdentifiers.count(bundleIdentifier),
                                                         hostedBundle, bundleIdentifier);
}

void TessaroExtensionsManager::handleBusActivityPayload(const std::string& sender, std::string_view text)
{
    handleCheckedPayload(text, "bus client " + sender, [&](const TessaroExtensionActivityMessage& message) {
        const bool takesAway = message.command == HalvanaActivityCommand::close ||
                               (message.command == HalvanaActivityCommand::setActive && !message.isActive);
        return busSenderVerdict(message.bundleIdentifier, sender, takesAway);
    });
}

void TessaroExtensionsManager::handleHostedActivityPayload(const std::string& hostedBundle, std::string_view text)
{
    handleCheckedPayload(text, "the scene process of " + hostedBundle, [&](const TessaroExtensionActivityMessage& message) {
        return hostedSenderVerdict(message.bundleIdentifier, hostedBundle);
    });
}

void TessaroExtensionsManager::handleCheckedPayload(
    std::string_view text, const std::string& from,
    const std::function<TessaroActivitySenderVerdict(const TessaroExtensionActivityMessage&)>& verdictOf)
{
    const auto payload = HalvanaActivityCenter::payloadFromText(text);
    if (!payload)
        return;
    const auto parsed = parseExtensionActivityMessage(*payload);
    if (!parsed)
        return;
    const auto verdict = verdictOf(*parsed);
    if (verdict == TessaroActivitySenderVerdict::accepted) {
        handleActivityMessage(*payload);
        return;
    }
    // Once per sender and bundle, and only so many: a flood cannot flood the log.
    constexpr std::size_t loggedRefusals = 256;
    const std::string key = from + "\n" + parsed->bundleIdentifier;
    if (m_refusedSenders.size() < loggedRefusals && m_refusedSenders.insert(key).second)
        log("ignored activity messages from " + from + " for " + HalvanaIdentifier::quoted(parsed->bundleIdentifier) + ": " +
            std::string(activitySenderVerdictText(verdict)));
}

void TessaroExtensionsManager::handleActivityMessage(const nlohmann::json& payload)
{
    const auto message = parseExtensionActivityMessage(payload);
    if (!message)
        return;
    const TessaroExtensionActivityKey key{message->bundleIdentifier, message->activityIdentifier};
    switch (message->command) {
    case HalvanaActivityCommand::setActive: {
        // Written in place: a message costs no copy of the map.
        auto& records = m_activeActivityRecords;
        if (!message->isActive) {
            records.erase(key);
            emit activeActivityRecordsChanged();
            return;
        }
        const auto old = records.find(key);
        if (old == records.end()) {
            std::size_t ofBundle = 0;
            for (const auto& [k, r] : records)
                ofBundle += k.bundleIdentifier == key.bundleIdentifier;
            if (records.size() >= maximumActivityRecords || ofBundle >= maximumActivityRecordsPerBundle)
                return; // a new key past the cap is dropped
        }
        TessaroExtensionActivityRecord record;
        record.key = key;
        record.title = message->title;
        record.priority = message->priority;
        record.supportsSneakPeek = message->supportsSneakPeek;
        record.size = message->size;
        record.encodedState = message->encodedState ? message->encodedState
                                                    : (old != records.end() ? old->second.encodedState : std::nullopt);
        record.stateUpdatedAt = message->stateUpdatedAt ? message->stateUpdatedAt
                                                        : (old != records.end() ? old->second.stateUpdatedAt : std::nullopt);
        record.updatedAt = m_scheduler.wallNow();
        records[key] = std::move(record);
        emit activeActivityRecordsChanged();
        return;
    }
    case HalvanaActivityCommand::updateState:
        if (message->isStateReplay)
            return; // our own replays come back to us
        applyActivityStateUpdate(key, message->encodedState, message->stateUpdatedAt);
        return;
    case HalvanaActivityCommand::close:
        m_activeActivityRecords.erase(key);
        emit activeActivityRecordsChanged();
        return;
    case HalvanaActivityCommand::showSneakPeek:
    case HalvanaActivityCommand::closeSneakPeek:
        return;
    }
}

void TessaroExtensionsManager::applyActivityStateUpdate(const TessaroExtensionActivityKey& key,
                                                        std::optional<HalvanaActivityBytes> state,
                                                        std::optional<std::chrono::system_clock::time_point> stateTime)
{
    const auto it = m_activeActivityRecords.find(key);
    if (it == m_activeActivityRecords.end() || !state)
        return;
    auto& record = it->second;
    const auto now = m_scheduler.wallNow();
    record.encodedState = std::move(state);
    record.stateUpdatedAt = stateTime ? stateTime : std::optional(now);
    record.updatedAt = now;
    emit activeActivityRecordsChanged();
}

double extensionActivityPanelRadius(LiveActivitySize size, const std::optional<Platform::ScreenInfo>& screen,
                                    bool compactOnExternalDisplay)
{
    return TessaroScreen::liveActivityPanelRadius(screen, compactOnExternalDisplay, size);
}

double extensionActivityOuterRadius(LiveActivitySize size, const std::optional<Platform::ScreenInfo>& screen,
                                    bool compactOnExternalDisplay)
{
    return extensionActivityPanelRadius(size, screen, compactOnExternalDisplay) + 10;
}

Halvana::Size extensionActivityPanelSize(LiveActivitySize size, const std::optional<Platform::ScreenInfo>& screen,
                                         bool compactOnExternalDisplay)
{
    Halvana::Size s = TessaroScreen::liveActivityPanelSize(screen, size);
    if (compactOnExternalDisplay) {
        const double compactWidth = std::max(std::round(0.6 * s.width), 1.0);
        s.width = std::max(std::round(1.5 * compactWidth), 1.0);
        s.height = std::max(std::round(0.8 * s.height), 1.0);
    }
    s.height += SneakPeekGeometry::defaultContentHeight;
    return s;
}
