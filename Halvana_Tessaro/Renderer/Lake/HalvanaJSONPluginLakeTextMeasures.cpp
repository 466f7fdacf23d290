/*
 * Answers a width from the map when the same key was measured before, and otherwise asks the
 * current measurer and stores its answer.
 */
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeTextMeasures.h"

double HalvanaJSONPluginLakeTextMeasures::width(std::string_view utf8, double pointSize, Platform::FontWeight weight) const
{
    const Platform::TextMeasurer& measurer = Platform::TextMeasurer::current();
    Key key{&measurer, std::string(utf8), pointSize, weight};
    if (const auto found = m_widths.find(key); found != m_widths.end())
        return found->second;
    const double width = measurer.width(utf8, pointSize, weight);
    m_widths.emplace(std::move(key), width);
    return width;
}

double HalvanaJSONPluginLakeTextMeasures::lineHeight(double pointSize, Platform::FontWeight weight) const
{
    // Line heights are not kept; each call asks the current measurer.
    return Platform::TextMeasurer::current().lineHeight(pointSize, weight);
}
