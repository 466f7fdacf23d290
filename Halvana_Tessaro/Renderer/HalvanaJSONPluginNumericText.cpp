/*
 * Turns a text into a list model with one row per character, and holds the geometry a view needs
 * to centre those rows. Text and colour setters all lead to applyChange, where
 * NumericTextRules::decide picks a roll, a rebuild or neither from the old and new characters, the
 * colours and the window state. A roll keeps the rows and updates their data, while a rebuild
 * resets the model. In both cases relayout must follow the new characters, because widths and
 * offsets are derived from them.
 */
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginNumericText.h"

#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

HalvanaJSONPluginNumericTextModel::HalvanaJSONPluginNumericTextModel(QObject* parent)
    : HalvanaJSONPluginNumericTextModel(Platform::TextMeasurer::current(), parent)
{
}

// The measurer is kept as a pointer and used again on each relayout, so it must outlive the model.
HalvanaJSONPluginNumericTextModel::HalvanaJSONPluginNumericTextModel(const Platform::TextMeasurer& measurer, QObject* parent)
    : QAbstractListModel(parent), m_measurer(&measurer)
{
    // Rounded up to a whole unit, so a measured 16.2 gives 17; originY centres with this value.
    m_glyphHeight = std::ceil(m_measurer->lineHeight(pluginNumericFontSize, pluginNumericFontWeight));
}

qreal HalvanaJSONPluginNumericTextModel::fontSize() const { return pluginNumericFontSize; }

int HalvanaJSONPluginNumericTextModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a cell, and cells have no children in a flat list.
    return parent.isValid() ? 0 : static_cast<int>(m_characters.size());
}

QVariant HalvanaJSONPluginNumericTextModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_characters.size())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
    case CharacterRole: return m_characters[index.row()];
    // The bounds checks on this and the other per-cell arrays give a neutral value if an array is
    // shorter than the character list.
    case CellXRole: return row < m_offsets.size() ? m_offsets[row] : 0.0;
    case CellWidthRole: return row < m_widths.size() ? m_widths[row] : 0.0;
    case PreviousCharacterRole: return row < std::size_t(m_previous.size()) ? m_previous[index.row()] : QString();
    // The direction is one value for the whole text, so each row reports the same one.
    case RollsUpRole: return m_rollsUp;
    case RollSerialRole: return row < m_rollSerials.size() ? m_rollSerials[row] : 0;
    default: return {};
    }
}

QHash<int, QByteArray> HalvanaJSONPluginNumericTextModel::roleNames() const
{
    return {{CharacterRole, "character"},
            {CellXRole, "cellX"},
            {CellWidthRole, "cellWidth"},
            {PreviousCharacterRole, "previousCharacter"},
            {RollsUpRole, "rollsUp"},
            {RollSerialRole, "rollSerial"}};
}

void HalvanaJSONPluginNumericTextModel::setText(const QString& text) { applyChange(text, m_color); }

void HalvanaJSONPluginNumericTextModel::setColor(const QColor& color) { applyChange(m_text, color); }

void HalvanaJSONPluginNumericTextModel::apply(const QString& text, const QColor& color) { applyChange(text, color); }

void HalvanaJSONPluginNumericTextModel::setInWindow(bool inWindow)
{
    if (m_inWindow == inWindow)
        return;
    m_inWindow = inWindow;
    emit inWindowChanged();
}

void HalvanaJSONPluginNumericTextModel::setViewWidth(qreal width)
{
    if (m_viewWidth == width)
        return;
    m_viewWidth = width;
    emit layoutChanged();
}

void HalvanaJSONPluginNumericTextModel::setViewHeight(qreal height)
{
    if (m_viewHeight == height)
        return;
    m_viewHeight = height;
    emit layoutChanged();
}

qreal HalvanaJSONPluginNumericTextModel::contentWidth() const
{
    double sum = 0;
    for (double w : m_widths)
        sum += w;
    return sum;
}

// Flooring keeps the origin on whole units: a view of 51 and content of 20 give floor(15.5) = 15.
// Content wider than the view gives a negative origin, so it overhangs on both sides.
qreal HalvanaJSONPluginNumericTextModel::originX() const { return std::floor((m_viewWidth - contentWidth()) * 0.5); }

qreal HalvanaJSONPluginNumericTextModel::originY() const { return std::floor((m_viewHeight - m_glyphHeight) * 0.5); }

void HalvanaJSONPluginNumericTextModel::relayout()
{
    m_widths = NumericTextRules::cellWidths(m_characters, pluginNumericFontSize, pluginNumericFontWeight, *m_measurer);
    // Each offset is the sum of the widths before it: widths 8, 8, 4 give offsets 0, 8, 16.
    m_offsets.assign(m_widths.size(), 0);
    double x = 0;
    for (std::size_t i = 0; i < m_widths.size(); ++i) {
        m_offsets[i] = x;
        x += m_widths[i];
    }
}

void HalvanaJSONPluginNumericTextModel::applyChange(const QString& text, const QColor& color)
{
    const QStringList characters = NumericTextRules::splitCharacters(text);
    // Decided before any member is overwritten, since it compares the old characters and colour
    // with the new ones.
    const auto change = NumericTextRules::decide(m_characters, m_color, characters, color, m_inWindow);
    const bool textDiffers = text != m_text;
    const bool colorDiffers = color != m_color;
    m_text = text;
    m_color = color;
    using Mode = NumericTextRules::Change::Mode;
    if (change.mode == Mode::roll) {
        // Copies are taken because the leaving characters and old widths are still needed after
        // relayout replaces them.
        const QStringList previous = m_characters;
        const auto previousWidths = m_widths;
        m_characters = characters;
        relayout();
        m_rollsUp = change.up;
        if (m_previous.size() != m_characters.size()) {
            m_previous = previous;
            m_rollSerials.assign(std::size_t(m_characters.size()), 0);
        }
        // One notice for the span of changed cells (ascending): a view visits
        // its cells once per notice.
        for (int i : change.rolledIndexes) {
            m_previous[i] = previous[i];
            // The serial grows with each roll of this cell, so a view can tell a fresh roll from a
            // notice that merely covers the row. Going from "105" to "206" notifies rows 0 to 2,
            // but row 1 keeps its serial.
            ++m_rollSerials[static_cast<std::size_t>(i)];
        }
        if (!change.rolledIndexes.empty())
            emit dataChanged(index(change.rolledIndexes.front()), index(change.rolledIndexes.back()),
                             {CharacterRole, PreviousCharacterRole, RollsUpRole, RollSerialRole});
        // One cell's new width shifts those after it, so position and width are announced for the
        // whole row range.
        if (previousWidths != m_widths && !m_characters.isEmpty())
            emit dataChanged(index(0), index(static_cast<int>(m_characters.size()) - 1), {CellXRole, CellWidthRole});
        emit layoutChanged();
    } else if (change.mode == Mode::rebuild) {
        beginResetModel();
        m_characters = characters;
        // Previous equals current and serials restart at 0, so rebuilt cells carry no leaving
        // character.
        m_previous = characters;
        m_rollSerials.assign(std::size_t(characters.size()), 0);
        relayout();
        ++m_rebuildCount;
        endResetModel();
        emit layoutChanged();
    }
    // Sent last and for either mode or none, so listeners read a model that already matches the
    // new text.
    if (textDiffers)
        emit textChanged();
    if (colorDiffers)
        emit colorChanged();
}
