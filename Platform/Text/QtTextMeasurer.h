#pragma once

#include "Platform/Interfaces/TextMeasurer.h"

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Platform {

// Measures text in the one font family that stands in for the system font,
// laid out the way Qt Quick's Text lays out a single plain line (design
// metrics, no wrapping), so widths computed in C++ match what QML draws.
// Sizes are pixels. Needs a QGuiApplication.
class QtTextMeasurer final : public TextMeasurer {
public:
    QtTextMeasurer();

    double width(std::string_view utf8, double pixelSize, FontWeight weight) const override;
    double lineHeight(double pixelSize, FontWeight weight) const override;

    // The family every view uses: "Inter".
    static QString familyName();
    // The font of a size and weight. Qt sets text at whole pixel sizes only:
    // a fractional size is rounded (halves away from zero), in C++ and in QML alike.
    static QFont font(double pixelSize, FontWeight weight);
    static QFont::Weight qtWeight(FontWeight weight);
    // Makes the family available, loading its files when fontconfig does
    // not offer it. False when it cannot be found at all.
    static bool ensureFontLoaded();
};

// Loads the family, creates the one measurer and makes it current. Call once
// at start-up after the QGuiApplication exists; later calls return the same one.
QtTextMeasurer& installQtTextMeasurer();

// The QML side of the same font: `font: SystemFont.font(size, SystemFont.Semibold)`
// or `font.family: SystemFont.family`, so views draw text exactly as measured.
class SystemFont : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)
public:
    enum Weight { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };
    Q_ENUM(Weight)

    explicit SystemFont(QObject* parent = nullptr) : QObject(parent) {}
    QString family() const { return QtTextMeasurer::familyName(); }
    Q_INVOKABLE QFont font(qreal pixelSize, Platform::SystemFont::Weight weight = Regular) const;
};

} // namespace Platform
