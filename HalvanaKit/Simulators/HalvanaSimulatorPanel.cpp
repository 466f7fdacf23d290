#include "HalvanaKit/Simulators/HalvanaSimulatorPanel.h"

#include "HalvanaKit/Simulators/HalvanaLiveActivitySimulatorGeometry.h"
#include "HalvanaKit/SlotViews/HalvanaLiveActivityProvider.h"

namespace G = HalvanaLiveActivitySimulatorGeometry;

namespace {

QString outlineSVG(const HalvanaNotchShape& shape, double width, double height)
{
    return QString::fromStdString(shape.path(HalvanaPathRect{0, 0, width, height}).svg());
}

QColor qColor(const LiveActivityColor& c)
{
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.opacity));
}

} // namespace

HalvanaSimulatorPanel::HalvanaSimulatorPanel(QObject* parent) : QObject(parent)
{
    update();
}

void HalvanaSimulatorPanel::setProvider(HalvanaSimulatorProvider* provider)
{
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
    emit inputsChanged();
    update();
}

double HalvanaSimulatorPanel::bandPadding() const { return G::sneakPeekBandPadding; }

double HalvanaSimulatorPanel::skipOriginX() const
{
    // Stretches away from the edge it is anchored to, in the skip's direction.
    const double skip = m_simulation.horizontalSkipAmount;
    return skip < 0 ? 1 : (skip > 0 ? 0 : 0.5);
}

void HalvanaSimulatorPanel::update()
{
    const HalvanaLiveActivityConfiguration c = m_provider ? m_provider->configuration() : HalvanaLiveActivityConfiguration();
    const QVariantMap state = m_provider ? m_provider->property("state").toMap() : QVariantMap();
    const auto shape = HalvanaSimulatorTypes::core(m_shape);
    const QColor text = qColor(halvanaContextTextColor(c, m_liquidGlass));
    Halvana::Size logical;
    switch (m_kind) {
    case HalvanaSimulatorTypes::Panel::compact: {
        const auto p = G::compact(c, shape);
        logical = p.logicalSize;
        m_outlinePath = outlineSVG(p.outline, logical.width, logical.height);
        m_compactWidth = logical.width;
        m_compactHeight = logical.height;
        m_compactScale = p.contentScale;
        m_bandHeight = 0;
        m_bandScale = 1;
        m_separatorWidth = 0;
        m_compactContext = {HalvanaSlotGeometry(p.geometry), logical.width, logical.height, m_liquidGlass, text, state};
        m_bandContext = {};
        break;
    }
    case HalvanaSimulatorTypes::Panel::sneakPeek: {
        const auto p = G::sneakPeek(c, shape);
        logical = p.logicalSize;
        m_outlinePath = outlineSVG(p.outline, logical.width, logical.height);
        m_compactWidth = p.compactGeometry.totalWidth();
        m_compactHeight = p.compactGeometry.height();
        m_compactScale = p.compactScale;
        m_bandHeight = p.bandGeometry.height();
        m_bandScale = p.bandScale;
        m_separatorWidth = p.separatorWidth;
        m_compactContext = {HalvanaSlotGeometry(p.compactGeometry), m_compactWidth, m_compactHeight, m_liquidGlass, text, state};
        m_bandContext = {HalvanaSlotGeometry(p.compactGeometry), p.bandGeometry.width() - 2 * G::sneakPeekBandPadding,
                         p.bandGeometry.height(), m_liquidGlass, text, state};
        break;
    }
    case HalvanaSimulatorTypes::Panel::extra: {
        logical = G::extra(c);
        m_outlinePath.clear(); // a capsule
        m_compactWidth = logical.width;
        m_compactHeight = logical.height;
        m_compactScale = 1;
        m_bandHeight = 0;
        m_bandScale = 1;
        m_separatorWidth = 0;
        m_compactContext = {HalvanaSlotGeometry(G::geometry(c, HalvanaLiveActivitySimulatorShape::notch)), logical.width,
                            logical.height, false, text, state};
        m_bandContext = {};
        break;
    }
    }
    m_metrics = m_simulation.core().metrics(logical);
    emit layoutChanged();
}
