#pragma once

// The two edges of the loop between the broker and the plug-in manager.

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginClientIdentity.h"
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginImports.h"

#include <QUuid>

#include <cstddef>
#include <optional>
#include <variant>

using HalvanaJSONPluginOutboundMessage =
    std::variant<HalvanaJSONPluginResponse, HalvanaJSONPluginActionCallback, HalvanaJSONPluginLakeEvent>;

struct QUuidHash {
    std::size_t operator()(const QUuid& id) const noexcept;
};

// What the broker hands on: main thread, in the order of the frames.
class HalvanaJSONPluginInbox {
public:
    virtual ~HalvanaJSONPluginInbox() = default;
    virtual void clientDidConnect(const HalvanaJSONPluginClientContext& client) = 0;
    virtual void clientDidDisconnect(const HalvanaJSONPluginClientContext& client) = 0;
    virtual void handleCommand(const HalvanaJSONPluginCommand& command, const HalvanaJSONPluginClientContext& client) = 0;
    // The broker's thread: the reply to a command when it can be given at
    // once, without the main thread; its change then comes to applyAnswered.
    virtual std::optional<HalvanaJSONPluginResponse> answerEarly(const HalvanaJSONPluginCommand&,
                                                                 const HalvanaJSONPluginClientContext&)
    {
        return std::nullopt;
    }
    // A command answered early, in the order of the frames: its change is made now.
    virtual void applyAnswered(const HalvanaJSONPluginCommand&, const HalvanaJSONPluginClientContext&) {}
};

// What goes back to the clients: any thread.
class HalvanaJSONPluginOutbox {
public:
    virtual ~HalvanaJSONPluginOutbox() = default;
    virtual void post(HalvanaJSONPluginOutboundMessage message, const QUuid& clientID) = 0;
    // Closes one connection without telling the inbox.
    virtual void disconnect(const QUuid& clientID) = 0;
};
