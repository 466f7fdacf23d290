#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include "HalvanaKit/LiveActivity/HalvanaActivity.h"
#include "HalvanaKit/LiveActivity/LiveActivityGeometry.h"
#include "HalvanaKit/LiveActivity/SneakPeekGeometry.h"

#include <nlohmann/json.hpp>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

// A view as the framework hands it around without knowing its type: the QML
// component that draws it and the values it is created with.
struct HALVANAKIT_EXPORT HalvanaAnyView {
    std::string component;
    nlohmann::json properties = nlohmann::json::object();
    bool operator==(const HalvanaAnyView&) const = default;
};

// The colour of text on the panel: the configured one on glass, else white at 0.75.
inline LiveActivityColor halvanaContextTextColor(const HalvanaLiveActivityConfiguration& configuration, bool isLiquidGlass)
{
    return isLiquidGlass ? configuration.liquidGlassTextColor() : LiveActivityColor{1, 1, 1, 0.75};
}

// What a compact view builder is given.
template <HalvanaLiveActivityState State>
struct HalvanaLiveActivityContext {
    HalvanaLiveActivityConfiguration configuration;
    State state;
    LiveActivityGeometry geometry;
    bool isLiquidGlass = false;

    HalvanaLiveActivityContext(HalvanaLiveActivityConfiguration configuration, State state, LiveActivityGeometry geometry,
                               bool isLiquidGlass)
        : configuration(std::move(configuration)), state(std::move(state)), geometry(std::move(geometry)),
          isLiquidGlass(isLiquidGlass)
    {
    }

    LiveActivityColor textColor() const { return halvanaContextTextColor(configuration, isLiquidGlass); }
    double compactSymbolVisualWidth() const { return geometry.compactSymbolVisualWidth(); }
    double leftSymbolExtraLeadingPadding() const { return configuration.leftSymbolExtraLeadingPadding(); }
    double rightAccessoryExtraTrailingPadding() const { return configuration.rightAccessoryExtraTrailingPadding(); }
};

// What a sneak-peek view builder is given.
template <HalvanaLiveActivityState State>
struct HalvanaSneakPeekContext {
    HalvanaLiveActivityConfiguration configuration;
    State state;
    SneakPeekGeometry geometry;
    bool isLiquidGlass = false;

    HalvanaSneakPeekContext(HalvanaLiveActivityConfiguration configuration, State state, SneakPeekGeometry geometry,
                            bool isLiquidGlass)
        : configuration(std::move(configuration)), state(std::move(state)), geometry(std::move(geometry)),
          isLiquidGlass(isLiquidGlass)
    {
    }

    LiveActivityColor textColor() const { return halvanaContextTextColor(configuration, isLiquidGlass); }
};

// An object that draws one live activity.
template <HalvanaLiveActivityState S>
class HalvanaLiveActivityViewProvider {
public:
    using State = S;
    virtual ~HalvanaLiveActivityViewProvider() = default;

    virtual HalvanaLiveActivityConfiguration configuration() const = 0;
    virtual HalvanaAnyView compactView(const HalvanaLiveActivityContext<S>& context) const = 0;
    virtual HalvanaAnyView sneakPeekView(const HalvanaSneakPeekContext<S>& context) const = 0;

    // The compact geometry of this provider's size; without a total size, the
    // configuration's panel size (its custom one when set).
    LiveActivityGeometry liveActivityGeometry(std::optional<Halvana::Size> totalSize,
                                              std::optional<double> physicalNotchWidth, bool enforcesMinimumSideSlots,
                                              LiveActivitySlotInsets slotInsets, LiveActivitySlotVisualFit slotVisualFit,
                                              LiveActivityScreenKind screenKind) const
    {
        const HalvanaLiveActivityConfiguration c = configuration();
        return LiveActivityGeometry(c.size(), totalSize ? *totalSize : c.panelSize(), physicalNotchWidth,
                                    enforcesMinimumSideSlots, slotInsets, slotVisualFit, screenKind);
    }

