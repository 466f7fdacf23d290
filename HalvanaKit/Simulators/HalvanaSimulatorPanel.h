#pragma once

#include "HalvanaKit/SlotViews/HalvanaSlotGeometry.h"
#include "HalvanaKit/Simulators/HalvanaSimulatorProvider.h"
#include "HalvanaKit/Simulators/HalvanaSimulatorTypes.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// What an author's view is created with: the geometry the notch would give
// it, the liquid-glass flag, the text colour and the state.
class HalvanaSimulatorContext {
    Q_GADGET
    QML_VALUE_TYPE(halvanaSimulatorContext)
    Q_PROPERTY(HalvanaSlotGeometry geometry MEMBER geometry CONSTANT)
    Q_PROPERTY(double width MEMBER width CONSTANT)   // the view's own frame
    Q_PROPERTY(double height MEMBER height CONSTANT)
    Q_PROPERTY(bool isLiquidGlass MEMBER isLiquidGlass CONSTANT)
    Q_PROPERTY(QColor textColor MEMBER textColor CONSTANT)
    Q_PROPERTY(QVariantMap state MEMBER state CONSTANT)
public:
    HalvanaSlotGeometry geometry;
    double width = 0, height = 0;
    bool isLiquidGlass = false;
    QColor textColor;
    QVariantMap state;
    bool operator==(const HalvanaSimulatorContext&) const = default;
};

// One simulated panel (compact, sneak peek or extra): its size, outline,
// the scales of its effects and the contexts of the author's views.
class HalvanaSimulatorPanel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(HalvanaSimulatorProvider* provider READ provider WRITE setProvider NOTIFY inputsChanged)
    Q_PROPERTY(HalvanaSimulatorTypes::Panel kind MEMBER m_kind WRITE setKind NOTIFY inputsChanged)
    Q_PROPERTY(HalvanaSimulatorTypes::Shape panelShape MEMBER m_shape WRITE setPanelShape NOTIFY inputsChanged)
    Q_PROPERTY(bool isLiquidGlass MEMBER m_liquidGlass WRITE setLiquidGlass NOTIFY inputsChanged)
    Q_PROPERTY(HalvanaSimulatorEffectsValue simulation MEMBER m_simulation WRITE setSimulation NOTIFY inputsChanged)

    Q_PROPERTY(double logicalWidth READ logicalWidth NOTIFY layoutChanged)
    Q_PROPERTY(double logicalHeight READ logicalHeight NOTIFY layoutChanged)
    Q_PROPERTY(double visualWidth READ visualWidth NOTIFY layoutChanged)
    Q_PROPERTY(double visualHeight READ visualHeight NOTIFY layoutChanged)
    Q_PROPERTY(QString outlinePath READ outlinePath NOTIFY layoutChanged) // SVG, logical size; empty for the capsule
    Q_PROPERTY(double compactWidth READ compactWidth NOTIFY layoutChanged)
    Q_PROPERTY(double compactHeight READ compactHeight NOTIFY layoutChanged)
    Q_PROPERTY(double compactScale READ compactScale NOTIFY layoutChanged)
    Q_PROPERTY(double bandHeight READ bandHeight NOTIFY layoutChanged)
    Q_PROPERTY(double bandPadding READ bandPadding CONSTANT)
    Q_PROPERTY(double bandScale READ bandScale NOTIFY layoutChanged)
    Q_PROPERTY(double separatorWidth READ separatorWidth NOTIFY layoutChanged)
    // The effects, innermost first: skip (about skipOriginX: 0 leading, 0.5, 1 trailing), gesture, centred.
    Q_PROPERTY(double skipScaleX READ skipScaleX NOTIFY layoutChanged)
    Q_PROPERTY(double skipOriginX READ skipOriginX NOTIFY layoutChanged)
    Q_PROPERTY(double gestureScaleY READ gestureScaleY NOTIFY layoutChanged)
    Q_PROPERTY(double centeredScaleX READ centeredScaleX NOTIFY layoutChanged)
    Q_PROPERTY(double centeredScaleY READ centeredScaleY NOTIFY layoutChanged)
    Q_PROPERTY(double blurRadius READ blurRadius NOTIFY layoutChanged)
    Q_PROPERTY(double opacity READ opacity NOTIFY layoutChanged)
    Q_PROPERTY(HalvanaSimulatorContext compactContext READ compactContext NOTIFY layoutChanged)
    Q_PROPERTY(HalvanaSimulatorContext bandContext READ bandContext NOTIFY layoutChanged)

public:
    explicit HalvanaSimulatorPanel(QObject* parent = nullptr);

    HalvanaSimulatorProvider* provider() const { return m_provider; }
    void setProvider(HalvanaSimulatorProvider* provider);
    void setKind(HalvanaSimulatorTypes::Panel kind);
    void setPanelShape(HalvanaSimulatorTypes::Shape shape);
    void setLiquidGlass(bool on);
    void setSimulation(const HalvanaSimulatorEffectsValue& simulation);

    double logicalWidth() const { return m_metrics.logicalSize.width; }
    double logicalHeight() const { return m_metrics.logicalSize.height; }
    double visualWidth() const { return m_metrics.visualSize.width; }
    double visualHeight() const { return m_metrics.visualSize.height; }
    QString outlinePath() const { return m_outlinePath; }
    double compactWidth() const { return m_compactWidth; }
    double compactHeight() const { return m_compactHeight; }
    double compactScale() const { return m_compactScale; }
    double bandHeight() const { return m_bandHeight; }
    double bandPadding() const;
    double bandScale() const { return m_bandScale; }
    double separatorWidth() const { return m_separatorWidth; }
    double skipScaleX() const { return m_metrics.horizontalSkipScaleX; }
    double skipOriginX() const;
    double gestureScaleY() const { return m_metrics.verticalGestureScaleY; }
    double centeredScaleX() const { return m_metrics.centeredScaleX; }
    double centeredScaleY() const { return m_metrics.centeredScaleY; }
    double blurRadius() const { return m_metrics.blurRadius; }
    double opacity() const { return m_metrics.opacity; }
    HalvanaSimulatorContext compactContext() const { return m_compactContext; }
    HalvanaSimulatorContext bandContext() const { return m_bandContext; }

    // Measures afresh (the main screen may have changed).
    Q_INVOKABLE void update();

signals:
    void inputsChanged();
    void layoutChanged();

private:
    QPointer<HalvanaSimulatorProvider> m_provider;
    HalvanaSimulatorTypes::Panel m_kind = HalvanaSimulatorTypes::Panel::compact;
    HalvanaSimulatorTypes::Shape m_shape = HalvanaSimulatorTypes::Shape::notch;
    bool m_liquidGlass = false;
    HalvanaSimulatorEffectsValue m_simulation;

    HalvanaLiveActivitySimulatorMetrics m_metrics;
    QString m_outlinePath;
    double m_compactWidth = 0, m_compactHeight = 0, m_compactScale = 1;
    double m_bandHeight = 0, m_bandScale = 1, m_separatorWidth = 0;
    HalvanaSimulatorContext m_compactContext;
    HalvanaSimulatorContext m_bandContext;
};
