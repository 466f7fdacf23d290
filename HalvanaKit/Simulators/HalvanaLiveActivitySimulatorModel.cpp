/*
 * Keeps the simulator's settings and derives from them which sections show and what their
 * diagnostics say. Setters store a value and emit the one shared signal; the derived values are
 * worked out anew on each read. Diagnostics run from the configuration to a geometry, then to the
 * section's logical size, the effect metrics and finally the text rows.
 */
#include "HalvanaKit/Simulators/HalvanaLiveActivitySimulatorModel.h"

#include "HalvanaKit/Simulators/HalvanaLiveActivitySimulatorGeometry.h"
#include "HalvanaKit/Simulators/HalvanaLiveActivitySimulatorSections.h"

#include <algorithm>

using HalvanaSimulatorTypes::core;

HalvanaLiveActivitySimulatorModel::HalvanaLiveActivitySimulatorModel(QObject* parent) : QObject(parent) {}

void HalvanaLiveActivitySimulatorModel::setProvider(HalvanaSimulatorProvider* provider)
{
    // A false result ends the call without a signal.
    if (!followSimulatorProvider(m_provider, provider, this, &HalvanaLiveActivitySimulatorModel::changed))
        return;
    emit changed();
}

// The first value also seeds the control panel's choice. After setMode(compact) and setMode(both),
// the outside mode is both and the selected one is still compact.
void HalvanaLiveActivitySimulatorModel::setMode(HalvanaSimulatorTypes::Mode mode)
{
    if (!m_modeGiven) {
        m_modeGiven = true;
        m_selectedMode = mode;
    }
    m_mode = mode;
    emit changed();
}

void HalvanaLiveActivitySimulatorModel::setPanelShape(HalvanaSimulatorTypes::Shape shape)
{
    if (!m_shapeGiven) {
        m_shapeGiven = true;
        m_selectedShape = shape;
    }
    m_shape = shape;
    emit changed();
}

void HalvanaLiveActivitySimulatorModel::setLiquidGlass(bool on)
{
    if (!m_glassGiven) {
        m_glassGiven = true;
        m_selectedLiquidGlass = on;
    }
    m_liquidGlass = on;
    emit changed();
}

void HalvanaLiveActivitySimulatorModel::setShowsControls(bool shows)
{
    m_showsControls = shows;
    emit changed();
}

void HalvanaLiveActivitySimulatorModel::setSimulation(const HalvanaSimulatorEffectsValue& simulation)
{
    m_simulation = simulation;
    emit changed();
}

// Without a provider the sneak peek counts as supported. The index getter, the index setter and
// the titles all use this list, so their positions agree.
std::vector<HalvanaLiveActivitySimulatorMode> HalvanaLiveActivitySimulatorModel::options() const
{
    return simulatorModeOptions(m_provider ? m_provider->configuration().supportsSneakPeek() : true);
}

int HalvanaLiveActivitySimulatorModel::selectedModeIndex() const
{
    const auto list = options();
    const auto it = std::find(list.begin(), list.end(), core(m_selectedMode));
    // A selected mode missing from the current list is reported as -1 but not replaced.
    return it == list.end() ? -1 : int(it - list.begin());
}

void HalvanaLiveActivitySimulatorModel::setSelectedModeIndex(int index)
{
    const auto list = options();
    // This also ignores the -1 that selectedModeIndex() can return, and emits nothing.
    if (index < 0 || index >= int(list.size()))
        return;
    // A choice made in the panel counts as given, so a first setMode() arriving later cannot
    // overwrite it.
    m_modeGiven = true;
    // Converted by number, so both mode enums must keep the same values.
    m_selectedMode = HalvanaSimulatorTypes::Mode(int(list[std::size_t(index)]));
    emit changed();
}

QStringList HalvanaLiveActivitySimulatorModel::modeTitles() const
{
    QStringList titles;
    // The length is passed along because a string_view need not end in a zero byte.
    for (const auto mode : options())
        titles << QString::fromUtf8(title(mode).data(), qsizetype(title(mode).size()));
    return titles;
}

void HalvanaLiveActivitySimulatorModel::setSelectedShapeIndex(int index)
{
    if (index < 0 || index >= int(halvanaLiveActivitySimulatorShapes.size()))
        return;
    m_shapeGiven = true;
    // The index is the enum's number itself, which holds while the shape list is in enum order.
    m_selectedShape = HalvanaSimulatorTypes::Shape(index);
    emit changed();
}

QStringList HalvanaLiveActivitySimulatorModel::shapeTitles() const
{
    QStringList titles;
    for (const auto shape : halvanaLiveActivitySimulatorShapes)
        titles << QString::fromUtf8(title(shape).data(), qsizetype(title(shape).size()));
    return titles;
}

void HalvanaLiveActivitySimulatorModel::setLiquidGlassEnabled(bool on)
{
    m_glassGiven = true;
    m_selectedLiquidGlass = on;
    emit changed();
}

bool HalvanaLiveActivitySimulatorModel::shows(HalvanaSimulatorTypes::Panel panel) const
{
    const bool sneak = m_provider ? m_provider->configuration().supportsSneakPeek() : true;
    // Without a provider there is no extra content, unlike the sneak peek, which is then assumed.
    const bool extra = m_provider && m_provider->hasExtraContent();
    const auto sections = visibleSimulatorSections(core(effectiveMode()), sneak, extra);
    // Panel and section are matched by number, so their values must stay in step.
    return std::find(sections.begin(), sections.end(), HalvanaLiveActivitySimulatorSection(int(panel))) != sections.end();
}

HalvanaSimulatorDiagnostics HalvanaLiveActivitySimulatorModel::diagnostics(HalvanaSimulatorTypes::Panel panel) const
{
    // Without a provider a default configuration is measured, so diagnostics can still be
    // produced.
    const HalvanaLiveActivityConfiguration c = m_provider ? m_provider->configuration() : HalvanaLiveActivityConfiguration();
    const auto shape = core(effectiveShape());
    const auto section = HalvanaLiveActivitySimulatorSection(int(panel));
    const LiveActivityGeometry g = HalvanaLiveActivitySimulatorGeometry::geometry(c, shape);
    const auto metrics = m_simulation.core().metrics(simulatorSectionLogicalSize(section, g, shape));
    const auto text = simulatorDiagnostics(sectionInfo(section).sceneID, c.id(), metrics, g);
    HalvanaSimulatorDiagnostics d;
    // Label and value are appended together, which keeps the two lists aligned.
    for (const auto& row : text.rows) {
        d.labels << QString::fromStdString(row.label);
        d.values << QString::fromStdString(row.value);
    }
    d.nearZeroWarning = text.nearZeroWarning;
    return d;
}