    // The sneak peek of this provider on the current screen; missing anchor
    // paddings are the configuration's symbol and accessory paddings.
    SneakPeekGeometry sneakPeekGeometry(std::optional<Halvana::Size> panelSize, std::optional<double> contentHeight,
                                        bool enforcesMinimumSideSlots, std::optional<double> leftAnchorVisualWidth,
                                        std::optional<double> rightAnchorVisualWidth,
                                        std::optional<double> leftAnchorExtraPadding,
                                        std::optional<double> rightAnchorExtraPadding) const
    {
        const HalvanaLiveActivityConfiguration c = configuration();
        return SneakPeekGeometry::current(c, panelSize, contentHeight, std::nullopt, enforcesMinimumSideSlots,
                                          leftAnchorVisualWidth, rightAnchorVisualWidth,
                                          leftAnchorExtraPadding.value_or(c.leftSymbolExtraLeadingPadding()),
                                          rightAnchorExtraPadding.value_or(c.rightAccessoryExtraTrailingPadding()),
                                          LiveActivityScreenKind::current());
    }
};

// A provider with its type and state type hidden behind two builders.
class HALVANAKIT_EXPORT AnyHalvanaLiveActivityProvider {
public:
    using CompactBuilder = std::function<HalvanaAnyView(const std::any&, const LiveActivityGeometry&, bool)>;
    using SneakPeekBuilder = std::function<HalvanaAnyView(const std::any&, const SneakPeekGeometry&, bool)>;

    // Shares the provider: later changes of its configuration reach the builders.
    template <typename P>
    AnyHalvanaLiveActivityProvider(std::shared_ptr<P> provider, typename P::State initialState)
        : configuration(provider->configuration())
    {
        using State = typename P::State;
        compactViewBuilder = [provider, initialState](const std::any& state, const LiveActivityGeometry& geometry,
                                                      bool isLiquidGlass) {
            const State* typed = std::any_cast<State>(&state);
            return provider->compactView(HalvanaLiveActivityContext<State>(
                provider->configuration(), typed ? *typed : initialState, geometry, isLiquidGlass));
        };
        sneakPeekViewBuilder = [provider, initialState](const std::any& state, const SneakPeekGeometry& geometry,
                                                        bool isLiquidGlass) {
            const State* typed = std::any_cast<State>(&state);
            return provider->sneakPeekView(HalvanaSneakPeekContext<State>(
                provider->configuration(), typed ? *typed : initialState, geometry, isLiquidGlass));
        };
    }

    // Owns a copy of the provider.
    template <typename P>
        requires(!std::is_pointer_v<P>)
    AnyHalvanaLiveActivityProvider(P provider, typename P::State initialState)
        : AnyHalvanaLiveActivityProvider(std::make_shared<P>(std::move(provider)), std::move(initialState))
    {
    }

    HalvanaAnyView compactView(const std::any& state, const LiveActivityGeometry& geometry, bool isLiquidGlass) const
    {
        return compactViewBuilder(state, geometry, isLiquidGlass);
    }
    HalvanaAnyView sneakPeekView(const std::any& state, const SneakPeekGeometry& geometry, bool isLiquidGlass) const
    {
        return sneakPeekViewBuilder(state, geometry, isLiquidGlass);
    }

    // The configuration as read when the wrapper was made.
    HalvanaLiveActivityConfiguration configuration;
    CompactBuilder compactViewBuilder;
    SneakPeekBuilder sneakPeekViewBuilder;
};

// What an extension registers its providers on.
class HALVANAKIT_EXPORT HalvanaLiveActivityRegistrar {
public:
    virtual ~HalvanaLiveActivityRegistrar() = default;
    virtual void registerProvider(AnyHalvanaLiveActivityProvider provider) = 0;

    template <typename P>
    void registerActivity(P provider, typename P::State initialState)
    {
        registerProvider(AnyHalvanaLiveActivityProvider(std::move(provider), std::move(initialState)));
    }
    template <typename P>
        requires std::same_as<typename P::State, HalvanaEmptyLiveActivityState>
    void registerActivity(P provider)
    {
        registerActivity(std::move(provider), HalvanaEmptyLiveActivityState{});
    }
};

// An extension's entry object for live activities.
class HALVANAKIT_EXPORT HalvanaLiveActivityExtension {
public:
    HalvanaLiveActivityExtension() = default;
    virtual ~HalvanaLiveActivityExtension() = default;
    virtual void registerActivities(HalvanaLiveActivityRegistrar& registrar) = 0;
};
