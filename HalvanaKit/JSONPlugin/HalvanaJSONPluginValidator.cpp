/*
 * Turns the bytes of one plug-in message into a command, stopping at the first broken rule.
 * decodeCommand checks the size, parses, and requires an object at the root; validateCommand then
 * checks the top-level keys, the schema version and the type, and passes the object to the rules
 * for that type. These write into one command owned by decodeCommand and report a broken rule by
 * throwing Failure, which decodeCommand turns into the failed result, so a half-filled command is
 * not handed out. The order of the checks decides which error a message with several faults gets.
 */
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidator.h"

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidatorRules.h"
#include "HalvanaKit/JSONPlugin/JSONPluginReader.h"
#include "HalvanaKit/JSONPlugin/JSONPluginText.h"

#include <string>

namespace HalvanaJSONPluginValidator {
namespace {

using namespace Rules;

// ----- commands -----

void validateCompactSurface(const json* value, std::string_view key, const Path& path,
                            std::optional<HalvanaJSONPluginCompactSurface>& out)
{
    // An absent surface leaves out empty. A JSON null is present but not an object, so it is
    // refused below.
    if (!value)
        return;
    if (!value->is_object())
        invalid(key, path);
    rejectUnknownKeys(*value, keys("leftSlot", "rightSlot"), path);
    // Emplaced before the slots are read so that they are written in place; if one of them throws,
    // the whole command is dropped.
    auto& surface = out.emplace();
    validateComponent(member(*value, "leftSlot"), path.member("leftSlot"), kCompactSlot, surface.leftSlot);
    validateComponent(member(*value, "rightSlot"), path.member("rightSlot"), kCompactSlot, surface.rightSlot);
}

// Differs from the compact surface in its extra center slot and in the mode, which allows the
// plain shape in all three slots.
void validateSneakPeekSurface(const json* value, std::string_view key, const Path& path,
                              std::optional<HalvanaJSONPluginSneakPeekSurface>& out)
{
    if (!value)
        return;
    if (!value->is_object())
        invalid(key, path);
    rejectUnknownKeys(*value, keys("leftSlot", "center", "rightSlot"), path);
    auto& surface = out.emplace();
    validateComponent(member(*value, "leftSlot"), path.member("leftSlot"), kSneakPeekSlot, surface.leftSlot);
    validateComponent(member(*value, "center"), path.member("center"), kSneakPeekSlot, surface.center);
    validateComponent(member(*value, "rightSlot"), path.member("rightSlot"), kSneakPeekSlot, surface.rightSlot);
}

void validateSurfaces(const json* value, const Path& path, std::optional<HalvanaJSONPluginSurfaces>& out)
{
    if (!value)
        return;
    if (!value->is_object())
        invalid("surfaces", path);
    rejectUnknownKeys(*value, keys("compactLiveActivity", "sneakPeek", "extraLiveActivity"), path);
    auto& surfaces = out.emplace();
    // The compact and the extra live activity go through the same function, so a rule changed
    // there changes for both.
    validateCompactSurface(member(*value, "compactLiveActivity"), "compactLiveActivity", path.member("compactLiveActivity"),
                           surfaces.compactLiveActivity);
    validateSneakPeekSurface(member(*value, "sneakPeek"), "sneakPeek", path.member("sneakPeek"), surfaces.sneakPeek);
    validateCompactSurface(member(*value, "extraLiveActivity"), "extraLiveActivity", path.member("extraLiveActivity"),
                           surfaces.extraLiveActivity);
}

void validateActivityCommand(const json& object, HalvanaJSONPluginCommandType type, const Path& path, HalvanaJSONPluginCommand& command)
{
    using T = HalvanaJSONPluginCommandType;
    // These keys pass the top-level check because other commands use them, so they are refused
    // here. If several are present, the order of this list decides which one is reported.
    for (std::string_view foreign : {"permission", "lake", "components", "asset"}) {
        if (object.contains(foreign))
            unknown(foreign, path);
    }
    command.type = type;
    // Create and update must name their activity; a dismiss may leave the ID out, and activityID
    // then stays empty.
    command.activityID =
        textField(member(object, "activityID"), "activityID", path, 128, type == T::create || type == T::update, CharacterSet::identifier);
    command.requestID = requestIDField(object, path);
    command.title = textField(member(object, "title"), "title", path, 80, false, CharacterSet::any);
    command.priority = enumField<HalvanaJSONPluginActivityPriority>(member(object, "priority"), "priority", path, 16);
    command.size = enumField<HalvanaJSONPluginActivitySize>(member(object, "size"), "size", path, 16);
    validateSurfaces(member(object, "surfaces"), path.member("surfaces"), command.surfaces);
    command.presentSneakPeek = numberField(member(object, "presentSneakPeek"), "presentSneakPeek", path);
    // A dismiss may not carry this field at all: even a value within the range is invalid there.
    // For create and update the value must lie within the protocol's range.
    if (command.presentSneakPeek
        && (type == T::dismiss || !Protocol::presentSneakPeekDurationRange.contains(*command.presentSneakPeek)))
        invalid("presentSneakPeek", path);
    // Tested last, so a fault inside surfaces is reported before a missing compact surface. The
    // path names surfaces even when the message has no surfaces at all. An update may leave the
    // compact surface out.
    if (type == T::create && (!command.surfaces || !command.surfaces->compactLiveActivity))
        missing("compactLiveActivity", path.member("surfaces"));
}

void validatePermissionCommand(const json& object, HalvanaJSONPluginCommandType type, const Path& path, HalvanaJSONPluginCommand& command)
{
    rejectUnknownKeys(object, keys("schemaVersion", "requestID", "type", "permission"), path);
    command.type = type;
    command.requestID = requestIDField(object, path);
    // The type already says which permission is meant, so naming one is refused although the key
    // check above lets it through. Filling it in here means the command carries a permission for
    // all three types.
    if (type == HalvanaJSONPluginCommandType::getLocation) {
        if (object.contains("permission"))
            unknown("permission", path);
        command.permission = HalvanaJSONPluginPermission::location;
    } else {
        command.permission = enumField<HalvanaJSONPluginPermission>(member(object, "permission"), "permission", path, 32);
        // enumField throws for a wrong value and comes back empty only for an absent field, so
        // this really is the missing case.
        if (!command.permission)
            missing("permission", path);
    }
}

void validateLakePatchCommand(const json& object, const Path& path, HalvanaJSONPluginCommand& command)
{
    rejectUnknownKeys(object, keys("schemaVersion", "requestID", "type", "components"), path);
    command.type = HalvanaJSONPluginCommandType::lakePatch;
    command.requestID = requestIDField(object, path);
    const json* list = member(object, "components");
    // An absent list, a wrong type, an empty list and one that is too long all give the same
    // invalid error, so a patch without components is not reported as missing them.
    if (!list || !list->is_array() || list->empty() || list->size() > static_cast<std::size_t>(Protocol::maxLakeComponents))
        invalid("components", path);
    const Path listPath = path.member("components");
    // Makes one default component per list entry; the loop fills them in place, so components[i]
    // belongs to entry i.
    auto& components = command.components.emplace(list->size());
    // Passed by reference to each call, so what the elements add up carries over from one entry to
    // the next instead of restarting.
    std::int64_t count = 0;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Path elementPath = listPath.element(i);
        validateLakeElement((*list)[i], elementPath, 0, count, components[i]);
        // A patch entry must name the component it is for. Faults within the element are reported
        // before a missing ID.
        if (!components[i].id)
            missing("id", elementPath);
    }
}

void validateAssetCommand(const json& object, const Path& path, HalvanaJSONPluginCommand& command)
{
    rejectUnknownKeys(object, keys("schemaVersion", "requestID", "type", "asset"), path);
    command.type = HalvanaJSONPluginCommandType::asset;
    command.requestID = requestIDField(object, path);
    const json* assetValue = member(object, "asset");
    if (!assetValue || !assetValue->is_object())
        missing("asset", path);
    const Path assetPath = path.member("asset");
    rejectUnknownKeys(*assetValue, keys("id", "mimeType", "base64Data"), assetPath);
    HalvanaJSONPluginAsset asset;
    // The three results can be dereferenced unchecked because the fields are required: the field
    // functions then return a value or throw.
    asset.id = *textField(member(*assetValue, "id"), "id", assetPath, 128, true, CharacterSet::identifier);
    asset.mimeType = *textField(member(*assetValue, "mimeType"), "mimeType", assetPath, 24, true, CharacterSet::any);
    // Needs mimeType read first, since the data is accepted only with an allowed type. A type such
    // as "image/gif" passes the text rules above and is then reported as an invalid base64Data.
    asset.base64Data = *imageDataField(member(*assetValue, "base64Data"), "base64Data", assetPath, asset.mimeType,
                                       static_cast<std::size_t>(Protocol::maxAssetImageBytes), true);
    command.asset = std::move(asset);
}

void validateCommand(const json& object, const Path& path, HalvanaJSONPluginCommand& command)
{
    // Holds the keys of the command types taken together, so a key that none of them uses fails
    // before the version is looked at. The rules for the type narrow the list afterwards.
    rejectUnknownKeys(object,
                      keys("schemaVersion", "requestID", "type", "activityID", "title", "priority", "size", "surfaces", "presentSneakPeek",
                           "permission", "lake", "components", "asset"),
                      path);
    const json* version = member(object, "schemaVersion");
    if (!version)
        missing("schemaVersion", path);
    if (!version->is_number())
        invalid("schemaVersion", path);
    // A fraction is dropped before the comparison, so 1.9 counts as version 1.
    const std::int64_t schemaVersion = truncatedInteger(*version);
    if (schemaVersion != Protocol::schemaVersion)
        fail(Error::unsupportedSchemaVersion(schemaVersion));
    // Read after the version, so a message of another version is reported as that and not as an
    // unknown command.
    const auto typeText = textField(member(object, "type"), "type", path, 32, true, CharacterSet::identifier);
    const auto type = fromRawValue<HalvanaJSONPluginCommandType>(*typeText);
    // A type with foreign characters or more than 32 characters has already failed as an invalid
    // field; a well-formed but unknown one ends here with its text.
    if (!type)
        fail(Error::unsupportedCommand(*typeText));
    using T = HalvanaJSONPluginCommandType;
    switch (*type) {
    case T::create:
    case T::update:
    case T::dismiss:
        validateActivityCommand(object, *type, path, command);
        break;
    case T::requestPermission:
    case T::permissionStatus:
    case T::getLocation:
        validatePermissionCommand(object, *type, path, command);
        break;
    case T::lake:
        validateLakeCommand(object, Protocol::schemaVersion, path, command);
        break;
    case T::lakePatch:
        validateLakePatchCommand(object, path, command);
        break;
    case T::asset:
        validateAssetCommand(object, path, command);
        break;
    case T::closeLake:
        // Closing carries no payload, so any key beyond the three common ones is unknown.
        rejectUnknownKeys(object, keys("schemaVersion", "requestID", "type"), path);
        command.type = T::closeLake;
        command.requestID = requestIDField(object, path);
        break;
    }
    // Set once for all types; the check above has shown that the message's version equals this
    // one.
    command.schemaVersion = Protocol::schemaVersion;
}

} // namespace

