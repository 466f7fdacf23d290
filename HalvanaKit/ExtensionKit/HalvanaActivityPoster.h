#pragma once

#include "HalvanaKit/Extensions/HalvanaActivityChannel.h"

#include <functional>
#include <optional>
#include <string>

class QDBusConnection;

// The sending side of the activity channel: each call sends one session-bus
// signal carrying the payload text, fire and forget. Callable from any thread.
namespace HalvanaActivityPoster {

// Sends a payload text as it is; false when it is longer than the channel
// carries or the session bus is out of reach.
bool postPayloadText(const std::string& text);
// Sends a payload text on `connection`, whatever the host sender.
bool postPayloadText(const std::string& text, const QDBusConnection& connection);

// A hosted extension has no session bus in its sandbox: its scene server
// sets this, and every post then goes over the host channel instead. An
// empty function goes back to the bus.
void setHostSender(std::function<bool(const std::string&)> sender);

void setActivityActive(bool isActive, const std::string& extensionBundleIdentifier,
                       const std::optional<std::string>& activityIdentifier = std::nullopt,
                       const std::optional<std::string>& title = std::nullopt,
                       LiveActivityPriority priority = LiveActivityPriority::normal, bool supportsSneakPeek = true,
                       LiveActivitySize size = LiveActivitySize::normal,
                       const std::optional<HalvanaActivityBytes>& encodedState = std::nullopt);
void updateActivityState(const std::string& extensionBundleIdentifier, const std::optional<std::string>& activityIdentifier,
                         const HalvanaActivityBytes& encodedState, bool isReplay,
                         std::optional<bool> isLiquidGlass = std::nullopt);
void closeActivity(const std::string& extensionBundleIdentifier,
                   const std::optional<std::string>& activityIdentifier = std::nullopt);
void showSneakPeek(const std::string& extensionBundleIdentifier,
                   const std::optional<std::string>& activityIdentifier = std::nullopt);
void closeSneakPeek(const std::string& extensionBundleIdentifier,
                    const std::optional<std::string>& activityIdentifier = std::nullopt);

// The bundle identifier of the bundle holding this process's executable:
// HALVANA_EXTENSION_BUNDLE_IDENTIFIER as the host passes it, else the
// "CFBundleIdentifier" of the Info.plist beside the executable's folder;
// the empty text when there is none.
std::string mainBundleIdentifier();

} // namespace HalvanaActivityPoster
