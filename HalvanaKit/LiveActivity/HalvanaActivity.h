/*
 * Defines what a live activity has to report about itself and one concrete, editable description
 * of it. Callers can work through the abstract base: four properties must be supplied, while sneak
 * peek support, panel size and corner radius have defaults that a subclass may override. The
 * configuration class stores a value for each property and keeps the two panel overrides optional,
 * so an unset one falls back when it is read. The rest is a compile-time contract for the state
 * that travels with an activity, met here by a ready-made empty state.
 */
#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include "HalvanaKit/LiveActivity/Coding.h"
#include "HalvanaKit/LiveActivity/GeometryTypes.h"
#include "HalvanaKit/LiveActivity/LiveActivityColor.h"
#include "HalvanaKit/LiveActivity/LiveActivityPriority.h"
#include "HalvanaKit/LiveActivity/LiveActivitySize.h"

#include <concepts>
#include <functional>
#include <optional>
#include <string>

// Anything that can be shown as a live activity.
class HALVANAKIT_EXPORT HalvanaActivity {
public:
    virtual ~HalvanaActivity() = default;

    virtual std::string id() const = 0;
    virtual LiveActivityPriority priority() const = 0;
    virtual LiveActivitySize size() const = 0;
    virtual LiveActivityColor liquidGlassTextColor() const = 0;
    virtual bool supportsSneakPeek() const { return true; }
    // The compact panel's total size: by default the size class's default.
    virtual Halvana::Size panelSize() const { return size().defaultTotalSize(); }
    // The compact panel's corner radius: by default the main screen's panel radius.
    virtual double panelRadius() const { return LiveActivitySize::panelRadius(); }

protected:
    // Construction and copying are protected so that outside code can't copy an activity through a
    // base reference and slice off its derived part; derived classes still copy normally.
    HalvanaActivity() = default;
    HalvanaActivity(const HalvanaActivity&) = default;
    HalvanaActivity& operator=(const HalvanaActivity&) = default;
};

// The ready-made activity description that extension authors fill in.
class HALVANAKIT_EXPORT HalvanaLiveActivityConfiguration final : public HalvanaActivity {
public:
    // Every argument has a default, so this is also the default constructor. It isn't explicit, so
    // a lone std::string converts to a configuration implicitly.
    HalvanaLiveActivityConfiguration(std::string id = {}, LiveActivityPriority priority = LiveActivityPriority::normal,
                                     LiveActivitySize size = LiveActivitySize::normal,
                                     LiveActivityColor liquidGlassTextColor = LiveActivityColor::defaultLiquidGlassText,
                                     bool supportsSneakPeek = true, std::optional<Halvana::Size> panelSize = std::nullopt,
                                     std::optional<double> panelRadius = std::nullopt,
                                     double leftSymbolExtraLeadingPadding = 0,
                                     double rightAccessoryExtraTrailingPadding = 0);

    std::string id() const override { return m_id; }
    LiveActivityPriority priority() const override { return m_priority; }
    LiveActivitySize size() const override { return m_size; }
    LiveActivityColor liquidGlassTextColor() const override { return m_liquidGlassTextColor; }
    bool supportsSneakPeek() const override { return m_supportsSneakPeek; }
    // customPanelSize when present, else the size class's default total size.
    Halvana::Size panelSize() const override;
    // customPanelRadius when present, else the main screen's panel radius.
    double panelRadius() const override;

    // Unlike panelSize(), this shows whether an override was set: nullopt means the default
    // applies. The reference is valid only while the configuration lives.
    const std::optional<Halvana::Size>& customPanelSize() const { return m_customPanelSize; }
    const std::optional<double>& customPanelRadius() const { return m_customPanelRadius; }
    double leftSymbolExtraLeadingPadding() const { return m_leftSymbolExtraLeadingPadding; }
    double rightAccessoryExtraTrailingPadding() const { return m_rightAccessoryExtraTrailingPadding; }

