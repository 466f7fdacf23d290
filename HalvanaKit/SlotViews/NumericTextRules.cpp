/*
 * Splits a text into graphemes, reads a number out of them and gives each one a cell width. The
 * three functions share no state; the list from splitCharacters is the form the other two take, so
 * a width's index matches its character's index.
 */
#include "HalvanaKit/SlotViews/NumericTextRules.h"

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
        // An empty stretch adds no entry, so an empty text gives an empty list.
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
        // A numeral outside the 16-bit range takes two units, hence the size limit of 2 and the
        // surrogate test. From "1,234.5" the comma is dropped and "1234.5" is kept.
        if (c.size() <= 2 && (first.isNumber() || (first.isHighSurrogate() && QChar::isNumber(c.toUcs4().value(0)))))
            kept += c;
    }
    if (kept.isEmpty())
        return 0;
    // Only ASCII digits and one point read as a number; other numerals do not.
    const QByteArray ascii = kept.toUtf8();
    // A non-ASCII numeral takes more bytes in UTF-8 than units in the QString, so unequal sizes
    // reveal it. "1.2.3" fails on its second point.
    if (ascii.size() != kept.size() || ascii.count('.') > 1 || ascii == ".")
        return 0;
    char* end = nullptr;
    const double value = std::strtod(ascii.constData(), &end);
    if (end != ascii.constData() + ascii.size() || !std::isfinite(value))
        return 0;
    return value;
}

std::vector<double> cellWidths(const QStringList& characters, double fontSize, Platform::FontWeight weight,
                               const Platform::TextMeasurer& measurer)
{
    double digitWidth = 0;
    for (char d = '0'; d <= '9'; ++d)
        digitWidth = std::max(digitWidth, measurer.width(std::string_view(&d, 1), fontSize, weight));
    // Rounded up once, after the maximum, so all ten digits share one whole width: a widest digit
    // of 7.2 gives cells of 8.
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
