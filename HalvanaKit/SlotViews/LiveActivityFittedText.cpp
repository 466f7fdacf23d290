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
void LiveActivityFittedText::setInput(V& field, const V& value, void (LiveActivityFittedText::*changed)())
{
    if (field == value)
        return;
    field = value;
    emit(this->*changed)();
    refit();
}

void LiveActivityFittedText::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    m_ends.reset();
    emit textChanged();
    refit();
}

const std::vector<qsizetype>& LiveActivityFittedText::ends() const
{
    if (!m_ends) {
        m_ends.emplace();
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text);
        while (finder.toNextBoundary() != -1)
            if (finder.position() > 0)
                m_ends->push_back(finder.position());
    }
    return *m_ends;
}

void LiveActivityFittedText::setFontSize(double size) { setInput(m_fontSize, size, &LiveActivityFittedText::fontSizeChanged); }
void LiveActivityFittedText::setWeight(int weight) { setInput(m_weight, weight, &LiveActivityFittedText::weightChanged); }
void LiveActivityFittedText::setMinimumPixelSize(int size)
{
    setInput(m_minimumPixelSize, size, &LiveActivityFittedText::minimumPixelSizeChanged);
}
void LiveActivityFittedText::setViewWidth(double width) { setInput(m_viewWidth, width, &LiveActivityFittedText::viewWidthChanged); }

double LiveActivityFittedText::leadingWidth(int count, int size) const
{
    if (count <= 0)
        return 0;
    const QByteArray utf8 = QStringView(m_text).left(ends()[std::size_t(count - 1)]).toUtf8();
    return m_measurer->width({utf8.constData(), std::size_t(utf8.size())}, size,
                             LiveActivitySlotPlacement::measuringWeight(m_weight));
}

// Few characters are narrower than a quarter of the size: the first guess
// is seldom short (and a short one doubles).
int LiveActivityFittedText::firstGuess(int size) const
{
    return int(std::clamp(std::ceil(m_viewWidth / (0.25 * size)) + 1, 1.0, 1e6));
}

// A line only grows with the characters added to it, so a leading part
// wider than the view says the whole text is.
int LiveActivityFittedText::overflowingPart(int size) const
{
    const int total = int(ends().size());
    int count = std::min(firstGuess(size), std::max(1, total));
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
    // A text the first look would measure whole costs the Text's own fit no
    // more layouts than the search here (one where it fits), and this none.
    // It has no more characters than code units, so most are told by their
    // length alone.
    const auto isShort = [&] {
        return m_text.size() <= firstGuess(large) || int(ends().size()) <= firstGuess(large);
    };
    const bool fitsItself = std::any_of(m_text.cbegin(), m_text.cend(), breaksLine)
        || (m_viewWidth > 0 && !m_text.isEmpty() && isShort());
    if (!fitsItself && !m_text.isEmpty() && m_viewWidth > 0) {
        const int total = int(ends().size());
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
            shown = m_text.left(ends()[std::size_t(past - 1)]);
        }
    }
    // The fit's mode and size first: the Text lays out the new text once.
    if (fitsItself != m_fitsItself) {
        m_fitsItself = fitsItself;
        emit fitsItselfChanged();
    }
    if (size != m_pixelSize) {
        m_pixelSize = size;
        emit pixelSizeChanged();
    }
    if (shown != m_shownText) {
        m_shownText = std::move(shown);
        emit shownTextChanged();
    }
}
