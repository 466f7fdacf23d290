/*
 * Measures one simulated panel and publishes the result for QML. Each setter ignores an unchanged
 * value, stores a new one, announces it and calls update(), which is also run by the provider's
 * changed signal. update() rebuilds the frame, sections, effects and view contexts from the
 * current inputs, then emits layoutChanged once, so listeners see a matching set. Sizes come from
 * the configuration and shape; the effects are applied to the logical size afterwards.
 */
#include "HalvanaKit/Simulators/HalvanaSimulatorPanel.h"

#include "HalvanaKit/Simulators/HalvanaLiveActivitySimulatorGeometry.h"
#include "HalvanaKit/SlotViews/HalvanaLiveActivityProvider.h"

namespace G = HalvanaLiveActivitySimulatorGeometry;

namespace {

// The path starts at the origin and is drawn at the logical size, so the effects' scales are not
// part of it.
QString outlineSVG(const HalvanaNotchShape& shape, double width, double height)
{
    return QString::fromStdString(shape.path(HalvanaPathRect{0, 0, width, height}).svg());
}

QColor qColor(const LiveActivityColor& c)
{
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.opacity));
}

} // namespace

// Measures at once, so the getters already hold a default compact layout before a property is set.
HalvanaSimulatorPanel::HalvanaSimulatorPanel(QObject* parent) : QObject(parent)
{
    update();
}

void HalvanaSimulatorPanel::setProvider(HalvanaSimulatorProvider* provider)
{
    // Also moves the connection: later changes of the new provider run update() directly, without
    // inputsChanged, and the old one no longer reaches this panel.
    if (!followSimulatorProvider(m_provider, provider, this, &HalvanaSimulatorPanel::update))
        return;
    emit inputsChanged();
    update();
}

void HalvanaSimulatorPanel::setKind(HalvanaSimulatorTypes::Panel kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    emit inputsChanged();
    update();
}

void HalvanaSimulatorPanel::setPanelShape(HalvanaSimulatorTypes::Shape shape)
{
    if (m_shape == shape)
        return;
    m_shape = shape;
    emit inputsChanged();
    update();
}

void HalvanaSimulatorPanel::setLiquidGlass(bool on)
{
    // Glass affects the contexts and the text colour; the sizes do not depend on it.
    if (m_liquidGlass == on)
        return;
    m_liquidGlass = on;
    emit inputsChanged();
    update();
}

void HalvanaSimulatorPanel::setSimulation(const HalvanaSimulatorEffectsValue& simulation)
{
    if (m_simulation == simulation)
        return;
    m_simulation = simulation;
    // At this signal and the next, frame() and effects() still return the previous layout; the new
    // one arrives with layoutChanged from update().
    emit simulationChanged();
    emit inputsChanged();
    update();
}

void HalvanaSimulatorPanel::update()
{
    // Without a provider, or after it was destroyed, the panel is measured from a default
    // configuration and an empty state.
    const HalvanaLiveActivityConfiguration c = m_provider ? m_provider->configuration() : HalvanaLiveActivityConfiguration();
    // The provider has no public getter for its state, so it is read by property name; renaming
    // that property would silently give an empty map.
    const QVariantMap state = m_provider ? m_provider->property("state").toMap() : QVariantMap();
    const auto shape = HalvanaSimulatorTypes::core(m_shape);
    const QColor text = qColor(halvanaContextTextColor(c, m_liquidGlass));
    Halvana::Size logical;
    QString outline;
    HalvanaSimulatorPanelSections sections;
    sections.bandPadding = G::sneakPeekBandPadding;
    switch (m_kind) {
    case HalvanaSimulatorTypes::Panel::compact: {
        const auto p = G::compact(c, shape);
        logical = p.logicalSize;
        outline = outlineSVG(p.outline, logical.width, logical.height);
        sections.compactWidth = logical.width;
        sections.compactHeight = logical.height;
        sections.compactScale = p.contentScale;
        m_compactContext = {HalvanaSlotGeometry(p.geometry), logical.width, logical.height, m_liquidGlass, text, state};
        // Clears what an earlier sneak peek left, since the member outlives a change of kind.
        m_bandContext = {};
        break;
    }
    case HalvanaSimulatorTypes::Panel::sneakPeek: {
        const auto p = G::sneakPeek(c, shape);
        logical = p.logicalSize;
        outline = outlineSVG(p.outline, logical.width, logical.height);
        // The compact row keeps its own size here, while logical covers the whole panel with its
        // band.
        sections.compactWidth = p.compactGeometry.totalWidth();
        sections.compactHeight = p.compactGeometry.height();
        sections.compactScale = p.compactScale;
        sections.bandHeight = p.bandGeometry.height();
        sections.bandScale = p.bandScale;
        sections.separatorWidth = p.separatorWidth;
        m_compactContext = {HalvanaSlotGeometry(p.compactGeometry), sections.compactWidth, sections.compactHeight,
                            m_liquidGlass, text, state};
        // The band's view gets the compact geometry for its slots, but a frame without the padding
        // on both sides: a band 300 wide with a padding of 10 would leave 280.
        m_bandContext = {HalvanaSlotGeometry(p.compactGeometry), p.bandGeometry.width() - 2 * G::sneakPeekBandPadding,
                         p.bandGeometry.height(), m_liquidGlass, text, state};
        break;
    }
    case HalvanaSimulatorTypes::Panel::extra: {
        logical = G::extra(c); // a capsule: no outline
        sections.compactWidth = logical.width;
        sections.compactHeight = logical.height;
        // This kind ignores panelShape and the glass flag: its slots are always those of the
        // notch.
        m_compactContext = {HalvanaSlotGeometry(G::geometry(c, HalvanaLiveActivitySimulatorShape::notch)), logical.width,
                            logical.height, false, text, state};
        m_bandContext = {};
        break;
    }
    }
    const HalvanaLiveActivitySimulatorMetrics metrics = m_simulation.core().metrics(logical);
    m_frame = {logical.width, logical.height, metrics.visualSize.width, metrics.visualSize.height, outline};
    m_sections = sections;
    // Stretches away from the edge it is anchored to, in the skip's direction.
    const double skip = m_simulation.horizontalSkipAmount;
    // The origin is the fixed edge of the stretch: a skip of 0.4 holds 0 and grows towards 1, -0.4
    // holds 1 and grows towards 0, and no skip stays centred on 0.5.
    m_effects = {metrics.horizontalSkipScaleX,
                 skip < 0 ? 1 : (skip > 0 ? 0 : 0.5),
                 metrics.verticalGestureScaleY,
                 metrics.centeredScaleX,
                 metrics.centeredScaleY,
                 metrics.blurRadius,
                 metrics.opacity};
    emit layoutChanged();
}
