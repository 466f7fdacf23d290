#pragma once

// What one lake node draws, as small value groups its views bind to: its
// padding, its text, how it lays out its children, its slot, image, ring and
// capsule. Each group is worked out from the component once per change, so
// the node announces only the groups that moved.

#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRenderer.h"
#include "Platform/Text/QtTextMeasurer.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

struct HalvanaJSONPluginLakePadding {
    Q_GADGET
    QML_VALUE_TYPE(halvanaJSONPluginLakePadding)
    Q_PROPERTY(double top MEMBER top CONSTANT)
    Q_PROPERTY(double leading MEMBER leading CONSTANT)
    Q_PROPERTY(double bottom MEMBER bottom CONSTANT)
    Q_PROPERTY(double trailing MEMBER trailing CONSTANT)
public:
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;
    bool operator==(const HalvanaJSONPluginLakePadding&) const = default;
};

// Text components and timers. Texts with digits are set one character a
// cell, every digit as wide as the widest (monospaced digits; Qt 6.4 has no
// tabular-digit feature).
struct HalvanaJSONPluginLakeTextFace {
    Q_GADGET
    QML_VALUE_TYPE(halvanaJSONPluginLakeTextFace)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(double fontSize MEMBER fontSize CONSTANT)
    Q_PROPERTY(Platform::SystemFont::Weight fontWeight MEMBER fontWeight CONSTANT)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(bool numericTransition MEMBER numericTransition CONSTANT)
    Q_PROPERTY(bool usesDigitCells READ usesDigitCells CONSTANT)
    Q_PROPERTY(QStringList characters MEMBER characters CONSTANT)
    Q_PROPERTY(QList<qreal> cellWidths MEMBER cellWidths CONSTANT)
public:
    QString text;
    double fontSize = 13;
    Platform::SystemFont::Weight fontWeight = Platform::SystemFont::Medium;
    QColor color;
    bool numericTransition = false;
    QStringList characters;
    QList<qreal> cellWidths;
    bool usesDigitCells() const { return !cellWidths.isEmpty(); }
    bool operator==(const HalvanaJSONPluginLakeTextFace&) const = default;
};

// How a stack or scroll area places its children, and a spacer's length.
struct HalvanaJSONPluginLakeLayoutFace {
    Q_GADGET
    QML_VALUE_TYPE(halvanaJSONPluginLakeLayoutFace)
    Q_PROPERTY(double spacing MEMBER spacing CONSTANT)
    // The children's cross alignment in a column and in a row.
    Q_PROPERTY(Qt::Alignment columnAlignment MEMBER columnAlignment CONSTANT)
    Q_PROPERTY(Qt::Alignment rowAlignment MEMBER rowAlignment CONSTANT)
    // Where an overlaid child sits in the room left over: 0 leading/top,
    // 0.5 centre, 1 trailing/bottom.
    Q_PROPERTY(double horizontalBias MEMBER horizontalBias CONSTANT)
    Q_PROPERTY(double verticalBias MEMBER verticalBias CONSTANT)
    // A vertical scroll area's fixed height (the bottom section), else 0 (it fills).
    Q_PROPERTY(double scrollHeight MEMBER scrollHeight CONSTANT)
    // A spacer's length, -1 without one.
    Q_PROPERTY(double spacerLength MEMBER spacerLength CONSTANT)
public:
    double spacing = 0;
    Qt::Alignment columnAlignment = Qt::AlignLeft;
    Qt::Alignment rowAlignment = Qt::AlignVCenter;
    double horizontalBias = 0;
    double verticalBias = 0.5;
    double scrollHeight = 0;
    double spacerLength = -1;
    bool operator==(const HalvanaJSONPluginLakeLayoutFace&) const = default;
};

