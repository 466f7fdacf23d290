#pragma once

#include "Halvana_Tessaro/Extensions/TessaroExtensionActivityRecords.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionActivitySenders.h"
#include "Halvana_Tessaro/Extensions/TessaroExtensionDiscovery.h"

#include <nlohmann/json.hpp>

#include <QDBusContext>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

struct TessaroExtensionActivityMessage;
namespace Platform {
class SessionBus;
}

// The intake of the activity channel: takes payload texts from the session
// bus (on each of its connections in turn) and from the hosted scene
// processes, lets through only those whose sender may act for the bundle,
// and hands each payload on. Main thread.
class TessaroExtensionActivityReceiver : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    // What the sender check needs to know of a bundle.
    struct Bundle {
        std::optional<std::string> path; // the installed extension's folder; none: not installed
        bool isEnabled = false;
    };
    struct Services {
        std::shared_ptr<Platform::BusPeerSource> busPeers; // none: no bus message is taken
        std::function<Bundle(const std::string& bundleIdentifier)> bundle;
        // Each payload let through, with the unique name of its bus sender (none: not from the bus).
        std::function<void(const nlohmann::json& payload, const std::optional<std::string>& busSender)> deliver;
        // The bus sender whose message shows an activity now; none: none does.
        std::function<std::optional<std::string>(const TessaroExtensionActivityKey&)> busPoster;
        TessaroExtensionLog log;
    };

    explicit TessaroExtensionActivityReceiver(Services services, QObject* parent = nullptr);

    // Listens to the activity channel on `bus`, which outlives it, and on
    // each connection it makes later; false when there is no bus now.
    bool observe(Platform::SessionBus& bus);

    // A payload from the bus client `sender` (its unique name).
    void handleBusPayload(const std::string& sender, std::string_view text);
    // A payload over the host channel of the scene process launched for `hostedBundle`.
    void handleHostedPayload(const std::string& hostedBundle, std::string_view text);
    // An in-process payload text: trusted.
    void handleTrustedPayload(std::string_view text);

    // What a sender's message for `bundleIdentifier` meets.
    // `onlyTakesAway`: the message closes an activity and shows nothing.
    // `postedIt`: the activity it takes away was shown by that sender.
    TessaroActivitySenderVerdict busSenderVerdict(const std::string& bundleIdentifier, const std::string& sender,
                                                  bool onlyTakesAway = false, bool postedIt = false);
    TessaroActivitySenderVerdict hostedSenderVerdict(const std::string& bundleIdentifier,
                                                     const std::string& hostedBundle) const;

private slots:
    // The session bus's delivery of one signal.
    void handleBusSignal(const QString& text);

private:
    void listen(Platform::SessionBus& bus);
    // Parses `text` and hands it on when `verdict` of its bundle accepts it.
    void handleCheckedPayload(std::string_view text, const std::string& from, const std::optional<std::string>& busSender,
                              const std::function<TessaroActivitySenderVerdict(const TessaroExtensionActivityMessage&)>& verdict);

    Services m_services;
    TessaroExtensionActivitySenders m_senders;
    std::set<std::string> m_refusedSenders; // sender and bundle, logged once each (bounded)
};
