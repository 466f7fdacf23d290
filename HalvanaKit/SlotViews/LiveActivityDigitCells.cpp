/*
 * Keeps a text as a list of cells, one row per character, and tells views whether a change rolls
 * the cells in place or replaces them. Text and colour both go through change(), which sends
 * dataChanged for a roll and resets the model otherwise. relayout() derives widths and offsets
 * from the characters and the font, so it has to run after either is set. Scale, origin and fit
 * are not stored but worked out from the current widths when read.
 */
#include "HalvanaKit/SlotViews/LiveActivityDigitCells.h"

#include "HalvanaKit/SlotViews/LiveActivitySlotPlacement.h"
#include "HalvanaKit/SlotViews/NumericTextRules.h"

#include <algorithm>
#include <cmath>

namespace {
// Digits of other scripts do not count here, so a change between them measures the cells again.
// The size test also keeps front() off an empty string.
bool isAsciiDigit(const QString& c) { return c.size() == 1 && c.front() >= QLatin1Char('0') && c.front() <= QLatin1Char('9'); }
} // namespace

LiveActivityDigitCells::LiveActivityDigitCells(QObject* parent) : LiveActivityDigitCells(Platform::TextMeasurer::current(), parent)
{
}

// The measurer is kept by pointer and must outlive the model.
LiveActivityDigitCells::LiveActivityDigitCells(const Platform::TextMeasurer& measurer, QObject* parent)
    : QAbstractListModel(parent), m_measurer(&measurer)
{
    // Even without characters this sets the line height, so a view can be sized before its text
    // arrives.
    relayout();
}

int LiveActivityDigitCells::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_characters.size());
}

QVariant LiveActivityDigitCells::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_characters.size())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
    case CharacterRole: return m_characters[index.row()];
    case CellXRole: return m_offsets[row];
    case CellWidthRole: return m_widths[row];
    case PreviousCharacterRole: return m_previous[index.row()];
    // One direction serves all rows: the one stored at the last roll by value, or the current
    // countsDown.
    case RollsUpRole: return m_rollsWithValue ? m_rollsUp : !m_countsDown;
    case RollSerialRole: return m_rollSerials[row];
    default: return {};
    }
}

QHash<int, QByteArray> LiveActivityDigitCells::roleNames() const
{
    return {{CharacterRole, "character"},
            {CellXRole, "cellX"},
            {CellWidthRole, "cellWidth"},
            {PreviousCharacterRole, "previousCharacter"},
            {RollsUpRole, "rollsUp"},
            {RollSerialRole, "rollSerial"}};
}

// Serves the inputs that leave the cells alone, so no row is touched. The signal is this class's
// own and hides the base model's layoutChanged; a view connected to the base signal does not
// reload when, say, the width changes.
template <typename V>
void LiveActivityDigitCells::setLayoutInput(V& field, const V& value)
{
    if (field == value)
        return;
    field = value;
    emit layoutChanged();
}

// Another font measures every cell again.
void LiveActivityDigitCells::setFontSize(double size)
{
    if (m_fontSize == size)
        return;
    beginResetModel();
    m_fontSize = size;
    relayout();
    endResetModel();
    emit layoutChanged();
}

void LiveActivityDigitCells::setWeight(int weight)
{
    if (m_weight == weight)
        return;
    beginResetModel();
    m_weight = weight;
    relayout();
    endResetModel();
    emit layoutChanged();
}
void LiveActivityDigitCells::setCountsDown(bool countsDown) { setLayoutInput(m_countsDown, countsDown); }
void LiveActivityDigitCells::setInWindow(bool inWindow) { setLayoutInput(m_inWindow, inWindow); }
void LiveActivityDigitCells::setViewWidth(double width) { setLayoutInput(m_viewWidth, width); }
void LiveActivityDigitCells::setMinimumScale(double scale) { setLayoutInput(m_minimumScale, scale); }
void LiveActivityDigitCells::setTrailing(bool trailing) { setLayoutInput(m_trailing, trailing); }
void LiveActivityDigitCells::setCentered(bool centered) { setLayoutInput(m_centered, centered); }
void LiveActivityDigitCells::setRollsWithValue(bool rollsWithValue) { setLayoutInput(m_rollsWithValue, rollsWithValue); }
void LiveActivityDigitCells::setViewHeight(double height) { setLayoutInput(m_viewHeight, height); }

// Offsets are running sums of the widths: cells of 8, 8 and 4 start at 0, 8 and 16, and the
// content is 20 wide.
void LiveActivityDigitCells::relayout()
{
    const auto weight = LiveActivitySlotPlacement::measuringWeight(m_weight);
    m_widths = NumericTextRules::cellWidths(m_characters, m_fontSize, weight, *m_measurer);
    m_offsets.assign(m_widths.size(), 0);
    m_contentWidth = 0;
    for (std::size_t i = 0; i < m_widths.size(); ++i) {
        m_offsets[i] = m_contentWidth;
        m_contentWidth += m_widths[i];
    }
    // A new length makes the old characters and serials useless, so both start over. At an equal
    // length they survive, so a new font does not look like a roll.
    if (m_previous.size() != m_characters.size()) {
        m_previous = m_characters;
        m_rollSerials.assign(m_characters.size(), 0);
    }
    const double lineHeight = std::ceil(m_measurer->lineHeight(m_fontSize, weight));
    if (lineHeight != m_lineHeight) {
        m_lineHeight = lineHeight;
        emit lineHeightChanged();
    }
}

