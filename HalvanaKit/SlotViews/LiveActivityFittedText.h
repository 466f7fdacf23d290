#pragma once

// The one line a shrink-to-fit Text draws, worked out once per change: the
// size Qt Quick's horizontal fit settles on (a search over whole pixel sizes,
// from the font's down to the minimum, for the largest whose line fits the
// width) and, where even the minimum does not fit, only the leading
// characters that can show before the ellipsis (and a few after them, so
// the glyphs before the cut are shaped as in the whole text). A Text given
// these at a fixed size draws what the fitting Text drew, laying out a long
// text once instead of once per size tried, and only the part that shows.
// A text no longer than what a first look at it would measure, or of more
// than one line, is left to the Text's own fitting (fitsItself): a text that
// fits is then laid out once, by the Text, and measured nowhere else.
// Each output has its own signal, so a new text that keeps its size
// re-reads the shown text alone.

#include "Platform/Interfaces/TextMeasurer.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class LiveActivityFittedText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(int weight READ weight WRITE setWeight NOTIFY weightChanged)
    Q_PROPERTY(int minimumPixelSize READ minimumPixelSize WRITE setMinimumPixelSize NOTIFY minimumPixelSizeChanged)
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY viewWidthChanged)
    Q_PROPERTY(int pixelSize READ pixelSize NOTIFY pixelSizeChanged)
    Q_PROPERTY(QString shownText READ shownText NOTIFY shownTextChanged)
    Q_PROPERTY(bool fitsItself READ fitsItself NOTIFY fitsItselfChanged)

public:
    explicit LiveActivityFittedText(QObject* parent = nullptr);
    LiveActivityFittedText(const Platform::TextMeasurer& measurer, QObject* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size);
    int weight() const { return m_weight; }
    void setWeight(int weight);
    int minimumPixelSize() const { return m_minimumPixelSize; }
    void setMinimumPixelSize(int size);
    double viewWidth() const { return m_viewWidth; }
    void setViewWidth(double width);

    int pixelSize() const { return m_pixelSize; }
    QString shownText() const { return m_shownText; }
    bool fitsItself() const { return m_fitsItself; }

signals:
    void textChanged();
    void fontSizeChanged();
    void weightChanged();
    void minimumPixelSizeChanged();
    void viewWidthChanged();
    void pixelSizeChanged();
    void shownTextChanged();
    void fitsItselfChanged();

private:
    template <typename V>
    void setInput(V& field, const V& value, void (LiveActivityFittedText::*changed)());
    // How many leading characters a first look at `size` measures.
    int firstGuess(int size) const;
    void refit();
    // The width of the first `count` characters at a whole pixel size.
    double leadingWidth(int count, int size) const;
    // How many leading characters are found wider than the view at `size`
    // (0 when the whole text fits), and the fewest that are.
    int overflowingPart(int size) const;
    int fewestOverflowing(int size, int overflowing) const;

    const Platform::TextMeasurer* m_measurer;
    QString m_text;
    double m_fontSize = 12;
    int m_weight = 600;
    int m_minimumPixelSize = 1;
    double m_viewWidth = 0;
    // Where each user-perceived character ends, found once a text is fitted here.
    const std::vector<qsizetype>& ends() const;
    mutable std::optional<std::vector<qsizetype>> m_ends;
    int m_pixelSize = 12;
    QString m_shownText;
    bool m_fitsItself = false;
};