    void setId(std::string id) { m_id = std::move(id); }
    void setPriority(LiveActivityPriority priority) { m_priority = priority; }
    void setSize(LiveActivitySize size) { m_size = size; }
    void setLiquidGlassTextColor(LiveActivityColor color) { m_liquidGlassTextColor = color; }
    void setSupportsSneakPeek(bool supports) { m_supportsSneakPeek = supports; }
    // Passing nullopt removes the override, so panelSize() goes back to the default of whatever
    // size class is set at that time.
    void setCustomPanelSize(std::optional<Halvana::Size> size) { m_customPanelSize = size; }
    void setCustomPanelRadius(std::optional<double> radius) { m_customPanelRadius = radius; }
    void setLeftSymbolExtraLeadingPadding(double padding) { m_leftSymbolExtraLeadingPadding = padding; }
    void setRightAccessoryExtraTrailingPadding(double padding) { m_rightAccessoryExtraTrailingPadding = padding; }

    bool operator==(const HalvanaLiveActivityConfiguration& other) const;

    nlohmann::json toJSON() const;
    static Halvana::Decoded<HalvanaLiveActivityConfiguration> fromJSON(const nlohmann::json& value,
                                                                       const Halvana::CodingPath& path = {});

private:
    std::string m_id;
    // This field and the next two have no initialiser of their own, so their defaults come from
    // the constructor's arguments.
    LiveActivityPriority m_priority;
    LiveActivitySize m_size;
    LiveActivityColor m_liquidGlassTextColor;
    bool m_supportsSneakPeek = true;
    std::optional<Halvana::Size> m_customPanelSize;
    std::optional<double> m_customPanelRadius;
    double m_leftSymbolExtraLeadingPadding = 0;
    double m_rightAccessoryExtraTrailingPadding = 0;
};

// nlohmann finds this overload by argument-dependent lookup, which lets a configuration be
// assigned straight to a json value.
HALVANAKIT_EXPORT void to_json(nlohmann::json& json, const HalvanaLiveActivityConfiguration& configuration);

// Unordered containers need configurations that compare equal to hash equal, so this and
// operator== have to change together.
template <>
struct HALVANAKIT_EXPORT std::hash<HalvanaLiveActivityConfiguration> {
    std::size_t operator()(const HalvanaLiveActivityConfiguration& configuration) const noexcept;
};

// The state type of an extension's live activity: coded, equatable and hashable.
template <typename T>
concept HalvanaLiveActivityState = std::equality_comparable<T> && requires(const T& state, const nlohmann::json& json) {
    { state.toJSON() } -> std::convertible_to<nlohmann::json>;
    { T::fromJSON(json) } -> std::same_as<Halvana::Decoded<T>>;
    { std::hash<T>()(state) } -> std::convertible_to<std::size_t>;
};

// The state of an activity that has none: encodes as {} and decodes from anything.
struct HALVANAKIT_EXPORT HalvanaEmptyLiveActivityState {
    bool operator==(const HalvanaEmptyLiveActivityState&) const = default;
    nlohmann::json toJSON() const { return nlohmann::json::object(); }
    // The defaulted path is what lets the state concept call fromJSON with the json value alone.
    // The input isn't looked at, so decoding can't fail.
    static Halvana::Decoded<HalvanaEmptyLiveActivityState> fromJSON(const nlohmann::json&, const Halvana::CodingPath& = {})
    {
        return HalvanaEmptyLiveActivityState{};
    }
};

template <>
struct HALVANAKIT_EXPORT std::hash<HalvanaEmptyLiveActivityState> {
    // All empty states compare equal, so they must share one hash; any constant would do.
    std::size_t operator()(const HalvanaEmptyLiveActivityState&) const noexcept { return 0; }
};

// Has to come after the std::hash specialization above, because without it the concept's hash
// requirement isn't met and the build stops here.
static_assert(HalvanaLiveActivityState<HalvanaEmptyLiveActivityState>);
