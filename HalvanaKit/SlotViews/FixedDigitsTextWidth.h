#pragma once

#include "Platform/Interfaces/TextMeasurer.h"

#include <QString>

#include <vector>

// The natural width of a text whose digits all take the widest digit's
// advance, remembered: a ticking counter measures the same until its length,
// its font or the measurer changes, so it is measured once, not at every tick.
// Measures with the current measurer; one per thread (Qt Quick's is the GUI
// thread).
class FixedDigitsTextWidth {
public:
    static FixedDigitsTextWidth& forThisThread();

    double width(const QString& text, double fontSize, Platform::FontWeight weight);

private:
    struct Font {
        unsigned long long measurerGeneration = 0;
        double fontSize = 0;
        Platform::FontWeight weight = Platform::FontWeight::regular;
        bool operator==(const Font&) const = default;
    };
    struct WidestDigit {
        Font font;
        QChar digit;
    };
    struct Measured {
        Font font;
        QString text;
        double width = 0;
    };

    static Font fontOf(double fontSize, Platform::FontWeight weight);
    QChar widestDigit(const Font& font);
    // Every ASCII digit replaced by the widest one in this font.
    QString withWidestDigits(QString text, const Font& font);

    // Few fonts and texts are on screen at once: a short list, oldest replaced.
    static constexpr std::size_t kept = 16;
    std::vector<WidestDigit> m_widest;
    std::vector<Measured> m_measured;
    std::size_t m_nextWidest = 0;
    std::size_t m_nextMeasured = 0;
};
