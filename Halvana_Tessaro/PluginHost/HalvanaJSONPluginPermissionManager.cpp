/*
 * Answers two separate questions about plug-in permissions: what the desktop grants, asked of the
 * privacy backend on each call, and what was decided for a given plug-in, kept as yes or no in a
 * JSON file. The decisions are read from disk at the first lookup or change and then served from
 * memory, and each recorded change rewrites the whole file. Neither source affects the other, and
 * a permission command from a client consults neither: it is answered with a refusal through the
 * outbox.
 */
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginPermissionManager.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginLog.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Files/BoundedFileRead.h"
#include "Platform/Paths/Paths.h"
#include "Platform/Privacy/PrivacyBackend.h"

#include <QFile>
#include <QSaveFile>

#include <nlohmann/json.hpp>

using Platform::Privacy::Access;
using Platform::Privacy::Resource;

namespace {

Resource resourceOf(HalvanaJSONPluginPermission permission)
{
    switch (permission) {
    case HalvanaJSONPluginPermission::microphone: return Resource::microphone;
    case HalvanaJSONPluginPermission::camera: return Resource::camera;
    case HalvanaJSONPluginPermission::calendar: return Resource::calendar;
    case HalvanaJSONPluginPermission::reminders: return Resource::reminders;
    case HalvanaJSONPluginPermission::contacts: return Resource::contacts;
    case HalvanaJSONPluginPermission::bluetooth: return Resource::bluetooth;
    case HalvanaJSONPluginPermission::location: return Resource::location;
    case HalvanaJSONPluginPermission::accessibility: return Resource::accessibility;
    }
    // Reached only by a value outside the cases above; the switch has no default, so a compiler
    // can warn when a new permission lacks a case.
    return Resource::accessibility;
}

// The part of the settings link after the question mark. The spelling does not always follow the
// permission's name: calendar gives Privacy_Calendars and location gives Privacy_LocationServices.
const char* paneName(HalvanaJSONPluginPermission permission)
{
    switch (permission) {
    case HalvanaJSONPluginPermission::microphone: return "Privacy_Microphone";
    case HalvanaJSONPluginPermission::camera: return "Privacy_Camera";
    case HalvanaJSONPluginPermission::calendar: return "Privacy_Calendars";
    case HalvanaJSONPluginPermission::reminders: return "Privacy_Reminders";
    case HalvanaJSONPluginPermission::contacts: return "Privacy_Contacts";
    case HalvanaJSONPluginPermission::bluetooth: return "Privacy_Bluetooth";
    case HalvanaJSONPluginPermission::location: return "Privacy_LocationServices";
    case HalvanaJSONPluginPermission::accessibility: return "Privacy_Accessibility";
    }
    return "";
}

// All or nothing: one entry of the wrong type rejects the whole text. With
// {"a":{"camera":true},"b":{"camera":1}} the number under b also loses the decision for a. An
// empty object is valid and gives an empty map.
std::optional<HalvanaJSONPluginPermissionDecisions> decodeDecisions(const std::string& bytes)
{
    // The false turns exceptions off, so malformed text comes back as a discarded value and is
    // caught by the check below.
    nlohmann::json parsed = nlohmann::json::parse(bytes, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    HalvanaJSONPluginPermissionDecisions decisions;
    for (const auto& [plugin, inner] : parsed.items()) {
        if (!inner.is_object())
            return std::nullopt;
        auto& entry = decisions[plugin];
        for (const auto& [permission, allowed] : inner.items()) {
            if (!allowed.is_boolean())
                return std::nullopt;
            entry[permission] = allowed.get<bool>();
        }
    }
    return decisions;
}

} // namespace

std::filesystem::path HalvanaJSONPluginPermissionManager::defaultDecisionsFile()
{
    return Platform::Paths::applicationSupportDirectory() / "Halvana Tessaro" / "Plugins" / "JSON" / ".permissions"
        / "decisions.json";
}

// Reads nothing yet; the file is first opened by loadDecisions. The backend's address is kept, so
// the backend must outlive this object.
HalvanaJSONPluginPermissionManager::HalvanaJSONPluginPermissionManager(HalvanaJSONPluginOutbox& outbox,
                                                                       Platform::Privacy::Backend& backend,
                                                                       Platform::Scheduler& mainThread,
                                                                       std::optional<std::filesystem::path> decisionsFile,
                                                                       QObject* parent)
    : QObject(parent), m_outbox(outbox), m_mainThread(mainThread), m_decisionsFile(decisionsFile ? *decisionsFile : defaultDecisionsFile()),
      m_backend(&backend)
{
}

HalvanaJSONPluginPermissionStatus HalvanaJSONPluginPermissionManager::status(HalvanaJSONPluginPermission permission) const
{
    switch (m_backend->access(resourceOf(permission))) {
    case Access::granted: return HalvanaJSONPluginPermissionStatus::granted;
    case Access::notDetermined:
        return HalvanaJSONPluginPermissionStatus::notDetermined;
    case Access::denied: break;
    }
    // Accessibility is granted or not yet determined, never denied.
    return permission == HalvanaJSONPluginPermission::accessibility ? HalvanaJSONPluginPermissionStatus::notDetermined
                                                                     : HalvanaJSONPluginPermissionStatus::denied;
}

// The status is taken now and copied into the posted task, so the completion gets the answer as of
// the call, even if access changes before it runs. The task does not capture this object.
void HalvanaJSONPluginPermissionManager::request(HalvanaJSONPluginPermission permission,
                                                 std::function<void(HalvanaJSONPluginPermissionStatus)> completion)
{
    // The desktop never prompts: the answer is what can be used now.
    const auto current = status(permission);
    // Calling an empty std::function would throw, so without a completion nothing is posted.
    if (completion)
        m_mainThread.post([completion = std::move(completion), current] { completion(current); });
}

std::string HalvanaJSONPluginPermissionManager::privacySettingsLink(HalvanaJSONPluginPermission permission)
{
    return std::string("x-apple.systempreferences:com.apple.preference.security?") + paneName(permission);
}

void HalvanaJSONPluginPermissionManager::openPrivacySettings(HalvanaJSONPluginPermission permission)
{
    const std::string link = privacySettingsLink(permission);
    // The caller is not told of a failure; it only reaches the log.
    if (!m_backend->openSettings(resourceOf(permission), link))
        HalvanaJSONPluginLog::log("[HalvanaJSONPlugin] no desktop settings known for " + link);
}

const HalvanaJSONPluginPermissionDecisions& HalvanaJSONPluginPermissionManager::loadDecisions()
{
    if (m_decisions)
        return *m_decisions;
    // Only a regular file, never through a link, never waiting on a FIFO, bounded.
    std::optional<HalvanaJSONPluginPermissionDecisions> decoded;
    if (const auto text = Platform::Files::readRegularFile(m_decisionsFile.string(), 1024 * 1024))
        decoded = decodeDecisions(text.value());
    // A file that can't be read or decoded counts as no decisions. That empty map is kept too, so
    // the file is not tried again by later calls.
    m_decisions = decoded ? std::move(*decoded) : HalvanaJSONPluginPermissionDecisions{};
    return *m_decisions;
}

// Empty means nothing was decided, which differs from a stored false; callers must test for a
// value before reading it.
std::optional<bool> HalvanaJSONPluginPermissionManager::storedDecision(HalvanaJSONPluginPermission permission,
                                                                       const std::string& pluginIdentifier)
{
    const auto& decisions = loadDecisions();
    auto plugin = decisions.find(pluginIdentifier);
    if (plugin == decisions.end())
        return std::nullopt;
    // The same text recordDecision uses as its key and the file holds; if rawValue changed,
    // decisions already saved would no longer be found.
    auto it = plugin->second.find(std::string(rawValue(permission)));
    if (it == plugin->second.end())
        return std::nullopt;
    return it->second;
}

void HalvanaJSONPluginPermissionManager::recordDecision(bool allowed, HalvanaJSONPluginPermission permission,
                                                        const std::string& pluginIdentifier)
{
    // A copy, since loadDecisions gives out a const reference. An earlier decision for the same
    // plug-in and permission is overwritten, the others are carried along.
    HalvanaJSONPluginPermissionDecisions decisions = loadDecisions();
    decisions[pluginIdentifier][std::string(rawValue(permission))] = allowed;
    saveDecisions(decisions);
}

void HalvanaJSONPluginPermissionManager::saveDecisions(const HalvanaJSONPluginPermissionDecisions& decisions)
{
    // Memory comes first, so the decision holds for this object's life even when a step below
    // fails and the file keeps its older content.
    m_decisions = decisions;
    auto fail = [](const std::string& text) {
        HalvanaJSONPluginLog::console("[HalvanaJSONPlugin] failed to save permission decisions: " + text);
    };
    std::error_code error;
    // The error code is checked rather than the result, which is also false when the directory
    // already exists.
    std::filesystem::create_directories(m_decisionsFile.parent_path(), error);
    if (error) {
        fail(error.message());
        return;
    }
    // Started as an object because a default json value is null: with no decisions that would be
    // written as null, which decodeDecisions refuses. The inner entries start the same way.
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [plugin, inner] : decisions) {
        nlohmann::json entry = nlohmann::json::object();
        for (const auto& [permission, allowed] : inner)
            entry[permission] = allowed;
        object[plugin] = entry;
    }
    std::string bytes;
    // dump throws on strings that are not valid UTF-8, which a plug-in identifier could be.
    try {
        bytes = object.dump();
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }
    // Writes to a temporary file that replaces the old one only on commit, so an interrupted save
    // leaves the previous decisions intact.
    QSaveFile file(QString::fromStdString(m_decisionsFile.string()));
    if (!file.open(QIODevice::WriteOnly)) {
        fail(file.errorString().toStdString());
        return;
    }
    // The result needs no check here: QSaveFile remembers a write error and commit then returns
    // false.
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    if (!file.commit())
        fail(file.errorString().toStdString());
}

// The refusal is the same for whichever permission is named. Request ID and permission are copied
// back so the client can match the reply to its command.
void HalvanaJSONPluginPermissionManager::handlePermissionCommand(const HalvanaJSONPluginCommand& command,
                                                                 const HalvanaJSONPluginClientContext& client)
{
    HalvanaJSONPluginResponse response;
    response.schemaVersion = HalvanaJSONPluginProtocol::schemaVersion;
    response.type = HalvanaJSONPluginOutboundType::response;
    response.requestID = command.requestID;
    response.ok = false;
    response.error = std::string(refusalText);
    response.permission = command.permission;
    m_outbox.post(response, client.id);
}
