/*
 * Turns plug-in components, sizes and pointer input into the plain values the lake's views draw
 * and act on. The functions keep nothing between calls, apart from one hovered scroll axis shared
 * by the whole process and the last height held in LakeBottomHeightReports. A drag goes through
 * lakeDragPayload, which puts a URL to isOfferableLakeURL and a path to offerableLakeFile before
 * offering either. A scroll area publishes its axis with updateHoveredAxis, and
 * lakeWheelReachesScrollArea judges a wheel turn by the axis it is handed.
 */
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeLayout.h"

#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRenderer.h"
#include "Platform/Files/BoundedFileRead.h"
#include "Platform/Sandbox/BubblewrapProfile.h"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fcntl.h>

using Type = HalvanaJSONPluginComponentType;
using Align = HalvanaJSONPluginStackAlignment;
using H = LakeHorizontalAlignment;
using V = LakeVerticalAlignment;

// ---- the lake's frame ----

double lakeContentWidth(bool isPill, double width, double height)
{
    double result = 0;
    if (!isPill) {
        result = width - 76;
    } else if (std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0) {
        const double a = (width - height) / 2;
        const double b = 0.45 * height;
        const double c = 0.075 * width;
        // The inset follows the width between 8 and 72, but stays under both 0.45 of the height
        // and half the difference of the sides. A pill of 400 by 100 has a = 150, b = 45 and c =
        // 30, so the inset is 30 and the content 400 - 60 - 16 = 324 wide. A pill taller than wide
        // has a negative a and takes no inset.
        const double inset = a < 0 ? 0 : std::min(std::min(a, b), std::min(72.0, std::max(8.0, c)));
        result = width - 2 * inset - 16;
    } else {
        result = width - 16;
    }
    // Narrow lakes would otherwise give a negative width.
    return std::isnan(result) ? 1 : std::max(1.0, result);
}

LakeMetrics lakeMetrics(double width, double height, bool isPill)
{
    LakeMetrics m;
    m.topInset = isPill ? 23.04 : 32;
    // A height of 70 without the pill leaves 70 - 32 - 8 = 30, and both slots shrink to 30; from
    // 44 up they stay at their own limits of 44 and 36.
    m.innerHeight = std::max(1.0, height - m.topInset - 8);
    m.contentWidth = lakeContentWidth(isPill, width, height);
    m.leftSlotSide = std::min(m.innerHeight, 44.0);
    m.rightSlotSide = std::min(m.innerHeight, 36.0);
    m.bottomWidth = m.contentWidth - 12;
    return m;
}

LakeHeader lakeHeaderChoice(const HalvanaJSONPluginLakeSurface* surface)
{
    // A header row is asked for first, so it is shown even where hideHeader is set. No surface at
    // all gives the default header.
    if (surface && surface->hasHeaderRow())
        return LakeHeader::slotRow;
    if (!surface || !surface->hideHeader)
        return LakeHeader::defaultHeader;
    return LakeHeader::none;
}

// ---- components ----

LakeComponentKind lakeComponentKind(const HalvanaJSONPluginComponent& component)
{
    switch (component.type) {
    case Type::text: return LakeComponentKind::text;
    case Type::timer: return LakeComponentKind::timer;
    case Type::image:
    case Type::status: return LakeComponentKind::slot;
    case Type::button:
        return component.shape == HalvanaJSONPluginButtonShape::roundedRect ? LakeComponentKind::capsuleButton
                                                                             : LakeComponentKind::slot;
    case Type::progress: return LakeComponentKind::progressBar;
    case Type::vstack: return LakeComponentKind::vstack;
    case Type::hstack: return LakeComponentKind::hstack;
    case Type::zstack: return LakeComponentKind::zstack;
    case Type::scroll: return LakeComponentKind::scroll;
    case Type::spacer: return LakeComponentKind::spacer;
    }
    return LakeComponentKind::nothing;
}

