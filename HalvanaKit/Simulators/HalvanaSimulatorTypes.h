/*
 * Gives QML its own enums and an effects value, and converts them to the core types. The
 * conversions go by position, not by name, so the two sides must be changed together.
 */
#pragma once

#include "HalvanaKit/Simulators/HalvanaLiveActivitySimulatorEffects.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The simulators' kinds as QML sees them; the values are those of the core enums.
namespace HalvanaSimulatorTypes {
Q_NAMESPACE
QML_ELEMENT

enum class Mode { compact, sneakPeek, extraLiveActivity, both, all };
Q_ENUM_NS(Mode)
enum class Shape { notch, pill };
Q_ENUM_NS(Shape)
enum class Size { small, normal, large };
Q_ENUM_NS(Size)
enum class Panel { compact, sneakPeek, extra };
Q_ENUM_NS(Panel)

inline HalvanaLiveActivitySimulatorMode core(Mode m) { return HalvanaLiveActivitySimulatorMode(int(m)); }
// Casts the number: pill is 1 here and must be 1 in the core enum. An entry inserted on one side
// only would still compile and select the wrong shape.
inline HalvanaLiveActivitySimulatorShape core(Shape s) { return HalvanaLiveActivitySimulatorShape(int(s)); }
} // namespace HalvanaSimulatorTypes

// The effects an author sets, as a QML value.
class HalvanaSimulatorEffectsValue {
    Q_GADGET
    QML_VALUE_TYPE(halvanaSimulatorEffects)
    Q_PROPERTY(double scale MEMBER scale)
    Q_PROPERTY(double squeezeDownAmount MEMBER squeezeDownAmount)
    Q_PROPERTY(double scrollUpAmount MEMBER scrollUpAmount)
    Q_PROPERTY(double hoverScaleX MEMBER hoverScaleX)
    Q_PROPERTY(double hoverScaleY MEMBER hoverScaleY)
    Q_PROPERTY(double horizontalSkipAmount MEMBER horizontalSkipAmount)
public:
    double scale = 1, squeezeDownAmount = 0, scrollUpAmount = 0, hoverScaleX = 1, hoverScaleY = 1, horizontalSkipAmount = 0;

    HalvanaLiveActivitySimulatorEffects core() const
    {
        // Six doubles in a row: the compiler would not notice two of them swapped, so keep the
        // order of the core struct's fields.
        return {scale, squeezeDownAmount, scrollUpAmount, hoverScaleX, hoverScaleY, horizontalSkipAmount};
    }
    // Compares as the core does; setSimulation relies on it to skip unchanged effects.
    bool operator==(const HalvanaSimulatorEffectsValue& o) const { return core() == o.core(); }
};
