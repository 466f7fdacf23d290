#pragma once

#include "Halvana_Tessaro/Notch/TessaroExtraLiveActivity.h"
#include "Halvana_Tessaro/Notch/TessaroLiveActivityRecords.h"
#include "Halvana_Tessaro/Notch/TessaroLiveActivitySourceSelection.h"
#include "Halvana_Tessaro/Notch/TessaroMusicLiveActivityGrace.h"
#include "Halvana_Tessaro/Notch/TessaroNotchMusicPlayback.h"

#include "Platform/Dispatch/Scheduler.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TessaroExtensionsManager;
class TessaroNotchPluginRuntime;
class TessaroRepeatedLines;

// Feeds the source selection the producers' current candidates, when they
// change, and keeps its winner and the extra capsule's choice. Main thread only.
class TessaroLiveActivitySourceSelector : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasLiveActivitySource READ hasLiveActivitySource NOTIFY liveActivitySourceChanged)
    Q_PROPERTY(SourceKind liveActivitySourceKind READ liveActivitySourceKind NOTIFY liveActivitySourceChanged)

public:
    enum class SourceKind { noSource, extensionActivity, jsonPluginActivity, music };
    Q_ENUM(SourceKind)

    struct Inputs {
        TessaroNotchMusicPlayback& music;
        TessaroExtensionsManager& extensions;
        TessaroNotchPluginRuntime& plugins;
        // Whether the user lets music be a live activity.
        std::function<bool()> musicEnabled;
        // Runs after each selection, before the extra capsule is published.
        std::function<void()> selectionDidRun;
        // The main thread's: when a selection ran, and the deferred work.
        Platform::Scheduler& scheduler;
    };

    explicit TessaroLiveActivitySourceSelector(Inputs inputs, QObject* parent = nullptr);
    ~TessaroLiveActivitySourceSelector() override;

    // Subscribes to the producers; subscribing delivers their current values once.
    void subscribe();

    const std::optional<TessaroLiveActivitySource>& liveActivitySource() const { return m_source; }
    bool hasLiveActivitySource() const { return m_source.has_value(); }
    SourceKind liveActivitySourceKind() const;
    bool isMusicEligible() const;
    // The winner of the current candidates.
    std::optional<TessaroLiveActivitySource> candidatesWinner() const;
    void select();
    // The selection for records change `ticket`, unless a newer change's
    // task follows and the last selection is less than a frame old.
    void selectForChange(std::uint64_t ticket);
    // On screen, at most one selection of a records change a frame (the
    // newest change then waits for the frame); off by default.
    void setSelectsOncePerFrame(bool once) { m_selectsOncePerFrame = once; }

    // Music's grace after it stopped while it was the source.
    void updateMusicLiveActivity();
    void musicSettingDidChange();
    bool isMusicLiveActivityGraceActive() const { return m_musicGrace.isActive(); }
    bool hasPendingMusicGraceEnd() const { return m_musicGrace.hasPendingEnd(); }

    // The extra capsule's choice, worked out once per change of its inputs;
    // extraLiveActivityChanged tells when it became another one.
    const TessaroExtraLiveActivity& extraLiveActivity() const;

signals:
    void liveActivitySourceChanged();
    // The source is the same activity in the same rank; its record's content
    // changed (liveActivitySource holds the new record).
    void liveActivitySourceRecordChanged();
    void extraLiveActivityChanged();

private:
    void setSource(std::optional<TessaroLiveActivitySource> source);
    // What the changes since the last selection were: only plain updates of
    // the source's record (then the source stays the winner: it only became
    // newer) or anything else.
    void pluginRecordsDidChange(const std::optional<HalvanaJSONPluginActivityKey>& plainUpdate);
    void selectPending();
    bool refreshSourceRecord();
    void extraInputsDidChange() { m_extraIsCurrent = false; }
    void publishExtraLiveActivity();

    Inputs m_inputs;
    mutable TessaroLiveActivityRecords m_records;
    TessaroMusicLiveActivityGrace m_musicGrace;
    std::optional<TessaroLiveActivitySource> m_source;
    std::vector<QMetaObject::Connection> m_cancellables;
    // Sources that take turns many times a second repeat the same line.
    std::unique_ptr<TessaroRepeatedLines> m_sourceLines;

    mutable TessaroExtraLiveActivity m_extra;
    mutable bool m_extraIsCurrent = false;
    TessaroExtraLiveActivity m_publishedExtra;
    // The newest records change's task, and when a selection last ran.
    std::uint64_t m_selectionTicket = 0;
    Platform::MonotonicClock::time_point m_lastSelection{};
    bool m_selectsOncePerFrame = false;
    // A selection is due at the next frame; changes before it need no other.
    bool m_selectionWaitsForFrame = false;
    bool m_pendingSourceUpdate = false;
    bool m_pendingOtherChange = false;
};