LakeSlotKind lakeSlotKind(const HalvanaJSONPluginComponent& component)
{
    switch (component.type) {
    case Type::image: return LakeSlotKind::image;
    case Type::button:
        // A value outranks the plain shape: a plain button that carries one still becomes a ring
        // button.
        if (component.shape == HalvanaJSONPluginButtonShape::plain && !component.value)
            return LakeSlotKind::plainButton;
        return component.value ? LakeSlotKind::ringButton : LakeSlotKind::statusFaceButton;
    case Type::progress: return LakeSlotKind::progress;
    case Type::status: return LakeSlotKind::status;
    default: return LakeSlotKind::nothing;
    }
}

double lakeSlotSide(const HalvanaJSONPluginComponent& component) { return component.size.value_or(28); }

LakeTextStyle lakeTextStyle(const HalvanaJSONPluginComponent& component)
{
    LakeTextStyle style;
    // Other styles, and a component without one, keep the font size LakeTextStyle starts with.
    if (component.style == HalvanaJSONPluginTextStyle::compact)
        style.fontSize = 11;
    else if (component.style == HalvanaJSONPluginTextStyle::large)
        style.fontSize = 15;
    if (component.weight) {
        switch (*component.weight) {
        case HalvanaJSONPluginTextWeight::regular: style.weight = Platform::FontWeight::regular; break;
        case HalvanaJSONPluginTextWeight::medium: style.weight = Platform::FontWeight::medium; break;
        case HalvanaJSONPluginTextWeight::semibold: style.weight = Platform::FontWeight::semibold; break;
        case HalvanaJSONPluginTextWeight::bold: style.weight = Platform::FontWeight::bold; break;
        }
    }
    // A timer gets the numeric transition whatever its style; other components must ask for it by
    // style.
    style.numericTransition = component.type == Type::timer || component.style == HalvanaJSONPluginTextStyle::numeric
        || component.style == HalvanaJSONPluginTextStyle::timer;
    return style;
}

LakeAlignment lakeStackAlignment(HalvanaJSONPluginComponentType stack, std::optional<HalvanaJSONPluginStackAlignment> alignment)
{
    // Each case as (vstack's horizontal, hstack's vertical, zstack's pair).
    struct Row {
        H vstack;
        V hstack;
        LakeAlignment zstack;
    };
    auto row = [&]() -> Row {
        // With no alignment given the stacks differ: a vstack leads while a zstack centres, so
        // this is not the same as passing either leading or center.
        if (!alignment)
            return {H::leading, V::center, {H::center, V::center}};
        switch (*alignment) {
        case Align::leading: return {H::leading, V::center, {H::leading, V::center}};
        case Align::center: return {H::center, V::center, {H::center, V::center}};
        case Align::trailing: return {H::trailing, V::center, {H::trailing, V::center}};
        case Align::top: return {H::center, V::top, {H::center, V::top}};
        case Align::bottom: return {H::center, V::bottom, {H::center, V::bottom}};
        case Align::topLeading: return {H::leading, V::top, {H::leading, V::top}};
        case Align::topTrailing: return {H::trailing, V::top, {H::trailing, V::top}};
        case Align::bottomLeading: return {H::leading, V::bottom, {H::leading, V::bottom}};
        case Align::bottomTrailing: return {H::trailing, V::bottom, {H::trailing, V::bottom}};
        }
        return {H::leading, V::center, {H::center, V::center}};
    }();
    // A stack takes only the half that lies across its direction, and the other half is fixed. An
    // hstack given topTrailing yields leading and top: the trailing part is dropped.
    switch (stack) {
    case Type::vstack: return {row.vstack, V::center};
    case Type::hstack: return {H::leading, row.hstack};
    default: return row.zstack;
    }
}

double lakeSpacing(const HalvanaJSONPluginComponent& component) { return component.spacing.value_or(8); }

// A ring of 28 gives 2.8, rounded to 3; one of 14 gives 1.4, rounded to 1 and raised to the
// minimum of 2.
double lakeRingLineWidth(double size) { return std::max(2.0, std::round(0.1 * size)); }

