#pragma once

// The one line a shrink-to-fit Text draws, worked out once per change: the
// size Qt Quick's horizontal fit settles on (a search over whole pixel sizes,
// from the font's down to the minimum, for the largest whose line fits the
// width) and, where even the minimum does not fit, only the leading
// characters that can show before the ellipsis (and a few after them, so
// the glyphs before the cut are shaped as in the whole text). A Text given
// these at a fixed size draws what the fitting Text drew, laying out a long
// text once instead of once per size tried, and only the part that shows.
// Text of more than one line is left to the Text's own fitting (exact false).

#include "Platform/Interfaces/TextMeasurer.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

class LiveActivityFittedText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY inputChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY inputChanged)
    Q_PROPERTY(int weight READ weight WRITE setWeight NOTIFY inputChanged)
    Q_PROPERTY(int minimumPixelSize READ minimumPixelSize WRITE setMinimumPixelSize NOTIFY inputChanged)
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY inputChanged)
    Q_PROPERTY(int pixelSize READ pixelSize NOTIFY fittedChanged)
    Q_PROPERTY(QString shownText READ shownText NOTIFY fittedChanged)
    Q_PROPERTY(bool exact READ exact NOTIFY fittedChanged)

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
    bool exact() const { return m_exact; }

signals:
    void inputChanged();
    void fittedChanged();

private:
    template <typename V>
    void setInput(V& field, const V& value);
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
    std::vector<qsizetype> m_ends; // where each user-perceived character ends
    int m_pixelSize = 12;
    QString m_shownText;
    bool m_exact = true;
};
