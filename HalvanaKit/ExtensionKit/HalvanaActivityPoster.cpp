/*
 * Turns activity calls into payload text and sends it through the host sender when one is set,
 * otherwise as a session-bus signal. Activations and states meant for the bus are also recorded in
 * liveActivities, so that they can be sent again after the bus link reconnects; sneak peeks and
 * replays are not. The sender and the record have a mutex each, and the record's is released
 * before a post is sent.
 */
#include "HalvanaKit/ExtensionKit/HalvanaActivityPoster.h"

#include "HalvanaKit/ExtensionKit/HalvanaExtensionKitBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace HalvanaActivityPoster {

namespace {

double now()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Held while the sender runs, so a sender that posts or calls setHostSender itself would deadlock.
std::mutex hostSenderMutex;
std::function<bool(const std::string&)> hostSender;

bool onHostChannel()
{
    std::lock_guard lock(hostSenderMutex);
    return bool(hostSender);
}

// What this process has active on the bus, by bundle and activity: its
// last activation and its latest state. A new bus knows none of it, so the
// kit posts it there again when it joins one.
struct LiveActivity {
    std::string activation;
    std::string latestState;
};
std::mutex liveMutex;
std::map<std::pair<std::string, std::string>, LiveActivity> liveActivities;

void postAgainOnTheNewBus()
{
    // The texts are copied under the lock and sent after its release, so posting threads do not
    // wait for the bus.
    std::vector<std::string> texts;
    {
        std::lock_guard lock(liveMutex);
        for (const auto& [key, live] : liveActivities) {
            // The activation goes before its state, so that the state follows the activity it
            // belongs to.
            texts.push_back(live.activation);
            if (!live.latestState.empty())
                texts.push_back(live.latestState);
        }
    }
    if (onHostChannel())
        return;
    for (const auto& text : texts)
        postPayloadText(text, HalvanaExtensionKitBus::connection());
}

enum class Kept { activation, activationKeepingState, state, gone };

void post(const nlohmann::json& payload, Kept kept, const std::string& bundle, const std::optional<std::string>& activity)
{
    const std::string text = HalvanaActivityCenter::payloadJSONText(payload);
    // Nothing is recorded while the host channel is in use, nor for a text over the size limit,
    // which postPayloadText would refuse again on a new bus.
    if (!onHostChannel() && text.size() <= HalvanaActivityCenter::maximumPayloadBytes) {
        static std::once_flag following;
        // Registered once per process, by the first post that gets here; the null context ties it
        // to the bus link itself.
        std::call_once(following, [] { HalvanaExtensionKitBus::whenToPostAgain(nullptr, postAgainOnTheNewBus); });
        // Kept even when this post fails: the bus that comes next gets it.
        std::lock_guard lock(liveMutex);
        const auto key = std::make_pair(bundle, HalvanaActivityIdentity::normalizedActivityIdentifier(activity, bundle));
        switch (kept) {
        case Kept::activation:
            // Replaces the whole entry: this activation carries its own state, and an older
            // latestState sent after it would override that one.
            liveActivities[key] = LiveActivity{text, {}};
            break;
        case Kept::activationKeepingState:
            // As the host does: an activation without a state keeps the last one.
            liveActivities[key].activation = text;
            break;
        case Kept::state:
            // A state for an activity without an entry is not recorded, but it is still sent
            // below.
            if (const auto it = liveActivities.find(key); it != liveActivities.end())
                it->second.latestState = text;
            break;
        case Kept::gone:
            liveActivities.erase(key);
            break;
        }
    }
    postPayloadText(text);
}

void post(const nlohmann::json& payload)
{
    postPayloadText(HalvanaActivityCenter::payloadJSONText(payload));
}

} // namespace

void setHostSender(std::function<bool(const std::string&)> sender)
{
    // Waits for a sender call in progress, so once this returns the former function is no longer
    // running and what it captured may be destroyed.
    std::lock_guard lock(hostSenderMutex);
    hostSender = std::move(sender);
}