LakeCapsuleMetrics lakeCapsuleMetrics(const HalvanaJSONPluginComponent& component)
{
    // Everything scales with the one size: at the default 28 the padding is 14, the symbol 11.2
    // and the title 11.76.
    const double s = component.size.value_or(28);
    LakeCapsuleMetrics m;
    m.height = s;
    m.horizontalPadding = 0.5 * s;
    m.symbolSize = 0.4 * s;
    m.titleSize = 0.42 * s;
    m.symbol = component.systemImage;
    m.title = pluginTrimmedTitle(component);
    m.helpText = pluginButtonHelpText(component);
    return m;
}

// ---- context menu ----

std::vector<LakeMenuEntry> lakeContextMenuEntries(const HalvanaJSONPluginComponent& component)
{
    std::vector<LakeMenuEntry> entries;
    if (!component.contextMenu)
        return entries;
    for (const auto& item : *component.contextMenu) {
        LakeMenuEntry entry;
        // Qt menus read a single ampersand as the mark of a shortcut key and hide it, so "Cut &
        // Paste" is passed as "Cut && Paste" to show as written.
        entry.text = QString::fromStdString(item.title).replace(QLatin1Char('&'), QStringLiteral("&&"));
        entry.symbol = item.systemImage;
        entry.destructive = item.role == HalvanaJSONPluginButtonRole::destructive;
        entry.actionID = item.actionID;
        entries.push_back(std::move(entry));
    }
    return entries;
}

HalvanaJSONPluginComponent lakeMenuChoice(const HalvanaJSONPluginComponent& component, const std::string& actionID)
{
    // The choice carries everything else of the component that owns the menu; the original keeps
    // its own action.
    HalvanaJSONPluginComponent copy = component;
    copy.actionID = actionID;
    return copy;
}

// ---- drag out of the lake ----

bool isOfferableLakeURL(const std::string& url)
{
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !parsed.host().isEmpty();
}

namespace {

// Compares whole path components, so "/a/bc" is not inside "/a/b", while a folder does count as
// inside itself. It never looks at the disk: links and ".." must be dealt with by the caller.
bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty())
            continue; // a trailing separator
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

} // namespace

namespace {

// `relative` opened from `folder` one component at a time, no link followed
// and no ".." taken: a regular file inside the folder, or nothing.
bool isRegularFileBelow(const std::filesystem::path& folder, const std::filesystem::path& relative)
{
    // The folder itself may be reached through a link; the ban on links begins below it. O_PATH
    // gives a handle that serves only as the starting point for the next openat.
    Platform::UniqueFd at(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!at)
        return false;
    std::vector<std::string> parts;
    for (const auto& part : relative) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return false;
        parts.push_back(part.string());
    }
    // The folder itself comes in as "." and leaves no parts, so it is refused.
    if (parts.empty())
        return false;
    // Each folder is opened from the handle of the one before, not by its full path, so renaming a
    // folder during the walk cannot lead it elsewhere. For "a/b/c.txt" this opens a, then b, and
    // leaves c.txt to the check for a regular file.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        Platform::UniqueFd next(::openat(at.get(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next)
            return false;
        at = std::move(next);
    }
    return static_cast<bool>(Platform::Files::openRegularFileAt(at.get(), parts.back()));
}

} // namespace

