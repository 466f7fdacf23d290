/*
 * Holds the settings of one live activity and gives them value behaviour: equality, hashing and a
 * JSON form that can be read back. Custom panel measures are stored as optionals, and the defaults
 * are worked out only when asked for, so "not set" survives copying and coding. Decoding checks
 * the fields one after another and calls the constructor only when all have succeeded. A new field
 * has to be added to the constructor, operator==, toJSON, fromJSON and the hash together, or these
 * stop agreeing.
 */
#include "HalvanaKit/LiveActivity/HalvanaActivity.h"

using nlohmann::json;
using namespace Halvana;

// Stores the values as given, without clamping or checking them. An empty panelSize or panelRadius
// means that the default applies.
HalvanaLiveActivityConfiguration::HalvanaLiveActivityConfiguration(
    std::string id, LiveActivityPriority priority, LiveActivitySize size, LiveActivityColor liquidGlassTextColor,
    bool supportsSneakPeek, std::optional<Size> panelSize, std::optional<double> panelRadius,
    double leftSymbolExtraLeadingPadding, double rightAccessoryExtraTrailingPadding)
    : m_id(std::move(id))
    , m_priority(priority)
    , m_size(size)
    , m_liquidGlassTextColor(liquidGlassTextColor)
    , m_supportsSneakPeek(supportsSneakPeek)
    , m_customPanelSize(panelSize)
    , m_customPanelRadius(panelRadius)
    , m_leftSymbolExtraLeadingPadding(leftSymbolExtraLeadingPadding)
    , m_rightAccessoryExtraTrailingPadding(rightAccessoryExtraTrailingPadding)
{
}

// The size to use: the custom one if set, otherwise the default of the size class, looked up on
// each call.
Size HalvanaLiveActivityConfiguration::panelSize() const
{
    return m_customPanelSize ? *m_customPanelSize : m_size.defaultTotalSize();
}

// Unlike the default size, the default radius is the same for every size class, so it is asked of
// the type and not of m_size.
double HalvanaLiveActivityConfiguration::panelRadius() const
{
    return m_customPanelRadius ? *m_customPanelRadius : LiveActivitySize::panelRadius();
}

// Compares what is stored, not what results from it: a custom panel size that happens to equal the
// default still differs from no custom size, though panelSize() returns the same for both.
bool HalvanaLiveActivityConfiguration::operator==(const HalvanaLiveActivityConfiguration& other) const
{
    return m_id == other.m_id && m_priority == other.m_priority && m_size == other.m_size
        && m_liquidGlassTextColor == other.m_liquidGlassTextColor && m_supportsSneakPeek == other.m_supportsSneakPeek
        && m_customPanelSize == other.m_customPanelSize && m_customPanelRadius == other.m_customPanelRadius
        && m_leftSymbolExtraLeadingPadding == other.m_leftSymbolExtraLeadingPadding
        && m_rightAccessoryExtraTrailingPadding == other.m_rightAccessoryExtraTrailingPadding;
}

json HalvanaLiveActivityConfiguration::toJSON() const
{
    // Optional fields are left out when absent.
    json object;
    object["id"] = m_id;
    object["priority"] = m_priority.rawValue();
    object["size"] = std::string(m_size.rawValue());
    object["liquidGlassTextColor"] = m_liquidGlassTextColor.toJSON();
    object["supportsSneakPeek"] = m_supportsSneakPeek;
    // Writing the default here instead would turn it into a custom size when the JSON is read
    // back.
    if (m_customPanelSize)
        object["customPanelSize"] = Coding::encodeSize(*m_customPanelSize);
    if (m_customPanelRadius)
        object["customPanelRadius"] = *m_customPanelRadius;
    object["leftSymbolExtraLeadingPadding"] = m_leftSymbolExtraLeadingPadding;
    object["rightAccessoryExtraTrailingPadding"] = m_rightAccessoryExtraTrailingPadding;
    return object;
}

