#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The addresses of the symbol images the settings pages draw.
class TessaroSettingsSymbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QString white(const QString& symbolName) const;
    Q_INVOKABLE QString tinted(const QString& symbolName, const QColor& color) const;
};
