/*
 * Declares the object that QML binds to for the main simulator, and the value type that carries a
 * diagnostics block. Mode, shape and liquid glass each exist twice, once as given from outside and
 * once as selected in the control panel, and the effective getters pick one of the two. Visibility
 * and diagnostics build on those getters, so showing or hiding the controls can change them as
 * well. Nearly all properties share a single change signal, which makes QML read them again after
 * any change.
 */
#pragma once

#include "HalvanaKit/Simulators/HalvanaSimulatorProvider.h"
#include "HalvanaKit/Simulators/HalvanaSimulatorTypes.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// One section's diagnostics block as QML shows it.
class HalvanaSimulatorDiagnostics {
    // The properties are constant because a block is not edited in place: the model builds a new
    // one for each read.
    Q_GADGET
    QML_VALUE_TYPE(halvanaSimulatorDiagnostics)
    Q_PROPERTY(QStringList labels MEMBER labels CONSTANT)
    Q_PROPERTY(QStringList values MEMBER values CONSTANT)
    Q_PROPERTY(bool nearZeroWarning MEMBER nearZeroWarning CONSTANT)
public:
    // Entry i here belongs to entry i of the values, so both lists must have the same length.
    QStringList labels;
    QStringList values;
    bool nearZeroWarning = false;
    bool operator==(const HalvanaSimulatorDiagnostics&) const = default;
};

// The main simulator: which sections show, the control panel's choices and
// each section's diagnostics. With the controls shown their choices hold;
// otherwise the mode, shape and liquid glass given from outside.
class HalvanaLiveActivitySimulatorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(HalvanaSimulatorProvider* provider READ provider WRITE setProvider NOTIFY changed)
    Q_PROPERTY(HalvanaSimulatorTypes::Mode mode READ mode WRITE setMode NOTIFY changed)
    Q_PROPERTY(HalvanaSimulatorTypes::Shape panelShape READ panelShape WRITE setPanelShape NOTIFY changed)
    Q_PROPERTY(bool isLiquidGlass READ isLiquidGlass WRITE setLiquidGlass NOTIFY changed)
    Q_PROPERTY(bool showsControls READ showsControls WRITE setShowsControls NOTIFY changed)
    Q_PROPERTY(HalvanaSimulatorEffectsValue simulation READ simulation WRITE setSimulation NOTIFY changed)

    // The control panel's own state, from the first values given.
    Q_PROPERTY(int selectedModeIndex READ selectedModeIndex WRITE setSelectedModeIndex NOTIFY changed) // -1: not offered
    Q_PROPERTY(QStringList modeTitles READ modeTitles NOTIFY changed)
    Q_PROPERTY(int selectedShapeIndex READ selectedShapeIndex WRITE setSelectedShapeIndex NOTIFY changed)
    Q_PROPERTY(QStringList shapeTitles READ shapeTitles CONSTANT)
    Q_PROPERTY(bool isLiquidGlassEnabled READ isLiquidGlassEnabled WRITE setLiquidGlassEnabled NOTIFY changed)

    Q_PROPERTY(HalvanaSimulatorTypes::Shape effectiveShape READ effectiveShape NOTIFY changed)
    Q_PROPERTY(bool effectiveLiquidGlass READ effectiveLiquidGlass NOTIFY changed)
    Q_PROPERTY(bool showsCompact READ showsCompact NOTIFY changed)
    Q_PROPERTY(bool showsSneakPeek READ showsSneakPeek NOTIFY changed)
    Q_PROPERTY(bool showsExtra READ showsExtra NOTIFY changed)
    Q_PROPERTY(HalvanaSimulatorDiagnostics compactDiagnostics READ compactDiagnostics NOTIFY changed)
    Q_PROPERTY(HalvanaSimulatorDiagnostics sneakPeekDiagnostics READ sneakPeekDiagnostics NOTIFY changed)
    Q_PROPERTY(HalvanaSimulatorDiagnostics extraDiagnostics READ extraDiagnostics NOTIFY changed)

