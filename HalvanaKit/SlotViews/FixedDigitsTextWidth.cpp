/*
 * Measures text with its digits replaced by the font's widest one, and remembers both the digit
 * and the width. width() builds the font key, normalises the text, then searches the short list
 * before it measures.
 */
#include "HalvanaKit/SlotViews/FixedDigitsTextWidth.h"

#include <string_view>

namespace {
// Fills the list, then overwrites it in a circle: with a limit of 16, entry 17 replaces index 0
// and the next one index 1.
template <typename T> void keep(std::vector<T>& list, std::size_t& next, std::size_t limit, T entry)
{
    if (list.size() < limit) {
        list.push_back(std::move(entry));
        return;
    }
    list[next] = std::move(entry);
    next = (next + 1) % limit;
}
} // namespace

FixedDigitsTextWidth& FixedDigitsTextWidth::forThisThread()
{
    thread_local FixedDigitsTextWidth cache;
    return cache;
}

FixedDigitsTextWidth::Font FixedDigitsTextWidth::fontOf(double fontSize, Platform::FontWeight weight)
{
    // The generation is part of the key, so widths from an earlier measurer stop matching and are
    // gradually replaced.
    return {Platform::TextMeasurer::generation(), fontSize, weight};
}

QChar FixedDigitsTextWidth::widestDigit(const Font& font)
{
    for (const WidestDigit& w : m_widest)
        if (w.font == font)
            return w.digit;
    const auto& measurer = Platform::TextMeasurer::current();
    char widest = '0';
    // Starts below zero so that a width of 0 still counts; on a tie the lower digit wins.
    double widestWidth = -1;
    for (char d = '0'; d <= '9'; ++d) {
        const double w = measurer.width(std::string_view(&d, 1), font.fontSize, font.weight);
        if (w > widestWidth) {
            widest = d;
            widestWidth = w;
        }
    }
    keep(m_widest, m_nextWidest, kept, WidestDigit{font, QLatin1Char(widest)});
    return QLatin1Char(widest);
}

QString FixedDigitsTextWidth::withWidestDigits(QString text, const Font& font)
{
    const QChar widest = widestDigit(font);
    for (QChar& c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            c = widest;
    return text;
}

double FixedDigitsTextWidth::width(const QString& text, double fontSize, Platform::FontWeight weight)
{
    const Font font = fontOf(fontSize, weight);
    // If 8 is widest, "12:45" and "09:13" both become "88:88" and share one entry.
    const QString shape = withWidestDigits(text, font);
    for (const Measured& m : m_measured)
        if (m.font == font && m.text == shape)
            return m.width;
    // Named so that the bytes outlive the view passed to the measurer.
    const QByteArray utf8 = shape.toUtf8();
    const double w = Platform::TextMeasurer::current().width(std::string_view(utf8.constData(), std::size_t(utf8.size())),
                                                             fontSize, weight);
    keep(m_measured, m_nextMeasured, kept, Measured{font, shape, w});
    return w;
}