std::optional<std::filesystem::path> offerableLakeFile(const std::string& path, const LakeDragPlaces& places)
{
    namespace fs = std::filesystem;
    // A zero byte would end the string early for the system calls, which would then open another
    // path than the one checked here.
    if (path.empty() || path.find('\0') != std::string::npos || path.front() != '/')
        return std::nullopt;
    // Folding ".." by text first makes the comparisons below meaningful: "/data/x/../../etc/f"
    // becomes "/etc/f" and no longer looks as if it were under "/data".
    const fs::path given = fs::path(path).lexically_normal();
    // Its own folders, as the plug-in sees them: bound in as they are, so a
    // link in them means what it means there, and is not followed.
    for (const fs::path& folder : {places.dataFolder, places.packageFolder}) {
        if (folder.empty() || !folder.is_absolute())
            continue;
        const fs::path base = folder.lexically_normal();
        if (!isInside(given, base))
            continue;
        const fs::path relative = given.lexically_relative(base);
        if (isRegularFileBelow(base, relative))
            return given;
        // A path in one of its own folders is settled here. Going on to realpath would follow the
        // very links the walk refused.
        return std::nullopt;
    }

    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return std::nullopt;
    const fs::path resolved(real);
    std::free(real);
    // Whatever the sandbox covers or replaces, by the path given and the one
    // it resolves to: the plug-in sees something else there, or nothing.
    Platform::Sandbox::ProfilePaths sandbox{places.home, {}, {}, {}, places.runtimeFolders};
    sandbox.secrets = Platform::Sandbox::sessionSecretPaths(places.home);
    // The list is taken from the sandbox profile itself, so a path the profile newly covers is
    // refused here as well, with no second list to keep in step.
    std::vector<fs::path> refused = Platform::Sandbox::coveredPaths(Platform::Sandbox::buildProfile(sandbox));
    for (const auto& relative : Platform::Sandbox::privateDataRelativePaths())
        refused.push_back((places.home / relative).lexically_normal());
    refused.insert(refused.end(), places.runtimeFolders.begin(), places.runtimeFolders.end());
    for (const auto& folder : refused) {
        // Both paths count: the resolved one catches a link that leads into a covered folder, the
        // given one a name inside such a folder whose link leads out.
        if (isInside(resolved, folder) || isInside(given, folder.lexically_normal()))
            return std::nullopt;
    }
    // The resolved path itself must be a regular file, not a link that
    // changed since it was resolved.
    if (!Platform::Files::openRegularFile(resolved.string()))
        return std::nullopt;
    // The resolved path is returned, so what is offered is the path that was checked and not the
    // link to it.
    return resolved;
}

LakeDragPayload lakeDragPayload(const HalvanaJSONPluginDragItem& drag, const LakeDragPlaces& places)
{
    using Kind = LakeDragPayload::Kind;
    // The order decides when several are set: text wins, then an acceptable URL, then the file. A
    // refused URL does not end the search, so a file path beside it still gets its turn.
    if (drag.text)
        return {Kind::text, *drag.text};
    if (drag.url && isOfferableLakeURL(*drag.url))
        return {Kind::url, *drag.url};
    if (drag.filePath) {
        if (auto file = offerableLakeFile(*drag.filePath, places))
            return {Kind::file, file->string()};
    }
    return {};
}

// ---- scroll areas ----

namespace {
LakeScrollAxis& hoveredAxisValue()
{
    static LakeScrollAxis value = LakeScrollAxis::none;
    return value;
}
} // namespace

LakeScrollAxis hoveredLakeScrollAxis() { return hoveredAxisValue(); }
void setHoveredLakeScrollAxis(LakeScrollAxis axis) { hoveredAxisValue() = axis; }

bool lakeWheelReachesScrollArea(LakeScrollAxis hovered, double deltaX, double deltaY)
{
    const double dx = std::abs(deltaX);
    const double dy = std::abs(deltaY);
    // Only the sizes count, not the directions. A tie goes to the vertical area: a turn of 5 and 5
    // reaches it and not a horizontal one.
    switch (hovered) {
    case LakeScrollAxis::horizontal: return dx > dy;
    case LakeScrollAxis::vertical: return dy >= dx;
    case LakeScrollAxis::none: return false;
    }
    return false;
}

bool LakeScrollArea::showsTopFade() const
{
    if (!softFade || axis == LakeScrollAxis::horizontal)
        return false;
    return (*softFade == HalvanaJSONPluginSoftFade::top || *softFade == HalvanaJSONPluginSoftFade::both) && offset > 1;
}

