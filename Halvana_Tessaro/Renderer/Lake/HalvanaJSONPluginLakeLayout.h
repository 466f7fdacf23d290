#pragma once

// The plug-in lake's arithmetic and choices, free of any view: its frame,
// header, what each component draws as, text styles, stack alignments, the
// ring and capsule metrics, the scroll areas and the one hovered scroll axis,
// the bottom section's reported height, the progress bar's drag, and what a
// drag out of the lake may carry. The lake views bind to these. Main thread.

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginCommand.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginComponent.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeTypes.h"
#include "Platform/Interfaces/TextMeasurer.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// ---- the lake's frame ----

// The width the lake's content gets (never below 1).
double lakeContentWidth(bool isPill, double width, double height);

struct LakeMetrics {
    double topInset = 0;      // t
    double innerHeight = 0;   // H
    double contentWidth = 0;  // W
    double leftSlotSide = 0;  // min(H, 44)
    double rightSlotSide = 0; // min(H, 36)
    double bottomWidth = 0;   // W - 12
    bool operator==(const LakeMetrics&) const = default;
};
LakeMetrics lakeMetrics(double width, double height, bool isPill);

// No surface yet counts as a lake without header fields and not hiding its header.
LakeHeader lakeHeaderChoice(const HalvanaJSONPluginLakeSurface* surface);

// ---- components ----

// Chosen case by case from the protocol's component type (and a button's
// shape), so the kit's enumeration needs no Qt and no shared order.
LakeComponentKind lakeComponentKind(const HalvanaJSONPluginComponent& component);
LakeSlotKind lakeSlotKind(const HalvanaJSONPluginComponent& component);

// A slot's side inside the tree: `size`, 28 when absent.
double lakeSlotSide(const HalvanaJSONPluginComponent& component);

struct LakeTextStyle {
    double fontSize = 13;
    Platform::FontWeight weight = Platform::FontWeight::medium;
    bool numericTransition = false;
    bool operator==(const LakeTextStyle&) const = default;
};
LakeTextStyle lakeTextStyle(const HalvanaJSONPluginComponent& component);

enum class LakeHorizontalAlignment { leading, center, trailing };
enum class LakeVerticalAlignment { top, center, bottom };
struct LakeAlignment {
    LakeHorizontalAlignment horizontal = LakeHorizontalAlignment::leading;
    LakeVerticalAlignment vertical = LakeVerticalAlignment::center;
    bool operator==(const LakeAlignment&) const = default;
};
// A vstack uses only the horizontal part, an hstack only the vertical part.
LakeAlignment lakeStackAlignment(HalvanaJSONPluginComponentType stack, std::optional<HalvanaJSONPluginStackAlignment> alignment);

// Stack and scroll spacing: `spacing`, 8 when absent.
double lakeSpacing(const HalvanaJSONPluginComponent& component);

// A vertical scroll area in the bottom section is this high; elsewhere it
// takes the lake's remaining height.
inline constexpr double lakeBottomScrollHeight = 120;

// The progress ring of a circle button with a value: line width round(0.1 x
// size) (halves away from zero), at least 2.
double lakeRingLineWidth(double size);

// A rounded-rect button of the lake.
struct LakeCapsuleMetrics {
    double height = 28;
    double horizontalPadding = 14;
    double symbolSize = 11.2;
    double titleSize = 11.76;
    std::optional<std::string> symbol;
    std::optional<std::string> title; // trimmed; none when blank
    std::string helpText;             // the untrimmed title, else the action ID, else "Action"
    bool operator==(const LakeCapsuleMetrics&) const = default;
};
LakeCapsuleMetrics lakeCapsuleMetrics(const HalvanaJSONPluginComponent& component);

// ---- context menu ----

struct LakeMenuEntry {
    QString text; // shown as given: "&" is doubled so it is no mnemonic
    std::optional<std::string> symbol;
    bool destructive = false;
    std::string actionID;
    bool operator==(const LakeMenuEntry&) const = default;
};
std::vector<LakeMenuEntry> lakeContextMenuEntries(const HalvanaJSONPluginComponent& component);
// What a chosen item sends: the component with the item's action ID.
HalvanaJSONPluginComponent lakeMenuChoice(const HalvanaJSONPluginComponent& component, const std::string& actionID);

