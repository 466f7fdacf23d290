/*
 * Works out what a simulator shows for a mode: which sections appear, the title and scene ID of
 * each, its logical size and the diagnostics text. The functions keep no state, so they can be
 * called in any order. visibleSimulatorSections yields the section values that sectionInfo and
 * simulatorSectionLogicalSize take. simulatorDiagnostics receives metrics already measured and
 * only turns them into text through formatSimulatorNumber.
 */
#include "HalvanaKit/Simulators/HalvanaLiveActivitySimulatorSections.h"

#include "HalvanaKit/Simulators/HalvanaLiveActivitySimulatorGeometry.h"

#include <charconv>
#include <cmath>

HalvanaLiveActivitySimulatorSectionInfo sectionInfo(HalvanaLiveActivitySimulatorSection section)
{
    switch (section) {
    case HalvanaLiveActivitySimulatorSection::compact:
        return {section, "Live Activity", "halvana.liveActivity.compact"};
    case HalvanaLiveActivitySimulatorSection::sneakPeek:
        return {section, "Sneak Peek", "halvana.liveActivity.sneakPeek"};
    case HalvanaLiveActivitySimulatorSection::extra:
        break;
    }
    // Extra leaves the switch by break and is answered here, so a value outside the enum also gets
    // a result.
    return {HalvanaLiveActivitySimulatorSection::extra, "Extra Live Activity", "halvana.liveActivity.extra"};
}

// The checks run in display order, and each adds its section at most once. Support can thin the
// list out: both without sneak peeks gives compact alone, and sneakPeek without them gives an
// empty list, which callers must accept.
std::vector<HalvanaLiveActivitySimulatorSection> visibleSimulatorSections(HalvanaLiveActivitySimulatorMode mode,
                                                                          bool supportsSneakPeek, bool hasExtraContent)
{
    using Mode = HalvanaLiveActivitySimulatorMode;
    std::vector<HalvanaLiveActivitySimulatorSection> sections;
    if (mode == Mode::compact || mode == Mode::both || mode == Mode::all)
        sections.push_back(HalvanaLiveActivitySimulatorSection::compact);
    if ((mode == Mode::sneakPeek || mode == Mode::both || mode == Mode::all) && supportsSneakPeek)
        sections.push_back(HalvanaLiveActivitySimulatorSection::sneakPeek);
    if ((mode == Mode::extraLiveActivity || mode == Mode::all) && hasExtraContent)
        sections.push_back(HalvanaLiveActivitySimulatorSection::extra);
    return sections;
}

std::vector<HalvanaLiveActivitySimulatorMode> simulatorModeOptions(bool supportsSneakPeek)
{
    if (supportsSneakPeek)
        return {halvanaLiveActivitySimulatorModes.begin(), halvanaLiveActivitySimulatorModes.end()};
    // The combined modes go as well as sneakPeek itself.
    return {HalvanaLiveActivitySimulatorMode::compact, HalvanaLiveActivitySimulatorMode::extraLiveActivity};
}

Halvana::Size simulatorSectionLogicalSize(HalvanaLiveActivitySimulatorSection section, const LiveActivityGeometry& g,
                                          HalvanaLiveActivitySimulatorShape shape)
{
    switch (section) {
    case HalvanaLiveActivitySimulatorSection::compact:
        return {g.totalWidth(), g.height()};
    case HalvanaLiveActivitySimulatorSection::sneakPeek: {
        // A pill widens by half for its sneak peek, in whole units: a total width of 201 gives
        // 301.5, rounded to 302. The floor of 1 keeps a tiny geometry from rounding to zero. A
        // notch keeps its compact width.
        const double w = shape == HalvanaLiveActivitySimulatorShape::pill ? std::max(1.0, std::round(1.5 * g.totalWidth()))
                                                                          : g.totalWidth();
        return {w, g.height() + HalvanaLiveActivitySimulatorGeometry::sneakPeekBandHeight +
                       HalvanaLiveActivitySimulatorGeometry::separatorHeight};
    }
    case HalvanaLiveActivitySimulatorSection::extra:
        break;
    }
    return HalvanaLiveActivitySimulatorGeometry::extraSize(g);
}

std::string formatSimulatorNumber(double value, int decimals)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    char buffer[64];
    // std::to_chars ignores the locale and adds no terminator, so the string is built from the end
    // pointer. Exact ties go to the even digit: 2.5 with no decimals gives "2". A number too long
    // for the buffer, such as 1e70, takes the error branch.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc())
        return "0";
    return std::string(buffer, end);
}

HalvanaLiveActivitySimulatorDiagnosticsText simulatorDiagnostics(const std::string& sceneID, const std::string& activityID,
                                                                 const HalvanaLiveActivitySimulatorMetrics& m,
                                                                 const std::optional<LiveActivityGeometry>& g)
{
    const auto whole = [](double v) { return formatSimulatorNumber(v, 0); };
    HalvanaLiveActivitySimulatorDiagnosticsText text;
    text.rows = {
        {"scene", sceneID},
        {"activity", activityID},
        {"logical", whole(m.logicalSize.width) + " x " + whole(m.logicalSize.height)},
        {"visual", whole(m.visualSize.width) + " x " + whole(m.visualSize.height)},
        {"scale", "x " + formatSimulatorNumber(m.totalScaleX, 2) + " y " + formatSimulatorNumber(m.totalScaleY, 2)},
    };
    // The five rows above are there for any input; these two need a geometry, so a caller without
    // one gets five rows instead of seven.
    if (g) {
        text.rows.push_back({"slots", "left " + whole(g->leftSlotWidth()) + " right " + whole(g->rightSlotWidth())});
        text.rows.push_back({"right", "status " + whole(g->compactStatusAccessoryVisualWidth()) + " progress " +
                                          whole(g->compactProgressRingVisualWidth())});
    }
    // One bad side is enough: 300 x 1 sets the flag, 300 x 2 does not.
    text.nearZeroWarning = m.logicalSize.width <= 1 || m.logicalSize.height <= 1;
    return text;
}