bool postPayloadText(const std::string& text)
{
    if (text.size() > HalvanaActivityCenter::maximumPayloadBytes)
        return false;
    {
        // Called under the lock, so that the sender's owner can clear it and go.
        std::lock_guard lock(hostSenderMutex);
        // The sender's answer is final: a false from it does not fall back to the bus.
        if (hostSender)
            return hostSender(text);
    }
    return postPayloadText(text, HalvanaExtensionKitBus::connection());
}

bool postPayloadText(const std::string& text, const QDBusConnection& connection)
{
    // A dead connection would take the signal and drop it.
    if (text.size() > HalvanaActivityCenter::maximumPayloadBytes || !connection.isConnected())
        return false;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromUtf8(HalvanaActivityCenter::signalPath.data(), qsizetype(HalvanaActivityCenter::signalPath.size())),
        QString::fromUtf8(HalvanaActivityCenter::signalInterface.data(),
                          qsizetype(HalvanaActivityCenter::signalInterface.size())),
        QString::fromUtf8(HalvanaActivityCenter::signalMember.data(), qsizetype(HalvanaActivityCenter::signalMember.size())));
    signal << QString::fromStdString(text);
    // True means that the message was queued for sending, not that anyone received it.
    return connection.send(signal);
}

void setActivityActive(bool isActive, const std::string& bundle, const std::optional<std::string>& activity,
                       const std::optional<std::string>& title, LiveActivityPriority priority, bool supportsSneakPeek,
                       LiveActivitySize size, const std::optional<HalvanaActivityBytes>& encodedState)
{
    // Deactivating drops the record, an activation with a state starts it afresh, and one without
    // a state leaves the recorded state in place.
    post(HalvanaActivityCenter::setActivityActivePayload(isActive, bundle, activity, title, priority, supportsSneakPeek,
                                                         size, encodedState, now()),
         !isActive ? Kept::gone : encodedState ? Kept::activation : Kept::activationKeepingState, bundle, activity);
}

void updateActivityState(const std::string& bundle, const std::optional<std::string>& activity,
                         const HalvanaActivityBytes& encodedState, bool isReplay, std::optional<bool> isLiquidGlass)
{
    const auto payload = HalvanaActivityCenter::updateActivityStatePayload(bundle, activity, encodedState, isReplay, isLiquidGlass, now());
    if (isReplay)
        post(payload); // an echo of the host's, not the activity's own state
    else
        post(payload, Kept::state, bundle, activity);
}

void closeActivity(const std::string& bundle, const std::optional<std::string>& activity)
{
    post(HalvanaActivityCenter::closeActivityPayload(bundle, activity), Kept::gone, bundle, activity);
}

void showSneakPeek(const std::string& bundle, const std::optional<std::string>& activity)
{
    post(HalvanaActivityCenter::sneakPeekPayload(true, bundle, activity));
}

void closeSneakPeek(const std::string& bundle, const std::optional<std::string>& activity)
{
    post(HalvanaActivityCenter::sneakPeekPayload(false, bundle, activity));
}

std::string mainBundleIdentifier()
{
    if (const char* passed = std::getenv("HALVANA_EXTENSION_BUNDLE_IDENTIFIER"); passed && *passed)
        return passed;
    // applicationDirPath needs the application object, so without one the answer is empty.
    if (!QCoreApplication::instance())
        return {};
    // <Name>.appex/Contents/<executable folder>/<executable>, Info.plist in Contents.
    QDir dir(QCoreApplication::applicationDirPath());
    // Looks in two folders: for X.appex/Contents/bin/x, first bin and then Contents.
    for (int up = 0; up < 2; ++up) {
        QFile info(dir.filePath(QStringLiteral("Info.plist")));
        // A missing file has size 0, passes the size test and then fails to open; a file over 1
        // MiB is not read.
        if (info.size() <= 1024 * 1024 && info.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(info.readAll());
            // Finds the key directly followed by its string, whitespace aside, and leaves entities
            // in the value undecoded. A match ends the search even when its value is empty.
            static const QRegularExpression key(
                QStringLiteral("<key>CFBundleIdentifier</key>\\s*<string>([^<]*)</string>"));
            const auto match = key.match(text);
            if (match.hasMatch())
                return match.captured(1).trimmed().toStdString();
        }
        if (!dir.cdUp())
            break;
    }
    return {};
}

} // namespace HalvanaActivityPoster
