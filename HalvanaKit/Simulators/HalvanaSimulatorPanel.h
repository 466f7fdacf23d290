/*
 * Declares the QML element that turns a provider, a kind, a shape, a glass flag and effects into a
 * measured layout. Inputs are written through setters that measure again at once, and outputs are
 * read-only properties that share the layoutChanged signal. The outputs are cached values, so
 * reading them costs no measuring and they are as fresh as the last update().
 */
#pragma once

#include "HalvanaKit/Simulators/HalvanaSimulatorPanelValues.h"
#include "HalvanaKit/Simulators/HalvanaSimulatorProvider.h"
#include "HalvanaKit/Simulators/HalvanaSimulatorTypes.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// One simulated panel (compact, sneak peek or extra): its size, outline,
// the scales of its effects and the contexts of the author's views.
class HalvanaSimulatorPanel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(HalvanaSimulatorProvider* provider READ provider WRITE setProvider NOTIFY inputsChanged)
    Q_PROPERTY(HalvanaSimulatorTypes::Panel kind MEMBER m_kind WRITE setKind NOTIFY inputsChanged)
    Q_PROPERTY(HalvanaSimulatorTypes::Shape panelShape MEMBER m_shape WRITE setPanelShape NOTIFY inputsChanged)
    Q_PROPERTY(bool isLiquidGlass MEMBER m_liquidGlass WRITE setLiquidGlass NOTIFY inputsChanged)
    // Announced before inputsChanged: views animate what a change of it brings.
    Q_PROPERTY(HalvanaSimulatorEffectsValue simulation MEMBER m_simulation WRITE setSimulation NOTIFY simulationChanged)

    Q_PROPERTY(HalvanaSimulatorPanelFrame frame READ frame NOTIFY layoutChanged)
    Q_PROPERTY(HalvanaSimulatorPanelSections sections READ sections NOTIFY layoutChanged)
    Q_PROPERTY(HalvanaSimulatorPanelEffects effects READ effects NOTIFY layoutChanged)
    Q_PROPERTY(HalvanaSimulatorContext compactContext READ compactContext NOTIFY layoutChanged)
    Q_PROPERTY(HalvanaSimulatorContext bandContext READ bandContext NOTIFY layoutChanged)

public:
    explicit HalvanaSimulatorPanel(QObject* parent = nullptr);

    // Null when none was set or when the provider has been destroyed.
    HalvanaSimulatorProvider* provider() const { return m_provider; }
    void setProvider(HalvanaSimulatorProvider* provider);
    // Properties declared with both MEMBER and WRITE are read straight from the member but written
    // through the setter. Assigning the member elsewhere would skip the signals and the measuring.
    void setKind(HalvanaSimulatorTypes::Panel kind);
    void setPanelShape(HalvanaSimulatorTypes::Shape shape);
    void setLiquidGlass(bool on);
    void setSimulation(const HalvanaSimulatorEffectsValue& simulation);

    HalvanaSimulatorPanelFrame frame() const { return m_frame; }
    HalvanaSimulatorPanelSections sections() const { return m_sections; }
    HalvanaSimulatorPanelEffects effects() const { return m_effects; }
    HalvanaSimulatorContext compactContext() const { return m_compactContext; }
    HalvanaSimulatorContext bandContext() const { return m_bandContext; }

    // Measures afresh (the main screen may have changed).
    Q_INVOKABLE void update();

signals:
    // The simulation property notifies through this signal alone, though setSimulation emits
    // inputsChanged too.
    void simulationChanged();
    void inputsChanged();
    // Sent by every update(), even when the new values equal the old ones, so a handler must not
    // call update() or it would recurse.
    void layoutChanged();

private:
    // Not owned: QPointer turns null when the provider is deleted elsewhere.
    QPointer<HalvanaSimulatorProvider> m_provider;
    HalvanaSimulatorTypes::Panel m_kind = HalvanaSimulatorTypes::Panel::compact;
    HalvanaSimulatorTypes::Shape m_shape = HalvanaSimulatorTypes::Shape::notch;
    bool m_liquidGlass = false;
    HalvanaSimulatorEffectsValue m_simulation;

    // Written together by update() and handed out as copies. A new kind of panel must set or clear
    // both contexts, or the previous kind's values stay visible.
    HalvanaSimulatorPanelFrame m_frame;
    HalvanaSimulatorPanelSections m_sections;
    HalvanaSimulatorPanelEffects m_effects;
    HalvanaSimulatorContext m_compactContext;
    HalvanaSimulatorContext m_bandContext;
};
