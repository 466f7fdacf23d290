#include "HalvanaKit/ExtensionKit/HalvanaActivityPoster.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <chrono>
#include <mutex>
#include <cstdlib>

namespace HalvanaActivityPoster {

namespace {

double now()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void post(const nlohmann::json& payload)
{
    postPayloadText(HalvanaActivityCenter::payloadJSONText(payload));
}

std::mutex hostSenderMutex;
std::function<bool(const std::string&)> hostSender;

} // namespace

void setHostSender(std::function<bool(const std::string&)> sender)
{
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
        if (hostSender)
            return hostSender(text);
    }
    return postPayloadText(text, QDBusConnection::sessionBus());
}

bool postPayloadText(const std::string& text, const QDBusConnection& connection)
{
    if (text.size() > HalvanaActivityCenter::maximumPayloadBytes)
        return false;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromUtf8(HalvanaActivityCenter::signalPath.data(), qsizetype(HalvanaActivityCenter::signalPath.size())),
        QString::fromUtf8(HalvanaActivityCenter::signalInterface.data(),
                          qsizetype(HalvanaActivityCenter::signalInterface.size())),
        QString::fromUtf8(HalvanaActivityCenter::signalMember.data(), qsizetype(HalvanaActivityCenter::signalMember.size())));
    signal << QString::fromStdString(text);
    return connection.send(signal);
}

void setActivityActive(bool isActive, const std::string& bundle, const std::optional<std::string>& activity,
                       const std::optional<std::string>& title, LiveActivityPriority priority, bool supportsSneakPeek,
                       LiveActivitySize size, const std::optional<HalvanaActivityBytes>& encodedState)
{
    post(HalvanaActivityCenter::setActivityActivePayload(isActive, bundle, activity, title, priority, supportsSneakPeek,
                                                         size, encodedState, now()));
}

void updateActivityState(const std::string& bundle, const std::optional<std::string>& activity,
                         const HalvanaActivityBytes& encodedState, bool isReplay, std::optional<bool> isLiquidGlass)
{
    post(HalvanaActivityCenter::updateActivityStatePayload(bundle, activity, encodedState, isReplay, isLiquidGlass, now()));
}

void closeActivity(const std::string& bundle, const std::optional<std::string>& activity)
{
    post(HalvanaActivityCenter::closeActivityPayload(bundle, activity));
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
    if (!QCoreApplication::instance())
        return {};
    // <Name>.appex/Contents/<executable folder>/<executable>, Info.plist in Contents.
    QDir dir(QCoreApplication::applicationDirPath());
    for (int up = 0; up < 2; ++up) {
        QFile info(dir.filePath(QStringLiteral("Info.plist")));
        if (info.size() <= 1024 * 1024 && info.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(info.readAll());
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
