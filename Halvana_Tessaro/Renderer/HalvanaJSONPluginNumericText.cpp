#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginNumericText.h"

#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRenderer.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace NumericTextRules {

QStringList splitCharacters(const QString& text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start)
            result << text.mid(start, end - start);
        start = end;
    }
    return result;
}

double numericValue(const QStringList& characters)
{
    QString kept;
    for (const QString& c : characters) {
        if (c == QLatin1String(".")) {
            kept += c;
            continue;
        }
        const QChar first = c.isEmpty() ? QChar() : c.front();
        if (c.size() <= 2 && (first.isNumber() || (first.isHighSurrogate() && QChar::isNumber(c.toUcs4().value(0)))))
            kept += c;
    }
    if (kept.isEmpty())
        return 0;
    // Only ASCII digits and one point read as a number; other numerals do not.
    const QByteArray ascii = kept.toUtf8();
    if (ascii.size() != kept.size() || ascii.count('.') > 1 || ascii == ".")
        return 0;
    char* end = nullptr;
    const double value = std::strtod(ascii.constData(), &end);
    if (end != ascii.constData() + ascii.size() || !std::isfinite(value))
        return 0;
    return value;
}

Change decide(const QStringList& oldCharacters, const QColor& oldColor, const QStringList& newCharacters,
              const QColor& newColor, bool inWindow)
{
    Change change;
    const bool sameColor = oldColor == newColor;
    if (newCharacters == oldCharacters) {
        change.mode = sameColor ? Change::Mode::none : Change::Mode::rebuild;
        return change;
    }
    change.up = numericValue(newCharacters) >= numericValue(oldCharacters);
    if (!sameColor || !inWindow || newCharacters.size() != oldCharacters.size()) {
        change.mode = Change::Mode::rebuild;
        return change;
    }
    change.mode = Change::Mode::roll;
    for (int i = 0; i < newCharacters.size(); ++i)
        if (newCharacters[i] != oldCharacters[i])
            change.rolledIndexes.push_back(i);
    return change;
}

std::vector<double> cellWidths(const QStringList& characters, double fontSize, Platform::FontWeight weight,
                               const Platform::TextMeasurer& measurer)
{
    double digitWidth = 0;
    for (char d = '0'; d <= '9'; ++d)
        digitWidth = std::max(digitWidth, measurer.width(std::string_view(&d, 1), fontSize, weight));
    digitWidth = std::ceil(digitWidth);
    std::vector<double> widths;
    widths.reserve(characters.size());
    for (const QString& c : characters) {
        const bool asciiDigit = c.size() == 1 && c.front() >= QLatin1Char('0') && c.front() <= QLatin1Char('9');
        widths.push_back(asciiDigit ? digitWidth : std::ceil(measurer.width(c.toStdString(), fontSize, weight)));
    }
    return widths;
}

} // namespace NumericTextRules

HalvanaJSONPluginNumericTextModel::HalvanaJSONPluginNumericTextModel(QObject* parent)
    : HalvanaJSONPluginNumericTextModel(Platform::TextMeasurer::current(), parent)
{
}

HalvanaJSONPluginNumericTextModel::HalvanaJSONPluginNumericTextModel(const Platform::TextMeasurer& measurer, QObject* parent)
    : QAbstractListModel(parent), m_measurer(&measurer)
{
    m_glyphHeight = std::ceil(m_measurer->lineHeight(pluginNumericFontSize, pluginNumericFontWeight));
}

qreal HalvanaJSONPluginNumericTextModel::fontSize() const { return pluginNumericFontSize; }

int HalvanaJSONPluginNumericTextModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_characters.size());
}

QVariant HalvanaJSONPluginNumericTextModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_characters.size())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
    case CharacterRole: return m_characters[index.row()];
    case CellXRole: return row < m_offsets.size() ? m_offsets[row] : 0.0;
    case CellWidthRole: return row < m_widths.size() ? m_widths[row] : 0.0;
    default: return {};
    }
}

QHash<int, QByteArray> HalvanaJSONPluginNumericTextModel::roleNames() const
{
    return {{CharacterRole, "character"}, {CellXRole, "cellX"}, {CellWidthRole, "cellWidth"}};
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

qreal HalvanaJSONPluginNumericTextModel::originX() const { return std::floor((m_viewWidth - contentWidth()) * 0.5); }

qreal HalvanaJSONPluginNumericTextModel::originY() const { return std::floor((m_viewHeight - m_glyphHeight) * 0.5); }

void HalvanaJSONPluginNumericTextModel::relayout()
{
    m_widths = NumericTextRules::cellWidths(m_characters, pluginNumericFontSize, pluginNumericFontWeight, *m_measurer);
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
    const auto change = NumericTextRules::decide(m_characters, m_color, characters, color, m_inWindow);
    const bool textDiffers = text != m_text;
    const bool colorDiffers = color != m_color;
    m_text = text;
    m_color = color;
    using Mode = NumericTextRules::Change::Mode;
    if (change.mode == Mode::roll) {
        const QStringList previous = m_characters;
        const auto previousWidths = m_widths;
        m_characters = characters;
        relayout();
        for (int i : change.rolledIndexes) {
            emit dataChanged(index(i), index(i), {CharacterRole});
            emit rolled(i, previous[i], change.up);
        }
        if (previousWidths != m_widths && !m_characters.isEmpty())
            emit dataChanged(index(0), index(static_cast<int>(m_characters.size()) - 1), {CellXRole, CellWidthRole});
        emit layoutChanged();
    } else if (change.mode == Mode::rebuild) {
        beginResetModel();
        m_characters = characters;
        relayout();
        ++m_rebuildCount;
        endResetModel();
        emit layoutChanged();
    }
    if (textDiffers)
        emit textChanged();
    if (colorDiffers)
        emit colorChanged();
}
