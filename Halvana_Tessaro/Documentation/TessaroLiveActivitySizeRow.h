#pragma once

#include "HalvanaKit/LiveActivity/LiveActivityGeometry.h"
#include "HalvanaKit/SlotViews/HalvanaSlotGeometry.h"
#include "Platform/Interfaces/ScreenInfo.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

// One row of the sizes preview: a sample music activity in one size, drawn
// with the framework's geometry for the main screen.
class TessaroLiveActivitySizeRow {
    Q_GADGET
    QML_VALUE_TYPE(tessaroLiveActivitySizeRow)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString dimensionText MEMBER dimensionText CONSTANT)
    Q_PROPERTY(double totalWidth MEMBER totalWidth CONSTANT)
    Q_PROPERTY(double height MEMBER height CONSTANT)
    Q_PROPERTY(double panelRadius MEMBER panelRadius CONSTANT)
    Q_PROPERTY(QString outlinePath MEMBER outlinePath CONSTANT)
    Q_PROPERTY(HalvanaSlotGeometry geometry MEMBER geometry CONSTANT)
    Q_PROPERTY(double symbolFontSize MEMBER symbolFontSize CONSTANT)
    Q_PROPERTY(double waveformVisualSize MEMBER waveformVisualSize CONSTANT)
    Q_PROPERTY(QString symbolUrl MEMBER symbolUrl CONSTANT)
public:
    QString name;
    QString dimensionText;
    double totalWidth = 0, height = 0, panelRadius = 0;
    QString outlinePath;
    HalvanaSlotGeometry geometry;
    double symbolFontSize = 8;
    double waveformVisualSize = 1;
    QString symbolUrl;
    bool operator==(const TessaroLiveActivitySizeRow&) const = default;
};

// "241 x 31": width and height rounded half away from zero.
QString tessaroDimensionText(double width, double height);
// The one bottom radius of all rows: round(0.125 x 44 mm) on a notched main
// screen whose size is known, else the small size's panel radius.
double tessaroSizesPanelRadius(const std::optional<Platform::ScreenInfo>& main);
// Small, normal and large for the main screen.
std::vector<TessaroLiveActivitySizeRow> tessaroLiveActivitySizeRows(const std::optional<Platform::ScreenInfo>& main);
