/*
 * Turns symbol names and executable paths into image addresses, and turns those addresses back
 * into drawn images when Qt Quick asks for them. The two address builders and requestImage share
 * one format, so a change on one side needs the same change on the other. Names and paths travel
 * as hex of their UTF-8 bytes, which holds no slash, so splitting an address on slashes gives a
 * predictable number of parts.
 */
#include "Platform/Symbols/SymbolImageProvider.h"

#include "Platform/Symbols/SymbolCatalog.h"

namespace Platform {
namespace {
constexpr int defaultSide = 32;

// A missing dimension takes the other's value: 48 by 0 gives 48 by 48, and none at all gives 32 by
// 32.
QSize sideFor(const QSize& requested)
{
    const int w = requested.width() > 0 ? requested.width() : 0;
    const int h = requested.height() > 0 ? requested.height() : 0;
    if (w == 0 && h == 0)
        return {defaultSide, defaultSide};
    return {w == 0 ? h : w, h == 0 ? w : h};
}

// Red sits in the top byte and alpha in the lowest: ff8000ff is red 255, green 128, blue 0, alpha
// 255.
QColor colorFromHex(const QString& hex)
{
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    if (!ok || hex.size() != 8)
        return Qt::white;
    return QColor((value >> 24) & 0xff, (value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}
} // namespace

SymbolImageProvider::SymbolImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QString SymbolImageProvider::symbolUrl(const QString& symbolName, const QColor& color)
{
    // Written out by hand: views ask for these at every update of a record.
    const QColor c = color.toRgb();
    static constexpr char digits[] = "0123456789abcdef";
    char hex[8];
    int at = 0;
    for (const int channel : {c.red(), c.green(), c.blue(), c.alpha()}) {
        hex[at++] = digits[(channel >> 4) & 0xf];
        hex[at++] = digits[channel & 0xf];
    }
    // Symbol names are dotted ASCII words; anything else cannot name a file
    // and draws the fallback, so hex keeps the address well-formed.
    const QByteArray name = symbolName.toUtf8().toHex();
    QString url;
    url.reserve(17 + 8 + 1 + name.size());
    url += QLatin1StringView("image://symbol/s/");
    // The array has no terminating null, so its length must be passed.
    url += QLatin1StringView(hex, 8);
    url += QLatin1Char('/');
    url += QLatin1StringView(name);
    return url;
}

QString SymbolImageProvider::appIconUrl(const QString& executablePath)
{
    return QStringLiteral("image://symbol/a/") + QString::fromLatin1(executablePath.toUtf8().toHex());
}

QImage SymbolImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const QSize side = sideFor(requestedSize);
    QImage image;
    const QStringList parts = id.split(QLatin1Char('/'));
    if (parts.size() == 3 && parts[0] == QLatin1String("s")) {
        const QString name = QString::fromUtf8(QByteArray::fromHex(parts[2].toLatin1()));
        image = SymbolCatalog::render(name, side, colorFromHex(parts[1]));
    } else if (parts.size() == 2 && parts[0] == QLatin1String("a")) {
        const QString path = QString::fromUtf8(QByteArray::fromHex(parts[1].toLatin1()));
        // An application without an icon gets the app symbol in white.
        if (auto icon = AppIconLookup::icon(path, side))
            image = *icon;
        else
            image = SymbolCatalog::render(QStringLiteral("app"), side, Qt::white);
    } else {
        image = SymbolCatalog::renderFallback(side, Qt::white);
    }
    if (size)
        *size = image.size();
    return image;
}

} // namespace Platform
