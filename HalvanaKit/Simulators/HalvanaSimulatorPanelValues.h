#pragma once

// What a simulated panel works out, by job: its frame and outline, the
// sizes and scales of its sections, the effects' scales, blur and opacity,
// and what each author's view is created with. Values; the panel fills them.

#include "HalvanaKit/SlotViews/HalvanaSlotGeometry.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The panel's logical size, the size its effects leave, and its outline.
struct HalvanaSimulatorPanelFrame {
    Q_GADGET
    QML_VALUE_TYPE(halvanaSimulatorPanelFrame)
    Q_PROPERTY(double logicalWidth MEMBER logicalWidth CONSTANT)
    Q_PROPERTY(double logicalHeight MEMBER logicalHeight CONSTANT)
    Q_PROPERTY(double visualWidth MEMBER visualWidth CONSTANT)
    Q_PROPERTY(double visualHeight MEMBER visualHeight CONSTANT)
    Q_PROPERTY(QString outlinePath MEMBER outlinePath CONSTANT) // SVG, logical size; empty for the capsule
public:
    double logicalWidth = 0;
    double logicalHeight = 0;
    double visualWidth = 0;
    double visualHeight = 0;
    QString outlinePath;
    bool operator==(const HalvanaSimulatorPanelFrame&) const = default;
};

// The compact row, the sneak peek's band below it and the line between.
struct HalvanaSimulatorPanelSections {
    Q_GADGET
    QML_VALUE_TYPE(halvanaSimulatorPanelSections)
    Q_PROPERTY(double compactWidth MEMBER compactWidth CONSTANT)
    Q_PROPERTY(double compactHeight MEMBER compactHeight CONSTANT)
    Q_PROPERTY(double compactScale MEMBER compactScale CONSTANT)
    Q_PROPERTY(double bandHeight MEMBER bandHeight CONSTANT)
    Q_PROPERTY(double bandPadding MEMBER bandPadding CONSTANT)
    Q_PROPERTY(double bandScale MEMBER bandScale CONSTANT)
    Q_PROPERTY(double separatorWidth MEMBER separatorWidth CONSTANT)
public:
    double compactWidth = 0;
    double compactHeight = 0;
    double compactScale = 1;
    double bandHeight = 0;
    double bandPadding = 0;
    double bandScale = 1;
    double separatorWidth = 0;
    bool operator==(const HalvanaSimulatorPanelSections&) const = default;
};

// The effects, innermost first: skip (about skipOriginX: 0 leading, 0.5,
// 1 trailing), gesture, centred; then blur and opacity.
struct HalvanaSimulatorPanelEffects {
    Q_GADGET
    QML_VALUE_TYPE(halvanaSimulatorPanelEffects)
    Q_PROPERTY(double skipScaleX MEMBER skipScaleX CONSTANT)
    Q_PROPERTY(double skipOriginX MEMBER skipOriginX CONSTANT)
    Q_PROPERTY(double gestureScaleY MEMBER gestureScaleY CONSTANT)
    Q_PROPERTY(double centeredScaleX MEMBER centeredScaleX CONSTANT)
    Q_PROPERTY(double centeredScaleY MEMBER centeredScaleY CONSTANT)
    Q_PROPERTY(double blurRadius MEMBER blurRadius CONSTANT)
    Q_PROPERTY(double opacity MEMBER opacity CONSTANT)
public:
    double skipScaleX = 1;
    double skipOriginX = 0.5;
    double gestureScaleY = 1;
    double centeredScaleX = 1;
    double centeredScaleY = 1;
    double blurRadius = 0;
    double opacity = 1;
    bool operator==(const HalvanaSimulatorPanelEffects&) const = default;
};

// What an author's view is created with: the geometry the notch would give
// it, the liquid-glass flag, the text colour and the state.
class HalvanaSimulatorContext {
    Q_GADGET
    QML_VALUE_TYPE(halvanaSimulatorContext)
    Q_PROPERTY(HalvanaSlotGeometry geometry MEMBER geometry CONSTANT)
    Q_PROPERTY(double width MEMBER width CONSTANT)   // the view's own frame
    Q_PROPERTY(double height MEMBER height CONSTANT)
    Q_PROPERTY(bool isLiquidGlass MEMBER isLiquidGlass CONSTANT)
    Q_PROPERTY(QColor textColor MEMBER textColor CONSTANT)
    Q_PROPERTY(QVariantMap state MEMBER state CONSTANT)
public:
    HalvanaSlotGeometry geometry;
    double width = 0, height = 0;
    bool isLiquidGlass = false;
    QColor textColor;
    QVariantMap state;
    bool operator==(const HalvanaSimulatorContext&) const = default;
};
