#pragma once

#include "Halvana_Tessaro/Music/TessaroMusicSnapshot.h"
#include "HalvanaKit/SlotViews/HalvanaSlotGeometry.h"
#include "HalvanaKit/Views/SneakPeekSlotLayoutModel.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the music views compute: texts, colours, symbols and sizes. The QML
// views only bind to these.
class TessaroMusicViewValues : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Title and artist trimmed, joined with "  •  " when there is an artist.
    Q_INVOKABLE static QString sneakPeekText(const QString& songName, const QString& artistName);
    // Red for the built-in role, green for the streaming one, orange for none.
    Q_INVOKABLE static QColor sourceAccentColor(TessaroMusicTypes::TessaroMusicSource source);
    Q_INVOKABLE static QString placeholderSymbol(TessaroMusicTypes::TessaroMusicSource source);
    Q_INVOKABLE static QString playSymbol(bool isPlaying, bool isLive);
    Q_INVOKABLE static QString playHelp(bool isPlaying) { return isPlaying ? QStringLiteral("Pause") : QStringLiteral("Play"); }
    // 9 when the elapsed text shows hours, else 10 (both time labels follow it).
    Q_INVOKABLE static double timeLabelFontSize(const QString& elapsedText);
    Q_INVOKABLE static QString symbolUrl(const QString& name, const QColor& color);
    // The compact panel's artwork and waveform sides.
    Q_INVOKABLE static double artworkVisualWidth(const HalvanaSlotGeometry& geometry);
    Q_INVOKABLE static double waveformVisualWidth(const HalvanaSlotGeometry& geometry);
    // Half-away rounding up of a text width plus 2, as the sneak peek frames its text.
    Q_INVOKABLE static double sneakPeekTextWidth(double measuredWidth);
};

// The music sneak peek's three-slot layout over the compact geometry: no left
// slot, the play button's fixed right slot.
class TessaroMusicSneakPeekLayout : public SneakPeekSlotLayoutModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(HalvanaSlotGeometry slotGeometry READ slotGeometry WRITE setSlotGeometry NOTIFY inputsChanged)
    Q_PROPERTY(bool usesExternalPill READ usesExternalPill WRITE setUsesExternalPill NOTIFY inputsChanged)
    Q_PROPERTY(double playButtonSize READ playButtonSize WRITE setPlayButtonSize NOTIFY inputsChanged)
public:
    explicit TessaroMusicSneakPeekLayout(QObject* parent = nullptr);
    HalvanaSlotGeometry slotGeometry() const { return m_slotGeometry; }
    void setSlotGeometry(const HalvanaSlotGeometry& geometry);
    bool usesExternalPill() const { return m_pill; }
    void setUsesExternalPill(bool pill);
    double playButtonSize() const { return m_playButtonSize; }
    void setPlayButtonSize(double size);

signals:
    void inputsChanged();

private:
    void rebuild();
    HalvanaSlotGeometry m_slotGeometry;
    bool m_pill = false;
    double m_playButtonSize = 24;
};