// Setting text and colour one after the other makes two changes, and the first may start a roll
// that the second cuts off. apply() makes them one.
void LiveActivityDigitCells::setText(const QString& text) { change(text, m_color); }
void LiveActivityDigitCells::setColor(const QColor& color) { change(m_text, color); }
void LiveActivityDigitCells::apply(const QString& text, const QColor& color) { change(text, color); }

void LiveActivityDigitCells::change(const QString& text, const QColor& color)
{
    const bool textDiffers = text != m_text;
    const bool colorDiffers = color != m_color;
    if (!textDiffers && !colorDiffers)
        return;
    const QStringList characters = textDiffers ? NumericTextRules::splitCharacters(text) : m_characters;
    m_text = text;
    m_color = color;
    // Only a change of as many characters in one colour rolls, and only in a
    // shown view.
    const bool rolls = textDiffers && !colorDiffers && m_inWindow && characters.size() == m_characters.size()
        && !m_characters.isEmpty();
    if (rolls) {
        const QStringList previous = m_characters;
        // Decided before any notice goes out, because views read the direction while handling it.
        if (m_rollsWithValue)
            m_rollsUp = NumericTextRules::numericValue(characters) >= NumericTextRules::numericValue(previous);
        // A digit in place of a digit keeps its cell (every digit is as wide
        // as the widest): a counter measures its cells once a length.
        bool sameCells = true;
        // From 12:59 to 13:00 the widths stay, since the colon is the same and digits replace
        // digits. A digit giving way to a minus sign fails the test.
        for (int i = 0; i < characters.size() && sameCells; ++i)
            sameCells = characters[i] == previous[i] || (isAsciiDigit(characters[i]) && isAsciiDigit(previous[i]));
        m_characters = characters;
        const auto widths = m_widths;
        const double contentWidth = m_contentWidth;
        if (!sameCells)
            relayout();
        // One notice for the span of changed cells: a view visits its cells
        // once per notice, so a notice per cell would cost cells x changes.
        int first = -1;
        int last = -1;
        // From 12:59 to 13:00 cells 1, 3 and 4 change, so the notice spans 1 to 4. The colon at 2
        // lies inside it but keeps its serial, which tells a view that it did not roll.
        for (int i = 0; i < m_characters.size(); ++i) {
            if (m_characters[i] == previous[i])
                continue;
            m_previous[i] = previous[i];
            ++m_rollSerials[static_cast<std::size_t>(i)];
            first = first < 0 ? i : first;
            last = i;
        }
        if (first >= 0)
            emit dataChanged(index(first), index(last), {CharacterRole, PreviousCharacterRole, RollsUpRole, RollSerialRole});
        // One cell of another width shifts those after it, so this notice covers the whole row.
        if (widths != m_widths)
            emit dataChanged(index(0), index(static_cast<int>(m_characters.size()) - 1), {CellXRole, CellWidthRole});
        emit textChanged();
        if (contentWidth != m_contentWidth)
            emit layoutChanged();
        return;
    }
    beginResetModel();
    m_characters = characters;
    // Emptied so that relayout() sees a length mismatch and restarts the previous characters and
    // serials. Without this, a replacement of equal length would keep those of the old text.
    m_previous.clear();
    relayout();
    endResetModel();
    // Signals wait until the reset has ended, so listeners find text, cells and widths in
    // agreement.
    if (textDiffers)
        emit textChanged();
    if (colorDiffers)
        emit colorChanged();
    emit layoutChanged();
}

// Gives 1 while either width is zero, which also avoids dividing by it. Content of 50 in a view of
// 40 gives 0.8; with a minimum of 0.9 it stays at 0.9, takes 45 and no longer fits.
double LiveActivityDigitCells::scale() const
{
    if (!(m_contentWidth > 0) || !(m_viewWidth > 0) || m_contentWidth <= m_viewWidth)
        return 1;
    return std::max(m_minimumScale, m_viewWidth / m_contentWidth);
}

// The small allowance absorbs rounding, as a width divided and multiplied back may land just above
// the view's.
bool LiveActivityDigitCells::fits() const { return m_contentWidth * scale() <= m_viewWidth + 1e-6; }

// Only the centred origin is rounded: content of 33 in a view of 100 starts at 33 instead of 33.5.
// Content too wide for the view gets a negative origin when centred or trailing.
double LiveActivityDigitCells::originX() const
{
    if (m_centered)
        return std::floor((m_viewWidth - m_contentWidth * scale()) * 0.5);
    return m_trailing ? m_viewWidth - m_contentWidth * scale() : 0;
}

// A line of 15 in a view of 20 starts at 2, not 2.5; in a view of 12 it starts above the top, at
// -2.
double LiveActivityDigitCells::originY() const { return std::floor((m_viewHeight - m_lineHeight) * 0.5); }
