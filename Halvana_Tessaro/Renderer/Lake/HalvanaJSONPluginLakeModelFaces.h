#pragma once

// The lake's own value groups: its frame inside the notch, and the texts and
// icon of its header.

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

struct HalvanaJSONPluginLakeFrame {
    Q_GADGET
    QML_VALUE_TYPE(halvanaJSONPluginLakeFrame)
    Q_PROPERTY(double topInset MEMBER topInset CONSTANT)
    Q_PROPERTY(double innerHeight MEMBER innerHeight CONSTANT)
    Q_PROPERTY(double contentWidth MEMBER contentWidth CONSTANT)
    Q_PROPERTY(double bottomWidth MEMBER bottomWidth CONSTANT)
public:
    double topInset = 0;
    double innerHeight = 0;
    double contentWidth = 0;
    double bottomWidth = 0;
    bool operator==(const HalvanaJSONPluginLakeFrame&) const = default;
};

// The slot row's title and subtitle, and the default header's plug-in name and icon.
struct HalvanaJSONPluginLakeHeading {
    Q_GADGET
    QML_VALUE_TYPE(halvanaJSONPluginLakeHeading)
    Q_PROPERTY(bool hasTitle MEMBER hasTitle CONSTANT)
    Q_PROPERTY(QString titleText MEMBER titleText CONSTANT)
    Q_PROPERTY(QColor titleColor MEMBER titleColor CONSTANT)
    Q_PROPERTY(bool hasSubtitle MEMBER hasSubtitle CONSTANT)
    Q_PROPERTY(QString subtitleText MEMBER subtitleText CONSTANT)
    Q_PROPERTY(QColor subtitleColor MEMBER subtitleColor CONSTANT)
    Q_PROPERTY(QString pluginName MEMBER pluginName CONSTANT)
    Q_PROPERTY(QString pluginIconUrl MEMBER pluginIconUrl CONSTANT)
public:
    bool hasTitle = false;
    QString titleText;
    QColor titleColor = Qt::white;
    bool hasSubtitle = false;
    QString subtitleText;
    QColor subtitleColor = QColor(142, 142, 147);
    QString pluginName;
    QString pluginIconUrl;
    bool operator==(const HalvanaJSONPluginLakeHeading&) const = default;
};
