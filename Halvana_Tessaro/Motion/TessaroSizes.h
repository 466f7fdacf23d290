#pragma once

#include "Halvana_Tessaro/Design/TessaroDesignSizes.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The design's sizes for QML, read from TessaroDesignSizes: a view sizes a
// lake or the notch's window by name, never by a number of its own.
class TessaroSizes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double musicLakeWidth READ musicLakeWidth CONSTANT)
    Q_PROPERTY(double musicLakeHeight READ musicLakeHeight CONSTANT)
    Q_PROPERTY(double musicLakeBottomRadius READ musicLakeBottomRadius CONSTANT)
    Q_PROPERTY(double pluginLakeWidth READ pluginLakeWidth CONSTANT)
    Q_PROPERTY(double pluginLakeHeight READ pluginLakeHeight CONSTANT)
    Q_PROPERTY(int panelWidth READ panelWidth CONSTANT)
    Q_PROPERTY(int panelHeight READ panelHeight CONSTANT)

public:
    explicit TessaroSizes(QObject* parent = nullptr) : QObject(parent) {}

    double musicLakeWidth() const { return TessaroDesignSizes::musicLake.width; }
    double musicLakeHeight() const { return TessaroDesignSizes::musicLake.height; }
    double musicLakeBottomRadius() const { return TessaroDesignSizes::musicLake.bottomRadius; }
    // The plug-in lake before one was presented (the normal size).
    double pluginLakeWidth() const { return TessaroDesignSizes::pluginLakeNormal.width; }
    double pluginLakeHeight() const { return TessaroDesignSizes::pluginLakeNormal.height; }
    int panelWidth() const { return TessaroDesignSizes::panelWidth; }
    int panelHeight() const { return TessaroDesignSizes::panelHeight; }
};