public:
    explicit HalvanaLiveActivitySimulatorModel(QObject* parent = nullptr);

    // Null when none was set or when the provider has been destroyed, so callers have to check it.
    HalvanaSimulatorProvider* provider() const { return m_provider; }
    void setProvider(HalvanaSimulatorProvider* provider);
    HalvanaSimulatorTypes::Mode mode() const { return m_mode; }
    void setMode(HalvanaSimulatorTypes::Mode mode);
    HalvanaSimulatorTypes::Shape panelShape() const { return m_shape; }
    void setPanelShape(HalvanaSimulatorTypes::Shape shape);
    bool isLiquidGlass() const { return m_liquidGlass; }
    void setLiquidGlass(bool on);
    bool showsControls() const { return m_showsControls; }
    void setShowsControls(bool shows);
    HalvanaSimulatorEffectsValue simulation() const { return m_simulation; }
    void setSimulation(const HalvanaSimulatorEffectsValue& simulation);

    // A position in the modes currently offered, not the enum's number; it can shift when the
    // provider's support for the sneak peek changes.
    int selectedModeIndex() const;
    void setSelectedModeIndex(int index);
    // Depends on the provider and so is announced by the signal, whereas the shape titles are
    // fixed.
    QStringList modeTitles() const;
    // The shape list does not vary, so the enum's number serves directly as the index.
    int selectedShapeIndex() const { return int(m_selectedShape); }
    void setSelectedShapeIndex(int index);
    QStringList shapeTitles() const;
    bool isLiquidGlassEnabled() const { return m_selectedLiquidGlass; }
    void setLiquidGlassEnabled(bool on);

    // Hiding the controls switches to the outside value without clearing the selection, so showing
    // them again brings the earlier choice back.
    HalvanaSimulatorTypes::Mode effectiveMode() const { return m_showsControls ? m_selectedMode : m_mode; }
    HalvanaSimulatorTypes::Shape effectiveShape() const { return m_showsControls ? m_selectedShape : m_shape; }
    bool effectiveLiquidGlass() const { return m_showsControls ? m_selectedLiquidGlass : m_liquidGlass; }
    // Visibility uses the effective mode together with what the provider supports, so a mode that
    // names a section may not be enough to show it.
    bool showsCompact() const { return shows(HalvanaSimulatorTypes::Panel::compact); }
    bool showsSneakPeek() const { return shows(HalvanaSimulatorTypes::Panel::sneakPeek); }
    bool showsExtra() const { return shows(HalvanaSimulatorTypes::Panel::extra); }
    // Measures and formats the whole block on each call; keep the result if several fields are
    // needed.
    HalvanaSimulatorDiagnostics compactDiagnostics() const { return diagnostics(HalvanaSimulatorTypes::Panel::compact); }
    HalvanaSimulatorDiagnostics sneakPeekDiagnostics() const { return diagnostics(HalvanaSimulatorTypes::Panel::sneakPeek); }
    HalvanaSimulatorDiagnostics extraDiagnostics() const { return diagnostics(HalvanaSimulatorTypes::Panel::extra); }

signals:
    // Shared by every property that can change, so a new setter has to emit it or bindings will
    // show old values.
    void changed();

private:
    bool shows(HalvanaSimulatorTypes::Panel panel) const;
    // Uses the effective shape and the simulated effects, and does not check whether the panel is
    // visible.
    HalvanaSimulatorDiagnostics diagnostics(HalvanaSimulatorTypes::Panel panel) const;
    std::vector<HalvanaLiveActivitySimulatorMode> options() const;

    // Does not own the provider. The pointer turns null when the provider is destroyed, and the
    // code then falls back to its defaults.
    QPointer<HalvanaSimulatorProvider> m_provider;
    // The outside values start out equal to the selected ones below, so both sources agree until
    // something is set.
    HalvanaSimulatorTypes::Mode m_mode = HalvanaSimulatorTypes::Mode::all;
    HalvanaSimulatorTypes::Shape m_shape = HalvanaSimulatorTypes::Shape::notch;
    bool m_liquidGlass = false;
    // Controls show by default, so a mode given a second time from outside has no effect on the
    // sections until they are hidden.
    bool m_showsControls = true;
    HalvanaSimulatorEffectsValue m_simulation;
    // Taken from the first values given; later values from outside do not replace them.
    HalvanaSimulatorTypes::Mode m_selectedMode = HalvanaSimulatorTypes::Mode::all;
    HalvanaSimulatorTypes::Shape m_selectedShape = HalvanaSimulatorTypes::Shape::notch;
    bool m_selectedLiquidGlass = false;
    // One flag for each setting, so giving a mode does not stop the first shape or liquid glass
    // value from seeding its own choice. The flags are never reset, not even when the provider
    // changes.
    bool m_modeGiven = false, m_shapeGiven = false, m_glassGiven = false;
};