DecodeResult decodeCommand(std::string_view bytes)
{
    // Measured on the raw bytes before parsing, so an oversized message costs no parse.
    if (bytes.size() > static_cast<std::size_t>(Protocol::maxMessageBytes))
        return DecodeResult::failure(Error::messageTooLarge(static_cast<std::int64_t>(bytes.size())));
    json parsed;
    // A bare value such as 42 is well-formed JSON but is reported as invalid JSON; an array gets
    // the expectedObject error below.
    if (!HalvanaJSONPluginReader::parse(bytes, parsed) || !(parsed.is_object() || parsed.is_array()))
        return DecodeResult::failure(Error::invalidJSON());
    if (!parsed.is_object())
        return DecodeResult::failure(Error::expectedObject());
    try {
        HalvanaJSONPluginCommand command;
        validateCommand(parsed, kRoot, command);
        // Moved out only after the last rule has passed; a Failure skips this line.
        return DecodeResult(std::move(command));
    } catch (Failure& failure) {
        return DecodeResult::failure(std::move(failure.error));
    }
}

// Views the same bytes as characters without copying them. An empty span becomes an empty text,
// which fails as invalid JSON.
DecodeResult decodeCommand(std::span<const std::uint8_t> bytes)
{
    return decodeCommand(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<HalvanaJSONPluginDate> iso8601Date(std::string_view text)
{
    const auto seconds = HalvanaJSONPluginText::readInternetDateTime(text);
    if (!seconds)
        return std::nullopt;
    // Takes the value as seconds since the system clock's epoch; the double representation keeps
    // fractions such as .250.
    return HalvanaJSONPluginDate(std::chrono::duration<double>(*seconds));
}

// The flag tells containsControl whether to pass over tab, line feed and carriage return.
bool containsControlCharacters(std::string_view text) { return HalvanaJSONPluginText::containsControl(text, false); }

bool containsDisallowedControlCharacters(std::string_view text) { return HalvanaJSONPluginText::containsControl(text, true); }

} // namespace HalvanaJSONPluginValidator
