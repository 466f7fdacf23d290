#pragma once

#include "HalvanaKit/LiveActivity/LiveActivityGeometry.h"
#include "HalvanaKit/SlotViews/LiveActivitySlotPlacement.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Which side slot of the compact strip, for QML: LiveActivitySlotSides.Left, .Right.
namespace LiveActivitySlotSides {
Q_NAMESPACE
QML_ELEMENT
enum Side { Left, Right };
Q_ENUM_NS(Side)
} // namespace LiveActivitySlotSides

// A symbol or accessory fitted into a side slot, for QML.
class HalvanaSlotVisual {
    Q_GADGET
    QML_VALUE_TYPE(halvanaSlotVisual)
    Q_PROPERTY(double naturalWidth MEMBER naturalWidth CONSTANT)
    Q_PROPERTY(double height MEMBER height CONSTANT)
    Q_PROPERTY(double scale MEMBER scale CONSTANT)
    Q_PROPERTY(double visualWidth MEMBER visualWidth CONSTANT)
    Q_PROPERTY(double inset MEMBER inset CONSTANT)
    Q_PROPERTY(double slotWidth MEMBER slotWidth CONSTANT)
public:
    double naturalWidth = 0, height = 0, scale = 1, visualWidth = 0, inset = 0, slotWidth = 0;
};

// Free content or text in a side slot, for QML.
class HalvanaSlotContent {
    Q_GADGET
    QML_VALUE_TYPE(halvanaSlotContent)
    Q_PROPERTY(double contentWidth MEMBER contentWidth CONSTANT)
    Q_PROPERTY(double leadingPadding MEMBER leadingPadding CONSTANT)
    Q_PROPERTY(double trailingPadding MEMBER trailingPadding CONSTANT)
    Q_PROPERTY(double slotWidth MEMBER slotWidth CONSTANT)
    Q_PROPERTY(double height MEMBER height CONSTANT)
public:
    double contentWidth = 0, leadingPadding = 0, trailingPadding = 0, slotWidth = 0, height = 0;
};

// A text slot, for QML.
class HalvanaSlotText {
    Q_GADGET
    QML_VALUE_TYPE(halvanaSlotText)
    Q_PROPERTY(double textWidth MEMBER textWidth CONSTANT)
    Q_PROPERTY(double edgePadding MEMBER edgePadding CONSTANT)
    Q_PROPERTY(double slotWidth MEMBER slotWidth CONSTANT)
    Q_PROPERTY(double height MEMBER height CONSTANT)
    // The textWidth of the widest text the slot takes.
    Q_PROPERTY(double widestTextWidth MEMBER widestTextWidth CONSTANT)
public:
    double textWidth = 0, edgePadding = 0, slotWidth = 0, height = 0, widestTextWidth = 0;
};

// A compact live-activity geometry as a QML value: the C++ owner of the
// geometry hands it to the slot views, which read every size from it.
class HalvanaSlotGeometry {
    Q_GADGET
    QML_VALUE_TYPE(halvanaSlotGeometry)
    Q_PROPERTY(double totalWidth READ totalWidth CONSTANT)
    Q_PROPERTY(double height READ height CONSTANT)
    Q_PROPERTY(double sideSlotWidth READ sideSlotWidth CONSTANT)
    Q_PROPERTY(double centerGapWidth READ centerGapWidth CONSTANT)
    Q_PROPERTY(double physicalNotchWidth READ physicalNotchWidth CONSTANT)
    Q_PROPERTY(double liveActivityScale READ liveActivityScale CONSTANT)
    Q_PROPERTY(double compactTextFontSize READ compactTextFontSize CONSTANT)
    Q_PROPERTY(double compactSymbolVisualWidth READ compactSymbolVisualWidth CONSTANT)
    Q_PROPERTY(double compactSymbolFontSize READ compactSymbolFontSize CONSTANT)
    Q_PROPERTY(double accessoryVisualWidth READ accessoryVisualWidth CONSTANT)
public:
    HalvanaSlotGeometry();
    explicit HalvanaSlotGeometry(LiveActivityGeometry geometry) : m_geometry(std::move(geometry)) {}

    const LiveActivityGeometry& geometry() const { return *m_geometry; }

    double totalWidth() const { return m_geometry->totalWidth(); }
    double height() const { return m_geometry->height(); }
    double sideSlotWidth() const { return m_geometry->sideSlotWidth(); }
    double centerGapWidth() const { return m_geometry->centerGapWidth(); }
    double physicalNotchWidth() const { return m_geometry->physicalNotchWidth(); }
    double liveActivityScale() const { return LiveActivitySlotPlacement::scale(*m_geometry); }
    double compactTextFontSize() const { return m_geometry->compactTextFontSize(); }
    double compactSymbolVisualWidth() const { return m_geometry->compactSymbolVisualWidth(); }
    double compactSymbolFontSize() const { return m_geometry->compactSymbolFontSize(); }
    double accessoryVisualWidth() const { return m_geometry->accessoryVisualWidth(); }

    Q_INVOKABLE HalvanaSlotVisual symbol(LiveActivitySlotSides::Side side, double visualWidth, double extraPadding) const;
    Q_INVOKABLE HalvanaSlotContent leftContent(double extraLeadingPadding) const;
    Q_INVOKABLE HalvanaSlotContent rightContent(double extraTrailingPadding) const;
    Q_INVOKABLE HalvanaSlotContent rightText(double extraTrailingPadding) const;
    // hasEdgePadding false: the geometry chooses the edge padding. With
    // fixedDigits the text is measured as its digit cells draw it (every digit
    // as wide as the widest), so a ticking number keeps its slot.
    Q_INVOKABLE HalvanaSlotText textSlot(LiveActivitySlotSides::Side side, const QString& text, double fontSize, int weight,
                                         bool hasEdgePadding, double edgePadding, double extraEdgePadding,
                                         bool fixedDigits = false) const;

    bool operator==(const HalvanaSlotGeometry& other) const { return m_geometry == other.m_geometry; }

private:
    std::optional<LiveActivityGeometry> m_geometry;
};
