#pragma once

#include "HalvanaKit/HalvanaKitExport.h"

#include "HalvanaKit/LiveActivity/LiveActivityGeometry.h"
#include "HalvanaKit/Simulators/HalvanaLiveActivitySimulatorEffects.h"

#include <optional>
#include <string>
#include <vector>

// The sections of the main simulator and what each reports.
enum class HalvanaLiveActivitySimulatorSection { compact, sneakPeek, extra };

struct HALVANAKIT_EXPORT HalvanaLiveActivitySimulatorSectionInfo {
    HalvanaLiveActivitySimulatorSection section;
    std::string title;   // "Live Activity", "Sneak Peek", "Extra Live Activity"
    std::string sceneID; // the extension scene it stands for
};
HALVANAKIT_EXPORT HalvanaLiveActivitySimulatorSectionInfo sectionInfo(HalvanaLiveActivitySimulatorSection section);

// The sections a mode shows, in order, given what the configuration supports.
HALVANAKIT_EXPORT std::vector<HalvanaLiveActivitySimulatorSection> visibleSimulatorSections(HalvanaLiveActivitySimulatorMode mode,
                                                                          bool supportsSneakPeek, bool hasExtraContent);
// The modes the control panel offers: without sneak peeks only compact and extra.
HALVANAKIT_EXPORT std::vector<HalvanaLiveActivitySimulatorMode> simulatorModeOptions(bool supportsSneakPeek);

// A section's logical size for its diagnostics, from the effective shape's geometry.
HALVANAKIT_EXPORT Halvana::Size simulatorSectionLogicalSize(HalvanaLiveActivitySimulatorSection section, const LiveActivityGeometry& geometry,
                                          HalvanaLiveActivitySimulatorShape shape);

struct HALVANAKIT_EXPORT HalvanaLiveActivitySimulatorDiagnosticRow {
    std::string label;
    std::string value;
    bool operator==(const HalvanaLiveActivitySimulatorDiagnosticRow&) const = default;
};

struct HALVANAKIT_EXPORT HalvanaLiveActivitySimulatorDiagnosticsText {
    std::vector<HalvanaLiveActivitySimulatorDiagnosticRow> rows;
    bool nearZeroWarning = false; // "warning: logical size is near zero"
};

// The diagnostics block; numbers carry a full stop whatever the locale.
HALVANAKIT_EXPORT HalvanaLiveActivitySimulatorDiagnosticsText simulatorDiagnostics(const std::string& sceneID, const std::string& activityID,
                                                                 const HalvanaLiveActivitySimulatorMetrics& metrics,
                                                                 const std::optional<LiveActivityGeometry>& liveGeometry);

// A number with a fixed count of decimals, rounded as printf rounds, without the locale.
HALVANAKIT_EXPORT std::string formatSimulatorNumber(double value, int decimals);
