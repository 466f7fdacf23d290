#include "Halvana_Tessaro/Notch/TessaroLiveActivitySourceSelector.h"

#include "Halvana_Tessaro/Extensions/TessaroExtensionsManager.h"
#include "Halvana_Tessaro/Log/TessaroRepeatedLines.h"
#include "Halvana_Tessaro/Notch/TessaroNotchPluginRuntime.h"

#include <QPointer>

#include <chrono>

TessaroLiveActivitySourceSelector::TessaroLiveActivitySourceSelector(Inputs inputs, QObject* parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
    , m_records(m_inputs.plugins, m_inputs.extensions)
    , m_musicGrace(m_inputs.scheduler, [this] { select(); })
    , m_sourceLines(std::make_unique<TessaroRepeatedLines>(m_inputs.scheduler, TessaroLogTarget::console))
{
}

TessaroLiveActivitySourceSelector::~TessaroLiveActivitySourceSelector()
{
    m_musicGrace.end();
}

void TessaroLiveActivitySourceSelector::subscribe()
{
    // Producers publish before their values settle: each delivery defers its
    // work to its own main-thread task, which reads the state after the change.
    // What the notch read of the producer is dropped at once, so no read sees
    // records of before the change.
    using Self = TessaroLiveActivitySourceSelector;
    QPointer<Self> self(this);
    Platform::Scheduler& scheduler = m_inputs.scheduler;
    auto deferred = [self, &scheduler](void (Self::*operation)()) {
        return [self, operation, &scheduler]() {
            scheduler.post([self, operation]() {
                if (self)
                    (self.data()->*operation)();
            });
        };
    };
    const auto music = deferred(&Self::updateMusicLiveActivity);
    const auto select = deferred(&Self::select);
    // Records change in bursts (many plug-ins at once). Each change still
    // gets its task; the newest one selects, and an older one only when the
    // last selection is a frame old, so a burst shows one source a frame.
    auto selectChanged = [self, &scheduler] {
        if (!self)
            return;
        const std::uint64_t ticket = ++self->m_selectionTicket;
        scheduler.post([self, ticket] {
            if (self)
                self->selectForChange(ticket);
        });
    };
    // A producer may outlive the notch and still call its subscriber.
    auto musicChanged = [self, music] {
        if (self)
            self->extraInputsDidChange();
        music();
    };
    auto extensionsChanged = [self, selectChanged] {
        if (!self)
            return;
        self->m_pendingOtherChange = true;
        self->m_records.extensionRecordsDidChange();
        self->extraInputsDidChange();
        selectChanged();
    };
    auto pluginsChanged = [self, selectChanged] {
        if (!self)
            return;
        self->pluginRecordsDidChange(self->m_inputs.plugins.plainUpdate());
        self->extraInputsDidChange();
        selectChanged();
    };
    // The installed list and the disabled set change which records are visible.
    auto visibilityChanged = [self] {
        if (!self)
            return;
        self->m_pendingOtherChange = true;
        self->m_records.extensionRecordsDidChange();
        self->extraInputsDidChange();
        self->publishExtraLiveActivity();
    };
    auto& extensions = m_inputs.extensions;
    for (auto& connection : m_inputs.music.subscribe(this, musicChanged))
        m_cancellables.push_back(connection);
    m_cancellables.push_back(
        connect(&extensions, &TessaroExtensionsManager::activeActivityRecordsChanged, this, extensionsChanged));
    m_cancellables.push_back(connect(&extensions, &TessaroExtensionsManager::extensionsChanged, this, visibilityChanged));
    m_cancellables.push_back(connect(&extensions, &TessaroExtensionsManager::disabledExtensionBundleIdentifiersChanged,
                                     this, visibilityChanged));
    m_cancellables.push_back(m_inputs.plugins.subscribeToActivityRecords(this, pluginsChanged));
    // Subscribing hands over each producer's current values once, and every
    // delivery is its own task: music's (the grace, then a selection), then
    // one selection each for the extension and the plug-in records.
    music();
    select(); // the extension records
    select(); // the plug-in records
}

TessaroLiveActivitySourceSelector::SourceKind TessaroLiveActivitySourceSelector::liveActivitySourceKind() const
{
    if (!m_source)
        return SourceKind::noSource;
    switch (m_source->kind) {
    case TessaroLiveActivitySource::Kind::extensionActivity: return SourceKind::extensionActivity;
    case TessaroLiveActivitySource::Kind::jsonPluginActivity: return SourceKind::jsonPluginActivity;
    case TessaroLiveActivitySource::Kind::music: break;
    }
    return SourceKind::music;
}

bool TessaroLiveActivitySourceSelector::isMusicEligible() const
{
    return m_inputs.musicEnabled() && m_inputs.music.hasUsableTrack() && m_inputs.music.isPlaying();
}

void TessaroLiveActivitySourceSelector::updateMusicLiveActivity()
{
    m_musicGrace.update(isMusicEligible(), m_inputs.musicEnabled(),
                        m_source && m_source->kind == TessaroLiveActivitySource::Kind::music);
    select();
}

void TessaroLiveActivitySourceSelector::musicSettingDidChange()
{
    extraInputsDidChange();
    updateMusicLiveActivity();
}

std::optional<TessaroLiveActivitySource> TessaroLiveActivitySourceSelector::candidatesWinner() const
{
    TessaroLiveActivityCandidates candidates;
    candidates.music = isMusicEligible() || (m_inputs.musicEnabled() && m_musicGrace.isActive());
    const auto& extensions = m_records.visibleExtensionRecords();
    if (!extensions.empty())
        candidates.firstExtension = &extensions.front();
    candidates.plugins = m_records.pluginRecords();
    return TessaroLiveActivitySourceSelection::winner(candidates);
}

void TessaroLiveActivitySourceSelector::selectForChange(std::uint64_t ticket)
{
    static constexpr auto frame = std::chrono::microseconds(16'667);
    const auto sinceSelection = m_inputs.scheduler.now() - m_lastSelection;
    if (ticket != m_selectionTicket && sinceSelection < frame)
        return;
    if (m_selectsOncePerFrame && sinceSelection < frame && !m_selectionWaitsForFrame) {
        // The newest change waits for the next frame; a newer one by then
        // takes its place.
        m_selectionWaitsForFrame = true;
        QPointer<TessaroLiveActivitySourceSelector> self(this);
        m_inputs.scheduler.schedule(frame - sinceSelection, [self] {
            if (!self)
                return;
            self->m_selectionWaitsForFrame = false;
            self->selectPending();
        });
        return;
    }
    if (m_selectionWaitsForFrame)
        return;
    selectPending();
}

void TessaroLiveActivitySourceSelector::pluginRecordsDidChange(const std::optional<HalvanaJSONPluginActivityKey>& plainUpdate)
{
    m_records.pluginRecordsDidChange();
    const bool ofSource = plainUpdate && m_source && m_source->pluginRecord && m_source->pluginRecord->key == *plainUpdate;
    (ofSource ? m_pendingSourceUpdate : m_pendingOtherChange) = true;
}

void TessaroLiveActivitySourceSelector::selectPending()
{
    if (m_pendingSourceUpdate && !m_pendingOtherChange && refreshSourceRecord())
        return;
    select();
}

// Only the source's record was updated, its rank kept: it beat every other
// candidate and is now only newer, so it still does. Its new content is
// handed on; nothing is selected again.
bool TessaroLiveActivitySourceSelector::refreshSourceRecord()
{
    const auto* record = m_inputs.plugins.activityRecord(m_source->pluginRecord->key);
    if (!record)
        return false;
    m_pendingSourceUpdate = false;
    m_lastSelection = m_inputs.scheduler.now();
    // The capsule passes over the source and the others are as they were: its
    // choice stands (worked out again when next read).
    if (*record != *m_source->pluginRecord) {
        m_source->pluginRecord = *record;
        emit liveActivitySourceRecordChanged();
    }
    return true;
}

void TessaroLiveActivitySourceSelector::select()
{
    m_pendingSourceUpdate = m_pendingOtherChange = false;
    m_lastSelection = m_inputs.scheduler.now();
    std::optional<TessaroLiveActivitySource> best = candidatesWinner();
    if (best != m_source) {
        // A record that only changed its content (a plug-in updating several
        // times a second) is the same source: the line comes when another
        // activity takes over or what the line says changes.
        const std::string text = TessaroLiveActivitySourceSelection::description(best);
        if (!TessaroLiveActivitySourceSelection::isSameActivity(best, m_source) ||
            text != TessaroLiveActivitySourceSelection::description(m_source))
            m_sourceLines->log("[Halvana Tessaro][Notch] live activity source=" + text);
        setSource(std::move(best));
    }
    if (m_inputs.selectionDidRun)
        m_inputs.selectionDidRun();
    publishExtraLiveActivity();
}

void TessaroLiveActivitySourceSelector::setSource(std::optional<TessaroLiveActivitySource> source)
{
    m_source = std::move(source);
    extraInputsDidChange();
    emit liveActivitySourceChanged();
}

const TessaroExtraLiveActivity& TessaroLiveActivitySourceSelector::extraLiveActivity() const
{
    if (!m_extraIsCurrent) {
        m_extra = TessaroExtraLiveActivity::choose(m_records.pluginRecords(), m_records.visibleExtensionRecords(), m_source,
                                                   isMusicEligible());
        m_extraIsCurrent = true;
    }
    return m_extra;
}

void TessaroLiveActivitySourceSelector::publishExtraLiveActivity()
{
    if (extraLiveActivity() == m_publishedExtra)
        return;
    m_publishedExtra = extraLiveActivity();
    emit extraLiveActivityChanged();
}
