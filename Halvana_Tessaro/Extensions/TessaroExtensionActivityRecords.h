#pragma once

#include "HalvanaKit/Extensions/HalvanaActivityChannel.h"
#include "HalvanaKit/LiveActivity/LiveActivityPriority.h"
#include "HalvanaKit/LiveActivity/LiveActivitySize.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

// Names one live activity of one extension.
struct TessaroExtensionActivityKey {
    std::string bundleIdentifier;
    std::string activityIdentifier; // normalised, never empty

    // bundleIdentifier + "#" + activityIdentifier
    std::string id() const { return bundleIdentifier + "#" + activityIdentifier; }
    bool operator==(const TessaroExtensionActivityKey&) const = default;
    auto operator<=>(const TessaroExtensionActivityKey&) const = default;
};

template <>
struct std::hash<TessaroExtensionActivityKey> {
    std::size_t operator()(const TessaroExtensionActivityKey& key) const noexcept;
};

// One live activity an extension reports.
struct TessaroExtensionActivityRecord {
    TessaroExtensionActivityKey key;
    LiveActivityPriority priority = LiveActivityPriority::normal;
    bool supportsSneakPeek = false;
    LiveActivitySize size = LiveActivitySize::normal;
    std::chrono::system_clock::time_point updatedAt;
    std::optional<std::string> title = {};
    // The extension's state, opaque to the application.
    std::optional<HalvanaActivityBytes> encodedState = {};
    std::optional<std::chrono::system_clock::time_point> stateUpdatedAt = {};

    bool operator==(const TessaroExtensionActivityRecord&) const = default;
};

using TessaroExtensionActivityRecordMap = std::map<TessaroExtensionActivityKey, TessaroExtensionActivityRecord>;

// The record order: higher priority first, then the later update, then the
// key text (bundle identifier "#" activity identifier) by code points of the
// composed texts.
bool extensionActivityRecordPrecedes(const TessaroExtensionActivityRecord& a, const TessaroExtensionActivityRecord& b);

struct TessaroExtensionActivityMessage;

namespace Platform {
class Scheduler;
}

// The live activities the extensions report, keyed by bundle and activity,
// as the channel's messages write them. Whom a message may come from is
// decided before it reaches here. Main thread.
class TessaroExtensionActivityRecords {
public:
    // Any session-bus client can post: new keys are capped per bundle and in
    // total, while existing keys still update.
    static constexpr std::size_t maximumPerBundle = 16;
    static constexpr std::size_t maximum = 128;

    // Update times come from `scheduler`, which outlives the records;
    // `didChange` runs after every write, an equal one included.
    explicit TessaroExtensionActivityRecords(Platform::Scheduler& scheduler, std::function<void()> didChange = {});

    const TessaroExtensionActivityRecordMap& all() const { return m_records; }
    void replace(TessaroExtensionActivityRecordMap records);
    // Writes the map again without the records whose key `drops`.
    void eraseIf(const std::function<bool(const TessaroExtensionActivityKey&)>& drops);

    // `busSender`: the unique name of the session-bus client that sent it;
    // none for the host channels and the application's own messages.
    void apply(const TessaroExtensionActivityMessage& message, const std::optional<std::string>& busSender = std::nullopt);
    // The bus client whose message last showed the record; none when it came otherwise.
    std::optional<std::string> busPoster(const TessaroExtensionActivityKey& key) const;
    // The session bus went away: the records it brought go, in one write
    // when there are any. How many went.
    std::size_t eraseBusDelivered();
    // A new state for an existing record; none is ignored.
    void applyStateUpdate(const TessaroExtensionActivityKey& key, std::optional<HalvanaActivityBytes> state,
                          std::optional<std::chrono::system_clock::time_point> stateTime);

private:
    void changed();
    void erase(const TessaroExtensionActivityKey& key);

    Platform::Scheduler& m_scheduler;
    std::function<void()> m_didChange;
    TessaroExtensionActivityRecordMap m_records;
    // Of the records above, those a bus client showed: who.
    std::map<TessaroExtensionActivityKey, std::string> m_busPosters;
};
