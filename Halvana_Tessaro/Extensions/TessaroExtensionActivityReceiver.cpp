/*
 * Takes in activity payload texts, decides whether their sender may act for the bundle they name,
 * and delivers the accepted ones. After observe(), bus signals reach handleBusSignal(), which
 * separates in-process calls and our own echoes from messages of other clients. Those go on to
 * handleBusPayload(), and texts of scene processes enter at handleHostedPayload(). Both meet in
 * handleCheckedPayload(), which parses, asks for a verdict, then delivers or logs the refusal.
 * In-process texts skip the verdict.
 */
#include "Halvana_Tessaro/Extensions/TessaroExtensionActivityReceiver.h"

#include "Halvana_Tessaro/Extensions/TessaroExtensionActivityMessage.h"
#include "HalvanaKit/Core/HalvanaIdentifier.h"
#include "HalvanaKit/Extensions/HalvanaActivityChannel.h"

#include "Platform/SessionBus/SessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>

// m_senders reads busPeers from the member, as the parameter has been moved from by then. This
// relies on m_services being declared before m_senders.
TessaroExtensionActivityReceiver::TessaroExtensionActivityReceiver(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_senders(m_services.busPeers)
{
}

bool TessaroExtensionActivityReceiver::observe(Platform::SessionBus& bus)
{
    // The unique names of a new bus are not the old one's senders.
    connect(&bus, &Platform::SessionBus::lost, this, [this] { m_senders.forgetSenders(); });
    // Connected before the check below, so a bus that appears later is listened to even when this
    // call returns false.
    connect(&bus, &Platform::SessionBus::joined, this, [this, &bus] { listen(bus); });
    if (!bus.isConnected())
        return false;
    listen(bus);
    return true;
}

void TessaroExtensionActivityReceiver::listen(Platform::SessionBus& bus)
{
    auto text = [](std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); };
    using namespace HalvanaActivityCenter;
    QDBusConnection connection = bus.connection();
    // The empty service name matches any sender; who sent a signal is judged per message. SLOT()
    // is matched by text at run time, so a renamed handler or changed parameter still compiles but
    // receives nothing.
    connection.connect(QString(), text(signalPath), text(signalInterface), text(signalMember), this,
                       SLOT(handleBusSignal(QString)));
}

void TessaroExtensionActivityReceiver::handleBusSignal(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::string_view bytes(utf8.constData(), std::size_t(utf8.size()));
    // message() and connection() are meaningful only during a D-Bus delivery, so a direct call has
    // to branch off before they are used.
    if (!calledFromDBus()) {
        handleTrustedPayload(bytes);
        return;
    }
    const QString sender = message().service();
    // Our own replays come back to us: not a sender to refuse.
    if (sender == connection().baseService())
        return;
    handleBusPayload(sender.toStdString(), bytes);
}

void TessaroExtensionActivityReceiver::handleTrustedPayload(std::string_view text)
{
    if (auto payload = HalvanaActivityCenter::payloadFromText(text))
        m_services.deliver(*payload, std::nullopt);
}

TessaroActivitySenderVerdict TessaroExtensionActivityReceiver::busSenderVerdict(const std::string& bundleIdentifier,
                                                                                const std::string& sender,
                                                                                bool onlyTakesAway, bool postedIt)
{
    // Asked anew for each verdict, so the answer follows the bundle's present path and enabled
    // state.
    const auto bundle = m_services.bundle(bundleIdentifier);
    return m_senders.busSender(bundle.path, bundle.isEnabled, sender, onlyTakesAway, postedIt);
}

TessaroActivitySenderVerdict TessaroExtensionActivityReceiver::hostedSenderVerdict(const std::string& bundleIdentifier,
                                                                                   const std::string& hostedBundle) const
{
    const auto bundle = m_services.bundle(bundleIdentifier);
    return TessaroExtensionActivitySenders::hostedSender(bundle.path, bundle.isEnabled, hostedBundle, bundleIdentifier);
}

void TessaroExtensionActivityReceiver::handleBusPayload(const std::string& sender, std::string_view text)
{
    handleCheckedPayload(text, "bus client " + sender, sender, [&](const TessaroExtensionActivityMessage& message) {
        // A close, or a setActive with isActive false. An updateState does not count, since it
        // changes what is shown.
        const bool takesAway = message.command == HalvanaActivityCommand::close ||
                               (message.command == HalvanaActivityCommand::setActive && !message.isActive);
        // The poster is looked up only for messages that take away. With no poster on record the
        // comparison is false, as an empty optional doesn't equal a string.
        const bool postedIt = takesAway && m_services.busPoster &&
                              m_services.busPoster({message.bundleIdentifier, message.activityIdentifier}) == sender;
        return busSenderVerdict(message.bundleIdentifier, sender, takesAway, postedIt);
    });
}

void TessaroExtensionActivityReceiver::handleHostedPayload(const std::string& hostedBundle, std::string_view text)
{
    // No bus sender is passed, so the payload is delivered as one that did not come over the bus.
    handleCheckedPayload(text, "the scene process of " + hostedBundle, std::nullopt,
                         [&](const TessaroExtensionActivityMessage& message) {
                             return hostedSenderVerdict(message.bundleIdentifier, hostedBundle);
                         });
}

void TessaroExtensionActivityReceiver::handleCheckedPayload(
    std::string_view text, const std::string& from, const std::optional<std::string>& busSender,
    const std::function<TessaroActivitySenderVerdict(const TessaroExtensionActivityMessage&)>& verdictOf)
{
    const auto payload = HalvanaActivityCenter::payloadFromText(text);
    if (!payload)
        return;
    const auto parsed = parseExtensionActivityMessage(*payload);
    if (!parsed)
        return;
    // The parsed form serves the verdict and the log; what is delivered is the payload itself.
    const auto verdict = verdictOf(*parsed);
    if (verdict == TessaroActivitySenderVerdict::accepted) {
        m_services.deliver(*payload, busSender);
        return;
    }
    // Once per sender and bundle, and only so many: a flood cannot flood the log.
    constexpr std::size_t loggedRefusals = 256;
    const std::string key = from + "\n" + parsed->bundleIdentifier;
    // The size is tested before the insert, so the set stops at 256 entries. Later refusals still
    // hold but leave no log line.
    if (m_refusedSenders.size() < loggedRefusals && m_refusedSenders.insert(key).second)
        m_services.log("ignored activity messages from " + from + " for " + HalvanaIdentifier::quoted(parsed->bundleIdentifier) +
                       ": " + std::string(activitySenderVerdictText(verdict)));
}
