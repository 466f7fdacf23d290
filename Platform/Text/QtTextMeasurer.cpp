/*
 * Measures single lines of text with Qt's own layout and builds the fonts that C++ and QML share.
 * Width and line height take the same path: font() settles the pixel size and weight, layoutLine
 * lays out one unwrapped line, and the result is read from that line. The family is searched for
 * once per process, at the first call of ensureFontLoaded, which the constructor makes.
 */
#include "Platform/Text/QtTextMeasurer.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>

namespace Platform {
namespace {

const QString kFamily = QStringLiteral("Inter");

bool usableSize(double pixelSize) { return std::isfinite(pixelSize) && pixelSize > 0; }

// One line as Qt Quick's Text lays it out for plain text.
QTextLine layoutLine(QTextLayout& layout)
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(INT_MAX / 256);
    layout.endLayout();
    // The line refers to data inside layout, so the caller must keep layout alive while reading
    // it.
    return line;
}

} // namespace

QtTextMeasurer::QtTextMeasurer() { ensureFontLoaded(); }

QString QtTextMeasurer::familyName() { return kFamily; }

QFont::Weight QtTextMeasurer::qtWeight(FontWeight weight)
{
    // The system's ultra-light is the lightest of all, below thin.
    switch (weight) {
    case FontWeight::ultraLight: return QFont::Thin;
    case FontWeight::thin: return QFont::ExtraLight;
    case FontWeight::light: return QFont::Light;
    case FontWeight::regular: return QFont::Normal;
    case FontWeight::medium: return QFont::Medium;
    case FontWeight::semibold: return QFont::DemiBold;
    case FontWeight::bold: return QFont::Bold;
    case FontWeight::heavy: return QFont::ExtraBold;
    case FontWeight::black: return QFont::Black;
    }
    return QFont::Normal;
}

QFont QtTextMeasurer::font(double pixelSize, FontWeight weight)
{
    QFont f(kFamily);
    f.setWeight(qtWeight(weight));
    // Qt resolves fonts at whole pixel sizes, so that is what QML draws and what is measured.
    const double whole = usableSize(pixelSize) ? std::round(pixelSize) : 1;
    // Clamping before the cast keeps the value within int: 0.3 rounds to 0 and becomes 1, and
    // 10000 becomes 4096.
    f.setPixelSize(static_cast<int>(std::clamp(whole, 1.0, 4096.0)));
    return f;
}

bool QtTextMeasurer::ensureFontLoaded()
{
    // Concurrent first callers wait until the search ends; its answer is then kept, so a font
    // installed later goes unnoticed.
    static std::once_flag once;
    static bool available = false;
    std::call_once(once, [] {
        if (QFontDatabase::families().contains(kFamily)) {
            available = true;
            return;
        }
        for (const char* folder : {"/usr/share/fonts/opentype/inter", "/usr/share/fonts/truetype/inter"}) {
            const QDir dir(QString::fromLatin1(folder));
            for (const QString& file : dir.entryList({QStringLiteral("Inter-*.otf"), QStringLiteral("Inter-*.ttf")}, QDir::Files))
                QFontDatabase::addApplicationFont(dir.filePath(file));
        }
        available = QFontDatabase::families().contains(kFamily);
    });
    return available;
}

double QtTextMeasurer::width(std::string_view utf8, double pixelSize, FontWeight weight) const
{
    // Rejected here because font() would turn a bad size into 1 pixel and give a small width
    // instead of 0.
    if (!usableSize(pixelSize) || utf8.empty())
        return 0;
    QTextLayout layout(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())), font(pixelSize, weight));
    const QTextLine line = layoutLine(layout);
    return line.isValid() ? line.naturalTextWidth() : 0;
}

double QtTextMeasurer::lineHeight(double pixelSize, FontWeight weight) const
{
    if (!usableSize(pixelSize))
        return 0;
    QTextLayout layout(QStringLiteral(" "), font(pixelSize, weight));
    const QTextLine line = layoutLine(layout);
    return line.isValid() ? line.height() : 0;
}

QtTextMeasurer& installQtTextMeasurer()
{
    // Never deleted, so the pointer given to setCurrent stays valid until the process ends.
    static QtTextMeasurer* measurer = new QtTextMeasurer();
    TextMeasurer::setCurrent(measurer);
    return *measurer;
}

QFont SystemFont::font(qreal pixelSize, Weight weight) const
{
    // The cast goes by number, so Weight must keep the numbering of FontWeight or QML gets the
    // wrong weight.
    return QtTextMeasurer::font(pixelSize, static_cast<FontWeight>(weight));
}

} // namespace Platform
