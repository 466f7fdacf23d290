/*
 * Turns one component into the value groups that a lake node's views bind to. The functions keep
 * nothing between calls: each reads the component and the few facts passed in (time, measurer,
 * section, slot side, bitmap address) and returns a fresh group. Kinds, styles, metrics and
 * fallback sizes come from the shared lake and plug-in helpers, and here they become Qt flags,
 * colours, strings and symbol addresses. The slot and ring groups settle their side through the
 * same function, so their sizes agree.
 */
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeNodeFaces.h"

#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeLayout.h"
#include "HalvanaKit/SlotViews/NumericTextRules.h"
#include "Platform/Symbols/SymbolImageProvider.h"

#include <algorithm>

namespace HalvanaJSONPluginLakeFaces {
namespace {

QString symbolAddress(const std::string& name, const QColor& color)
{
    return Platform::SymbolImageProvider::symbolUrl(QString::fromStdString(name), color);
}

Qt::Alignment horizontalFlag(LakeHorizontalAlignment a)
{
    switch (a) {
    case LakeHorizontalAlignment::leading: return Qt::AlignLeft;
    case LakeHorizontalAlignment::center: return Qt::AlignHCenter;
    case LakeHorizontalAlignment::trailing: return Qt::AlignRight;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new one is added.
    return Qt::AlignLeft;
}

Qt::Alignment verticalFlag(LakeVerticalAlignment a)
{
    switch (a) {
    case LakeVerticalAlignment::top: return Qt::AlignTop;
    case LakeVerticalAlignment::center: return Qt::AlignVCenter;
    case LakeVerticalAlignment::bottom: return Qt::AlignBottom;
    }
    return Qt::AlignVCenter;
}

} // namespace

HalvanaJSONPluginLakePadding padding(const HalvanaJSONPluginComponent& component)
{
    if (!component.padding)
        return {};
    // Filled by position, so this order has to match the member order of the struct.
    return {component.padding->top, component.padding->leading, component.padding->bottom, component.padding->trailing};
}

// A timer's reading wins over the component's own text. With neither, the text stays empty but the
// style is still filled in.
HalvanaJSONPluginLakeTextFace text(const HalvanaJSONPluginComponent& component, PluginTimePoint now,
                                   const Platform::TextMeasurer& measurer)
{
    HalvanaJSONPluginLakeTextFace face;
    if (lakeComponentKind(component) == LakeComponentKind::timer)
        face.text = QString::fromStdString(pluginTimerText(component, now));
    else if (component.text)
        face.text = QString::fromStdString(*component.text);
    const LakeTextStyle style = lakeTextStyle(component);
    face.fontSize = style.fontSize;
    face.fontWeight = Platform::SystemFont::Weight(style.weight); // the same order (see the component model)
    face.color = pluginTintOrWhite(component.tint);
    face.numericTransition = style.numericTransition;
    // One digit anywhere puts the whole text into cells: "12 min" is split, while "Done" leaves
    // both lists empty and usesDigitCells() false. Characters and widths pair up by index.
    if (std::any_of(face.text.begin(), face.text.end(), [](QChar c) { return c.isDigit(); })) {
        face.characters = NumericTextRules::splitCharacters(face.text);
        for (double w : NumericTextRules::cellWidths(face.characters, style.fontSize, style.weight, measurer))
            face.cellWidths.push_back(w);
    }
    return face;
}

HalvanaJSONPluginLakeLayoutFace layout(const HalvanaJSONPluginComponent& component, bool isInBottom)
{
    HalvanaJSONPluginLakeLayoutFace face;
    face.spacing = lakeSpacing(component);
    const LakeAlignment alignment = lakeStackAlignment(component.type, component.alignment);
    face.columnAlignment = horizontalFlag(alignment.horizontal);
    face.rowAlignment = verticalFlag(alignment.vertical);
    // Relies on the enumerators counting 0, 1, 2 from leading to trailing and from top to bottom:
    // center gives 1 / 2.0 = 0.5. Reordering them would shift overlaid children without a compile
    // error.
    face.horizontalBias = int(alignment.horizontal) / 2.0;
    face.verticalBias = int(alignment.vertical) / 2.0;
    // Anything other than horizontal counts as vertical.
    const bool vertical = component.axis != HalvanaJSONPluginScrollAxis::horizontal;
    face.scrollHeight = lakeComponentKind(component) == LakeComponentKind::scroll && vertical && isInBottom
        ? lakeBottomScrollHeight
        : 0;
    // -1 keeps "no length given" apart from a real length of 0.
    face.spacerLength = component.length.value_or(-1);
    return face;
}

// The side a header hands down wins over the component's own.
double slotSide(const HalvanaJSONPluginComponent& component, std::optional<double> side)
{
    return side.value_or(lakeSlotSide(component));
}

HalvanaJSONPluginLakeSlotFace slot(const HalvanaJSONPluginComponent& component, std::optional<double> side)
{
    HalvanaJSONPluginLakeSlotFace face;
    face.side = slotSide(component, side);
    // Sizes scale with the side: at 20 the halo is 29, a plain symbol 12 and a ring button's
    // symbol 6.8, which leaves room for the ring around it.
    face.haloSize = 1.45 * face.side;
    face.helpText = QString::fromStdString(pluginButtonHelpText(component));
    switch (lakeSlotKind(component)) {
    // The symbol is filled in even when the component has a bitmap, since image() decides that
    // separately and the slot needs something to draw without one.
    case LakeSlotKind::image:
        face.symbolUrl = symbolAddress(component.systemImage.value_or("app"), pluginTintOrWhite(component.tint));
        face.symbolSize = 0.6 * face.side;
        break;
    case LakeSlotKind::ringButton:
        // Takes its colour from the same call as ring(), so symbol and ring match.
        face.symbolUrl = symbolAddress(component.systemImage.value_or("stop.fill"), pluginTintColor(component.tint));
        face.symbolSize = 0.34 * face.side;
        break;
    // Other kinds get a size but no symbol address.
    default: face.symbolSize = 0.6 * face.side; break;
    }
    return face;
}

HalvanaJSONPluginLakeImageFace image(const HalvanaJSONPluginComponent& component, std::optional<QString> bitmapUrl)
{
    HalvanaJSONPluginLakeImageFace face;
    // Follows whether an address was passed, not whether it is empty.
    face.isBitmap = bitmapUrl.has_value();
    face.url = bitmapUrl.value_or(QString());
    face.fills = component.contentMode == HalvanaJSONPluginImageContentMode::fill;
    face.cornerRadius = component.cornerRadius.value_or(0);
    return face;
}

HalvanaJSONPluginLakeRingFace ring(const HalvanaJSONPluginComponent& component, std::optional<double> side)
{
    HalvanaJSONPluginLakeRingFace face;
    face.color = pluginTintColor(component.tint);
    // Derived from the ring's colour, so that has to be set first.
    face.trackColor = pluginColorWithAlpha(face.color, 0.3);
    face.lineWidth = lakeRingLineWidth(slotSide(component, side));
    // A component without a value shows the fraction for 0.
    face.fraction = progressRingFraction(component.value.value_or(0));
    return face;
}

HalvanaJSONPluginLakeCapsuleFace capsule(const HalvanaJSONPluginComponent& component)
{
    const LakeCapsuleMetrics metrics = lakeCapsuleMetrics(component);
    HalvanaJSONPluginLakeCapsuleFace face;
    face.height = metrics.height;
    face.padding = metrics.horizontalPadding;
    face.title = QString::fromStdString(metrics.title.value_or(""));
    face.titleSize = metrics.titleSize;
    face.color = pluginTintOrWhite(component.tint);
    // The fill and the symbol below both build on face.color, so a tint change reaches all three.
    face.fillColor = pluginColorWithAlpha(face.color, 0.16);
    if (component.systemImage)
        face.symbolUrl = symbolAddress(*component.systemImage, face.color);
    face.symbolSize = metrics.symbolSize;
    face.helpText = QString::fromStdString(pluginButtonHelpText(component));
    return face;
}

} // namespace HalvanaJSONPluginLakeFaces