// ---- drag out of the lake ----

struct LakeDragPayload {
    enum class Kind { empty, text, url, file };
    Kind kind = Kind::empty;
    std::string value; // the text, the URL, or the resolved file path
    bool operator==(const LakeDragPayload&) const = default;
};
// True for an http or https URL with a host.
bool isOfferableLakeURL(const std::string& url);
// What the plug-in's sandbox lets it read, for the drag check.
struct LakeDragPlaces {
    std::filesystem::path home;
    std::filesystem::path dataFolder;    // empty: none
    std::filesystem::path packageFolder; // empty: none
    std::vector<std::filesystem::path> runtimeFolders;
};
// The path to offer when the plug-in itself could read the file: inside its
// data folder or package, reached from that folder with no link followed; or
// anywhere else the sandbox shows it as it is (resolved, nothing on the way
// covered: not the private list, its own /tmp, the runtime folders, /proc,
// /sys or /dev). The host is not sandboxed, so it must not offer more.
std::optional<std::filesystem::path> offerableLakeFile(const std::string& path, const LakeDragPlaces& places);
// Text, else a URL, else a file, else nothing.
LakeDragPayload lakeDragPayload(const HalvanaJSONPluginDragItem& drag, const LakeDragPlaces& places);

// ---- scroll areas ----

enum class LakeScrollAxis { none, horizontal, vertical };

// The lake scroll area under the pointer, for the whole process: written only
// by the lake's scroll areas, read by the notch panel. Main thread only.
LakeScrollAxis hoveredLakeScrollAxis();
void setHoveredLakeScrollAxis(LakeScrollAxis axis);

// Whether a wheel event over the plug-in lake goes to the hovered scroll area
// (instead of the notch's gestures).
bool lakeWheelReachesScrollArea(LakeScrollAxis hovered, double deltaX, double deltaY);

struct LakeScrollArea {
    LakeScrollAxis axis = LakeScrollAxis::vertical;
    std::optional<HalvanaJSONPluginSoftFade> softFade;
    double contentLength = 0;
    double visibleLength = 0;
    double offset = 0;
    bool isHovering = false;

    bool isScrollable() const { return contentLength > visibleLength + 1; }
    bool showsTopFade() const;
    bool showsBottomFade() const;
    // Claims the hovered axis, or gives up its claim, after a change.
    void updateHoveredAxis() const;
    // The area goes away: its claim goes with it.
    void releaseHoveredAxis() const;
};

// Where a wheel step moves the scroll offset: pixel deltas as they are,
// angle deltas at 40 points a notch; within 0...content - visible.
double lakeScrollTarget(double offset, double contentLength, double visibleLength, double angleDelta, double pixelDelta);

// ---- bottom section ----

inline constexpr double lakeBottomMaxHeight = 200;
inline constexpr double lakeBottomTopPadding = 4;
// The section's height with its top padding, for content of an ideal height.
double lakeBottomSectionHeight(double contentHeight);
// What the notch is told: the section's height + 14, in whole device pixels.
double lakeBottomHeightReport(double sectionHeight, double devicePixelRatio);

// The order of bottom height reports: measured heights when shown and on every
// change (an equal report is not repeated), and 0 once when the bottom goes
// away (not when the lake is first shown without one).
class LakeBottomHeightReports {
public:
    std::optional<double> measured(double sectionHeight, double devicePixelRatio);
    std::optional<double> bottomPresence(bool present);

private:
    std::optional<double> m_last;
    bool m_present = false;
};

// ---- progress bar ----

// The pointer's x over the bar's width, within 0...1.
double lakeProgressDragFraction(double x, double width);
// Drags are taken only by a draggable bar with an action ID.
bool lakeProgressBarTakesDrags(const HalvanaJSONPluginComponent& component);
inline double lakeProgressBarThickness(bool dragging) { return dragging ? 12 : 6; }