// Stops at the first field that fails, so the order of the checks decides which error is reported
// when several fields are wrong. Keys not asked for are ignored.
Decoded<HalvanaLiveActivityConfiguration> HalvanaLiveActivityConfiguration::fromJSON(const json& value,
                                                                                     const CodingPath& path)
{
    using Result = Decoded<HalvanaLiveActivityConfiguration>;
    // Must come first, so that a value that isn't an object gives a type mismatch and not a
    // complaint about a missing "id".
    auto container = Coding::object(value, path);
    if (!container)
        return Result::failure(container.error());

    auto id = Coding::text(value, "id", path);
    if (!id)
        return Result::failure(id.error());
    // Fields with a type of their own take two steps: member rules out missing and null, then the
    // type's fromJSON decodes the value under the extended path, so that its errors name the
    // field.
    auto priorityValue = Coding::member(value, "priority", path);
    if (!priorityValue)
        return Result::failure(priorityValue.error());
    auto priority = LiveActivityPriority::fromJSON(*priorityValue.value(), Coding::appending(path, "priority"));
    if (!priority)
        return Result::failure(priority.error());
    auto sizeValue = Coding::member(value, "size", path);
    if (!sizeValue)
        return Result::failure(sizeValue.error());
    auto size = LiveActivitySize::fromJSON(*sizeValue.value(), Coding::appending(path, "size"));
    if (!size)
        return Result::failure(size.error());
    auto colorValue = Coding::member(value, "liquidGlassTextColor", path);
    if (!colorValue)
        return Result::failure(colorValue.error());
    auto color = LiveActivityColor::fromJSON(*colorValue.value(), Coding::appending(path, "liquidGlassTextColor"));
    if (!color)
        return Result::failure(color.error());
    auto supportsSneakPeek = Coding::boolean(value, "supportsSneakPeek", path);
    if (!supportsSneakPeek)
        return Result::failure(supportsSneakPeek.error());

    std::optional<Size> customPanelSize;
    // Absent and null both leave the size unset, but a value that is present and malformed fails
    // the whole decoding.
    if (auto found = value.find("customPanelSize"); found != value.end() && !found->is_null()) {
        auto decoded = Coding::decodeSize(*found, Coding::appending(path, "customPanelSize"));
        if (!decoded)
            return Result::failure(decoded.error());
        customPanelSize = decoded.value();
    }
    auto customPanelRadius = Coding::optionalNumber(value, "customPanelRadius", path);
    // Tests whether decoding failed, not whether a radius was given; an absent radius passes as an
    // empty optional.
    if (!customPanelRadius)
        return Result::failure(customPanelRadius.error());
    auto leading = Coding::number(value, "leftSymbolExtraLeadingPadding", path);
    if (!leading)
        return Result::failure(leading.error());
    auto trailing = Coding::number(value, "rightAccessoryExtraTrailingPadding", path);
    if (!trailing)
        return Result::failure(trailing.error());

    return HalvanaLiveActivityConfiguration(id.value(), priority.value(), size.value(), color.value(),
                                            supportsSneakPeek.value(), customPanelSize, customPanelRadius.value(),
                                            leading.value(), trailing.value());
}

// The hook that nlohmann::json finds by argument-dependent lookup, so a configuration can be
// assigned straight to a json value.
void to_json(json& json, const HalvanaLiveActivityConfiguration& configuration) { json = configuration.toJSON(); }

// Has to agree with operator==: equal configurations must hash alike. Doubles therefore go through
// hashDouble, since 0.0 and -0.0 compare equal but differ in their bits.
std::size_t std::hash<HalvanaLiveActivityConfiguration>::operator()(
    const HalvanaLiveActivityConfiguration& configuration) const noexcept
{
    std::size_t seed = std::hash<std::string>()(configuration.id());
    hashCombine(seed, std::hash<int>()(configuration.priority().rawValue()));
    hashCombine(seed, std::hash<std::string_view>()(configuration.size().rawValue()));
    hashCombine(seed, std::hash<LiveActivityColor>()(configuration.liquidGlassTextColor()));
    hashCombine(seed, configuration.supportsSneakPeek() ? 1 : 0);
    // The flag goes in before the optional's value, so that no custom size and a custom size of 0
    // by 0 feed different input to the hash. The radius is treated the same way.
    hashCombine(seed, configuration.customPanelSize() ? 1 : 0);
    if (const auto& size = configuration.customPanelSize()) {
        hashCombine(seed, hashDouble(size->width));
        hashCombine(seed, hashDouble(size->height));
    }
    hashCombine(seed, configuration.customPanelRadius() ? 1 : 0);
    if (const auto& radius = configuration.customPanelRadius())
        hashCombine(seed, hashDouble(*radius));
    hashCombine(seed, hashDouble(configuration.leftSymbolExtraLeadingPadding()));
    hashCombine(seed, hashDouble(configuration.rightAccessoryExtraTrailingPadding()));
    return seed;
}