// A small square item: header slots, images, statuses, slot buttons.
struct HalvanaJSONPluginLakeSlotFace {
    Q_GADGET
    QML_VALUE_TYPE(halvanaJSONPluginLakeSlotFace)
    Q_PROPERTY(double side MEMBER side CONSTANT)
    Q_PROPERTY(double haloSize MEMBER haloSize CONSTANT)
    Q_PROPERTY(QString helpText MEMBER helpText CONSTANT)
    Q_PROPERTY(QString symbolUrl MEMBER symbolUrl CONSTANT)
    Q_PROPERTY(double symbolSize MEMBER symbolSize CONSTANT)
public:
    double side = 0;
    double haloSize = 0;
    QString helpText;
    QString symbolUrl;
    double symbolSize = 0;
    bool operator==(const HalvanaJSONPluginLakeSlotFace&) const = default;
};

// An image slot's bitmap (without one the slot draws its symbol).
struct HalvanaJSONPluginLakeImageFace {
    Q_GADGET
    QML_VALUE_TYPE(halvanaJSONPluginLakeImageFace)
    Q_PROPERTY(bool isBitmap MEMBER isBitmap CONSTANT)
    Q_PROPERTY(QString url MEMBER url CONSTANT)
    Q_PROPERTY(bool fills MEMBER fills CONSTANT)
    Q_PROPERTY(double cornerRadius MEMBER cornerRadius CONSTANT)
public:
    bool isBitmap = false;
    QString url;
    bool fills = false;
    double cornerRadius = 0;
    bool operator==(const HalvanaJSONPluginLakeImageFace&) const = default;
};

// The ring of a ring button.
struct HalvanaJSONPluginLakeRingFace {
    Q_GADGET
    QML_VALUE_TYPE(halvanaJSONPluginLakeRingFace)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(QColor trackColor MEMBER trackColor CONSTANT)
    Q_PROPERTY(double lineWidth MEMBER lineWidth CONSTANT)
    Q_PROPERTY(double fraction MEMBER fraction CONSTANT)
public:
    QColor color;
    QColor trackColor;
    double lineWidth = 0;
    double fraction = 0;
    bool operator==(const HalvanaJSONPluginLakeRingFace&) const = default;
};

// A rounded-rect button: symbol and title in a tinted capsule.
struct HalvanaJSONPluginLakeCapsuleFace {
    Q_GADGET
    QML_VALUE_TYPE(halvanaJSONPluginLakeCapsuleFace)
    Q_PROPERTY(double height MEMBER height CONSTANT)
    Q_PROPERTY(double padding MEMBER padding CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(double titleSize MEMBER titleSize CONSTANT)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(QColor fillColor MEMBER fillColor CONSTANT)
    Q_PROPERTY(QString symbolUrl MEMBER symbolUrl CONSTANT)
    Q_PROPERTY(double symbolSize MEMBER symbolSize CONSTANT)
    Q_PROPERTY(QString helpText MEMBER helpText CONSTANT)
public:
    double height = 0;
    double padding = 0;
    QString title;
    double titleSize = 0;
    QColor color;
    QColor fillColor;
    QString symbolUrl;
    double symbolSize = 0;
    QString helpText;
    bool operator==(const HalvanaJSONPluginLakeCapsuleFace&) const = default;
};

// The groups of one component. `slotSide` is the side a header gives its
// slots; `isInBottom` whether the node sits in the bottom section.
namespace HalvanaJSONPluginLakeFaces {
HalvanaJSONPluginLakePadding padding(const HalvanaJSONPluginComponent& component);
// The text shown now (a timer's reading at `now`).
HalvanaJSONPluginLakeTextFace text(const HalvanaJSONPluginComponent& component, PluginTimePoint now,
                                   const Platform::TextMeasurer& measurer);
HalvanaJSONPluginLakeLayoutFace layout(const HalvanaJSONPluginComponent& component, bool isInBottom);
double slotSide(const HalvanaJSONPluginComponent& component, std::optional<double> slotSide);
HalvanaJSONPluginLakeSlotFace slot(const HalvanaJSONPluginComponent& component, std::optional<double> slotSide);
HalvanaJSONPluginLakeImageFace image(const HalvanaJSONPluginComponent& component, std::optional<QString> bitmapUrl);
HalvanaJSONPluginLakeRingFace ring(const HalvanaJSONPluginComponent& component, std::optional<double> slotSide);
HalvanaJSONPluginLakeCapsuleFace capsule(const HalvanaJSONPluginComponent& component);
} // namespace HalvanaJSONPluginLakeFaces
