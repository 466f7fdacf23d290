/*
 * Keeps the live activities that extensions report and applies the channel's messages to them.
 * apply() writes or removes a record by its key, while updateState messages pass to
 * applyStateUpdate(), which touches existing records only. m_busPosters runs beside m_records and
 * names the bus client behind a record; its keys must stay a subset of the record keys, which
 * replace() and erase() see to. Writes end in changed(), so the listener runs once the maps agree.
 */
#include "Halvana_Tessaro/Extensions/TessaroExtensionActivityRecords.h"

#include "Halvana_Tessaro/Extensions/TessaroExtensionActivityMessage.h"
#include "HalvanaKit/Core/HalvanaIdentifier.h"
#include "Platform/Dispatch/Scheduler.h"

#include <QString>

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
    // Composing first makes "é" the same text whether it came as one code point or two. QString's
    // own order goes by UTF-16 units and would put U+10000, stored as a pair beginning with D800,
    // before U+FFFD.
    return QString::fromStdString(key.id()).normalized(QString::NormalizationForm_C).toUtf8();
}

} // namespace

bool extensionActivityRecordPrecedes(const TessaroExtensionActivityRecord& a, const TessaroExtensionActivityRecord& b)
{
    if (a.priority != b.priority)
        return a.priority.rawValue() > b.priority.rawValue();
    if (a.updatedAt != b.updatedAt)
        return a.updatedAt > b.updatedAt;
    // Reached only when priority and update time both tie; it keeps the order from depending on
    // the input order.
    return composedKeyText(a.key) < composedKeyText(b.key);
}

TessaroExtensionActivityRecords::TessaroExtensionActivityRecords(Platform::Scheduler& scheduler, std::function<void()> didChange)
    : m_scheduler(scheduler), m_didChange(std::move(didChange))
{
}

void TessaroExtensionActivityRecords::changed()
{
    if (m_didChange)
        m_didChange();
}

void TessaroExtensionActivityRecords::replace(TessaroExtensionActivityRecordMap records)
{
    m_records = std::move(records);
    // Runs after the new map is in place, because it asks that map which keys survive. A surviving
    // key keeps its poster.
    std::erase_if(m_busPosters, [&](const auto& entry) { return !m_records.count(entry.first); });
    changed();
}

// Does not notify: callers run changed() themselves once the removal is complete.
void TessaroExtensionActivityRecords::erase(const TessaroExtensionActivityKey& key)
{
    m_records.erase(key);
    m_busPosters.erase(key);
}

std::optional<std::string> TessaroExtensionActivityRecords::busPoster(const TessaroExtensionActivityKey& key) const
{
    const auto it = m_busPosters.find(key);
    return it == m_busPosters.end() ? std::nullopt : std::optional(it->second);
}

std::size_t TessaroExtensionActivityRecords::eraseBusDelivered()
{
    // Taken before replace(), which prunes the posters and would leave nothing to count.
    const std::size_t count = m_busPosters.size();
    if (count == 0)
        return 0;
    // Erasing from a copy leaves m_busPosters untouched while the loop walks it, and the single
    // replace() means one notification for all the records.
    auto records = m_records;
    for (const auto& [key, poster] : m_busPosters)
        records.erase(key);
    replace(std::move(records));
    return count;
}

void TessaroExtensionActivityRecords::eraseIf(const std::function<bool(const TessaroExtensionActivityKey&)>& drops)
{
    auto records = m_records;
    std::erase_if(records, [&](const auto& entry) { return drops(entry.first); });
    // Notifies even when no key was dropped.
    replace(std::move(records));
}

void TessaroExtensionActivityRecords::apply(const TessaroExtensionActivityMessage& message,
                                            const std::optional<std::string>& busSender)
{
    const TessaroExtensionActivityKey key{message.bundleIdentifier, message.activityIdentifier};
    switch (message.command) {
    case HalvanaActivityCommand::setActive: {
        // Written in place: a message costs no copy of the map.
        if (!message.isActive) {
            erase(key);
            changed();
            return;
        }
        const auto old = m_records.find(key);
        if (old == m_records.end()) {
            std::size_t ofBundle = 0;
            // The comparison adds 0 or 1. With 16 records of a bundle, a 17th key is turned away
            // without a notification, while a message for one of the 16 skips this check.
            for (const auto& [k, r] : m_records)
                ofBundle += k.bundleIdentifier == key.bundleIdentifier;
            if (m_records.size() >= maximum || ofBundle >= maximumPerBundle)
                return; // a new key past the cap is dropped
        }
        // Built afresh, so a message without a title clears the earlier one. Only the state and
        // its time carry over.
        TessaroExtensionActivityRecord record;
        record.key = key;
        record.title = message.title;
        record.priority = message.priority;
        record.supportsSneakPeek = message.supportsSneakPeek;
        record.size = message.size;
        // An activity shown with a state and then sent again without one keeps the state it had.
        record.encodedState = message.encodedState ? message.encodedState
                                                   : (old != m_records.end() ? old->second.encodedState : std::nullopt);
        record.stateUpdatedAt = message.stateUpdatedAt ? message.stateUpdatedAt
                                                       : (old != m_records.end() ? old->second.stateUpdatedAt : std::nullopt);
        // Our own clock, not the sender's stateUpdatedAt, so a sender can't choose its place in
        // the order through that field.
        record.updatedAt = m_scheduler.wallNow();
        m_records[key] = std::move(record);
        // The latest showing message decides. If a host channel shows a record again after a bus
        // client did, the poster goes and eraseBusDelivered() will spare the record.
        if (busSender)
            m_busPosters[key] = *busSender;
        else
            m_busPosters.erase(key);
        changed();
        return;
    }
    case HalvanaActivityCommand::updateState:
        if (message.isStateReplay)
            return; // our own replays come back to us
        applyStateUpdate(key, message.encodedState, message.stateUpdatedAt);
        return;
    case HalvanaActivityCommand::close:
        erase(key);
        changed();
        return;
    // These leave the records as they are and don't notify.
    case HalvanaActivityCommand::showSneakPeek:
    case HalvanaActivityCommand::closeSneakPeek:
        return;
    }
}

void TessaroExtensionActivityRecords::applyStateUpdate(const TessaroExtensionActivityKey& key,
                                                       std::optional<HalvanaActivityBytes> state,
                                                       std::optional<std::chrono::system_clock::time_point> stateTime)
{
    const auto it = m_records.find(key);
    // An update can't create a record, so the caps in apply() need no second check here.
    if (it == m_records.end() || !state)
        return;
    auto& record = it->second;
    const auto now = m_scheduler.wallNow();
    record.encodedState = std::move(state);
    // Without a time from the sender, both stamps take the same reading of the clock. The new
    // updatedAt also moves the record ahead of older ones of equal priority.
    record.stateUpdatedAt = stateTime ? stateTime : std::optional(now);
    record.updatedAt = now;
    changed();
}
