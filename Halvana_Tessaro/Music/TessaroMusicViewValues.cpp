/*
 * Turns track fields and slot geometry into what the music views display, and keeps the sneak peek
 * layout in step with its inputs. The value functions hold no state, so a result depends only on
 * the arguments passed. The layout's setters each store their input, rebuild the layout and only
 * then emit inputsChanged, so a listener reads the finished result.
 */
#include "Halvana_Tessaro/Music/TessaroMusicViewValues.h"

#include "Platform/Symbols/SymbolImageProvider.h"

#include <algorithm>
#include <cmath>

QString TessaroMusicViewValues::sneakPeekText(const QString& songName, const QString& artistName)
{
    const QString title = songName.trimmed();
    const QString artist = artistName.trimmed();
    return artist.isEmpty() ? title : title + QStringLiteral("  \u2022  ") + artist;
}

QColor TessaroMusicViewValues::sourceAccentColor(TessaroMusicSource source)
{
    switch (source) {
    case TessaroMusicSource::appleMusic: return QColor(255, 59, 48);
    case TessaroMusicSource::spotify: return QColor(52, 199, 89);
    case TessaroMusicSource::none: break;
    }
    return QColor(255, 149, 0);
}

QString TessaroMusicViewValues::placeholderSymbol(TessaroMusicSource source)
{
    return source == TessaroMusicSource::spotify ? QStringLiteral("dot.radiowaves.left.and.right") : QStringLiteral("music.note");
}

QString TessaroMusicViewValues::playSymbol(bool isPlaying, bool isLive)
{
    if (!isPlaying)
        return QStringLiteral("play.fill");
    return isLive ? QStringLiteral("stop.fill") : QStringLiteral("pause.fill");
}

double TessaroMusicViewValues::timeLabelFontSize(const QString& elapsedText)
{
    // "1:02:03" splits into three parts and gives 9; "12:34" splits into two and gives 10.
    return elapsedText.split(QLatin1Char(':')).size() == 3 ? 9 : 10;
}

QString TessaroMusicViewValues::symbolUrl(const QString& name, const QColor& color)
{
    return Platform::SymbolImageProvider::symbolUrl(name, color);
}

double TessaroMusicViewValues::artworkVisualWidth(const HalvanaSlotGeometry& geometry)
{
    return geometry.geometry().artworkVisualWidth();
}

double TessaroMusicViewValues::waveformVisualWidth(const HalvanaSlotGeometry& geometry)
{
    const auto& g = geometry.geometry();
    // A negative slot width becomes 0 first, then the accessory width caps it: a slot of 40 with
    // an accessory of 24 gives 24.
    return std::min(std::max(g.rightSlotWidth(), 0.0), g.accessoryVisualWidth());
}

double TessaroMusicViewValues::sneakPeekTextWidth(double measuredWidth)
{
    // A width of 40.2 gives 43; a negative one counts as 0 and gives 2.
    return std::ceil(std::max(0.0, measuredWidth)) + 2;
}

TessaroMusicSneakPeekLayout::TessaroMusicSneakPeekLayout(QObject* parent) : SneakPeekSlotLayoutModel(parent)
{
    // Set once here, since rebuild() leaves the left slot alone.
    setLeftSlotSizing(SneakPeekSlotSizing::empty());
    rebuild();
}

void TessaroMusicSneakPeekLayout::setSlotGeometry(const HalvanaSlotGeometry& geometry)
{
    m_slotGeometry = geometry;
    rebuild();
    emit inputsChanged();
}

void TessaroMusicSneakPeekLayout::setUsesExternalPill(bool pill)
{
    m_pill = pill;
    rebuild();
    emit inputsChanged();
}

void TessaroMusicSneakPeekLayout::setPlayButtonSize(double size)
{
    m_playButtonSize = size;
    rebuild();
    emit inputsChanged();
}

void TessaroMusicSneakPeekLayout::rebuild()
{
    const LiveActivityGeometry& g = m_slotGeometry.geometry();
    // A pill is half as wide again, in whole units and at least 1: a total width of 201 gives
    // 301.5, rounded to 302.
    const double width = m_pill ? std::max(1.0, std::round(1.5 * g.totalWidth())) : g.totalWidth();
    setGeometry(SneakPeekGeometry(width, SneakPeekGeometry::defaultContentHeight, g, std::nullopt, std::nullopt, 6, 4));
    setRightSlotSizing(SneakPeekSlotSizing::fixed(m_playButtonSize));
    setSideSpacing(SneakPeekGeometry::defaultSideSpacing);
}
