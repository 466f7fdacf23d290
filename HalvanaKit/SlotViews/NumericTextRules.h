#pragma once

// The rules of text whose digits change in place: its user-perceived
// characters, the number they read as, and cells of one fixed width for every
// digit (the font has no tabular-digit switch here), so a changing number
// never jitters. Which change rolls is the cells' own rule
// (LiveActivityDigitCells).

#include "Platform/Interfaces/TextMeasurer.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace NumericTextRules {

// User-perceived characters.
QStringList splitCharacters(const QString& text);
// The characters that are numbers or "." joined and read as a decimal
// number; 0 when nothing is kept or the result does not read.
double numericValue(const QStringList& characters);

// Cell widths: every digit takes the widest digit's advance (rounded up),
// any other character its own advance (rounded up).
std::vector<double> cellWidths(const QStringList& characters, double fontSize, Platform::FontWeight weight,
                               const Platform::TextMeasurer& measurer);

} // namespace NumericTextRules
