#include "HalvanaKit/SlotViews/LiveActivityFittedText.h"

#include "HalvanaKit/SlotViews/LiveActivitySlotPlacement.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

// Characters after the cut kept in the shown text: the glyphs before it are
// shaped (kerned, joined) with the characters that follow them.
constexpr int kShapingContext = 4;

bool breaksLine(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// The font's size as the Text resolves it: whole pixels, at least one.
int wholePixels(double size)
{
    if (!std::isfinite(size) || size <= 0)
        return 1;
    return int(std::clamp(std::round(size), 1.0, 4096.0));
}

} // namespace

LiveActivityFittedText::LiveActivityFittedText(QObject* parent)
    : LiveActivityFittedText(Platform::TextMeasurer::current(), parent)
{
}

LiveActivityFittedText::LiveActivityFittedText(const Platform::TextMeasurer& measurer, QObject* parent)
    : QObject(parent), m_measurer(&measurer)
{
    refit();
}

template <typename V>
void LiveActivityFittedText::setInput(V& field, const V& value)
{
    if (field == value)
        return;
    field = value;
    emit inputChanged();
    refit();
}

void LiveActivityFittedText::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    m_ends.clear();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text);
    while (finder.toNextBoundary() != -1)
        if (finder.position() > 0)
            m_ends.push_back(finder.position());
    emit inputChanged();
    refit();
}

void LiveActivityFittedText::setFontSize(double size) { setInput(m_fontSize, size); }
void LiveActivityFittedText::setWeight(int weight) { setInput(m_weight, weight); }
void LiveActivityFittedText::setMinimumPixelSize(int size) { setInput(m_minimumPixelSize, size); }
void LiveActivityFittedText::setViewWidth(double width) { setInput(m_viewWidth, width); }

double LiveActivityFittedText::leadingWidth(int count, int size) const
{
    if (count <= 0)
        return 0;
    const QByteArray utf8 = QStringView(m_text).left(m_ends[std::size_t(count - 1)]).toUtf8();
    return m_measurer->width({utf8.constData(), std::size_t(utf8.size())}, size,
                             LiveActivitySlotPlacement::measuringWeight(m_weight));
}

// A line only grows with the characters added to it, so a leading part
// wider than the view says the whole text is.
int LiveActivityFittedText::overflowingPart(int size) const
{
    const int total = int(m_ends.size());
    // Few characters are narrower than a quarter of the size: the first
    // guess is seldom short (and a short one doubles).
    int count = int(std::clamp(std::ceil(m_viewWidth / (0.25 * size)) + 1, 1.0, double(std::max(1, total))));
    for (;;) {
        count = std::min(total, count);
        if (leadingWidth(count, size) > m_viewWidth)
            return count;
        if (count == total)
            return 0;
        count *= 2;
    }
}

int LiveActivityFittedText::fewestOverflowing(int size, int overflowing) const
{
    int fits = 0;
    while (overflowing - fits > 1) {
        const int middle = (fits + overflowing) / 2;
        if (leadingWidth(middle, size) > m_viewWidth)
            overflowing = middle;
        else
            fits = middle;
    }
    return overflowing;
}

void LiveActivityFittedText::refit()
{
    const int large = wholePixels(m_fontSize);
    int size = large;
    QString shown = m_text;
    bool exact = std::none_of(m_text.cbegin(), m_text.cend(), breaksLine);
    if (exact && !m_ends.empty() && m_viewWidth > 0) {
        const int total = int(m_ends.size());
        // The search Qt Quick's horizontal fit makes: the font's size first,
        // then halves between what fitted and what did not, ending at the
        // minimum when nothing fits.
        int small = std::min(std::max(1, m_minimumPixelSize), large);
        int top = large;
        int overflowing = 0;
        for (;;) {
            overflowing = overflowingPart(size);
            if (overflowing > 0) {
                top = size - 1;
                if (small > top)
                    break;
                size = (small + top) / 2;
                continue;
            }
            small = size;
            if (small == top)
                break;
            size = (small + top + 1) / 2;
        }
        if (overflowing > 0) {
            const int past = std::min(total, fewestOverflowing(size, overflowing) + kShapingContext);
            shown = m_text.left(m_ends[std::size_t(past - 1)]);
        }
    }
    if (size == m_pixelSize && shown == m_shownText && exact == m_exact)
        return;
    m_pixelSize = size;
    m_shownText = shown;
    m_exact = exact;
    emit fittedChanged();
}