bool LakeScrollArea::showsBottomFade() const
{
    if (!softFade || axis == LakeScrollAxis::horizontal)
        return false;
    // The one unit of slack keeps rounding from leaving a fade at the very end. With content of
    // 300 in a view of 200 the fade shows while the offset is under 99.
    return (*softFade == HalvanaJSONPluginSoftFade::bottom || *softFade == HalvanaJSONPluginSoftFade::both)
        && contentLength - 1 > offset + visibleLength;
}

void LakeScrollArea::updateHoveredAxis() const
{
    // Nothing here calls this by itself: it has to run again when the hover or the lengths change,
    // or the shared axis goes stale.
    if (isHovering && isScrollable())
        setHoveredLakeScrollAxis(axis);
    else
        releaseHoveredAxis();
}

void LakeScrollArea::releaseHoveredAxis() const
{
    // Clears the shared value only while it holds this area's axis, so a vertical area that loses
    // the pointer late does not wipe out a horizontal one just entered.
    if (hoveredLakeScrollAxis() != LakeScrollAxis::none && hoveredLakeScrollAxis() == axis)
        setHoveredLakeScrollAxis(LakeScrollAxis::none);
}

double lakeScrollTarget(double offset, double contentLength, double visibleLength, double angleDelta, double pixelDelta)
{
    // A pixel delta is used as it is; otherwise a wheel notch of 120 moves 40. From offset 100,
    // with content of 500 in a view of 200, a notch of -120 gives 140, and the end is 300. Content
    // shorter than the view has its end at 0, which also keeps the clamp's bounds in order.
    const double step = pixelDelta != 0 ? pixelDelta : angleDelta / 120.0 * 40.0;
    const double end = std::max(0.0, contentLength - visibleLength);
    return std::clamp(offset - step, 0.0, end);
}

// ---- bottom section ----

double lakeBottomSectionHeight(double contentHeight)
{
    // The limit applies to the content before the padding is added, so the tallest section is the
    // sum of both constants and an empty one still has the padding.
    return std::min(std::max(0.0, contentHeight), lakeBottomMaxHeight) + lakeBottomTopPadding;
}

double lakeBottomHeightReport(double sectionHeight, double devicePixelRatio)
{
    const double ratio = devicePixelRatio > 0 && std::isfinite(devicePixelRatio) ? devicePixelRatio : 1;
    // Rounded to whole device pixels: a section of 100.3 at ratio 2 gives 228.6, then 229, and
    // reports 114.5.
    return std::round((sectionHeight + 14) * ratio) / ratio;
}

std::optional<double> LakeBottomHeightReports::measured(double sectionHeight, double devicePixelRatio)
{
    m_present = true;
    const double report = lakeBottomHeightReport(sectionHeight, devicePixelRatio);
    // An exact comparison is enough because reports are already rounded: layout changes too small
    // to move a device pixel give the same number and are not reported again.
    if (m_last == report)
        return std::nullopt;
    m_last = report;
    return report;
}

std::optional<double> LakeBottomHeightReports::bottomPresence(bool present)
{
    const bool wasPresent = m_present;
    m_present = present;
    // Only the change from present to absent reports, and once. Appearing reports nothing here,
    // since the height comes from measured().
    if (present || !wasPresent)
        return std::nullopt;
    // Remembering the 0 makes a section that returns at its old height report it again: 114.5,
    // then 0, then 114.5.
    m_last = 0;
    return 0.0;
}

// ---- progress bar ----

double lakeProgressDragFraction(double x, double width)
{
    const double w = std::max(1.0, width);
    const double f = x / w;
    // NaN is tested first because a clamp would let it through. A drag at 50 on a bar of 200 gives
    // 0.25, and one past either end stays at 0 or 1.
    return std::isnan(f) ? 0 : std::clamp(f, 0.0, 1.0);
}

bool lakeProgressBarTakesDrags(const HalvanaJSONPluginComponent& component)
{
    // Both are needed: without an action ID a drag would have no action to name.
    return component.draggable.value_or(false) && component.actionID.has_value();
}
