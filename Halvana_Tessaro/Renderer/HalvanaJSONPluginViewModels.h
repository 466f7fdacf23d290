#pragma once

// The C++ side of the plug-in activity views: the activity they follow and one
// object per activity view (compact, sneak peek, extra capsule), each owning
// the component models of its slots. Every size, colour, text and choice the
// QML views show is worked out here.

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginComponentModel.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRenderer.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"
#include "HalvanaKit/LiveActivity/SneakPeekGeometry.h"
#include "HalvanaKit/SlotViews/HalvanaSlotGeometry.h"

#include <QColor>
#include <QObject>
#include <QQmlParserStatus>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The round hit shape of circle and plain buttons: the circle inscribed in
// the item (a containmentMask), so presses and hover outside it pass by.
class HalvanaJSONPluginCircleHitShape : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY sizeChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY sizeChanged)
public:
    explicit HalvanaJSONPluginCircleHitShape(QObject* parent = nullptr) : QObject(parent) {}
    double width() const { return m_width; }
    void setWidth(double width);
    double height() const { return m_height; }
    void setHeight(double height);
    Q_INVOKABLE bool contains(const QPointF& point) const;
signals:
    void sizeChanged();

private:
    double m_width = 0;
    double m_height = 0;
};

// One plug-in activity as the views see it: the record its owner hands it
// (the notch surface hands each of its views the record it shows). A record
// equal to the one shown changes nothing.
class HalvanaJSONPluginActivity : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString identifier READ identifier NOTIFY identifierChanged)
    Q_PROPERTY(bool hasRecord READ hasRecord NOTIFY recordChanged)
public:
    explicit HalvanaJSONPluginActivity(QObject* parent = nullptr);

    // The shown record's HalvanaJSONPluginActivityRecord::identifier.
    QString identifier() const { return m_identifier; }
    void setRecord(const HalvanaJSONPluginActivityRecord& record);
    const std::optional<HalvanaJSONPluginActivityRecord>& record() const { return m_record; }
    bool hasRecord() const { return m_record.has_value(); }

signals:
    void identifierChanged();
    void recordChanged();

private:
    QString m_identifier;
    std::optional<HalvanaJSONPluginActivityRecord> m_record;
};

// The compact live activity: the record's two compact slots in the compact
// geometry of its size.
class HalvanaJSONPluginCompactModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(HalvanaJSONPluginActivity* activity READ activity WRITE setActivity NOTIFY activityChanged)
    Q_PROPERTY(HalvanaSlotGeometry geometry READ slotGeometry NOTIFY layoutChanged)
    Q_PROPERTY(double totalWidth READ totalWidth NOTIFY layoutChanged)
    Q_PROPERTY(double height READ height NOTIFY layoutChanged)
    Q_PROPERTY(HalvanaJSONPluginComponentModel* left READ left CONSTANT)
    Q_PROPERTY(HalvanaJSONPluginComponentModel* right READ right CONSTANT)
    // The visual width each slot's placed view is fitted with (0: not placed).
    Q_PROPERTY(double leftVisualWidth READ leftVisualWidth NOTIFY layoutChanged)
    Q_PROPERTY(double rightVisualWidth READ rightVisualWidth NOTIFY layoutChanged)
    Q_PROPERTY(double textFontSize READ textFontSize NOTIFY layoutChanged)
    // A placed view's extra padding at the outer edge: none for the left
    // symbol, 4 for the right accessory.
    Q_PROPERTY(double leftExtraPadding READ leftExtraPadding CONSTANT)
    Q_PROPERTY(double rightExtraPadding READ rightExtraPadding CONSTANT)

public:
    // Made in QML it takes its engine's services.
    explicit HalvanaJSONPluginCompactModel(QObject* parent = nullptr);
    void classBegin() override;
    void componentComplete() override {}
    void setServices(HalvanaJSONPluginRendererServices* services);

    HalvanaJSONPluginActivity* activity() const { return m_activity; }
    void setActivity(HalvanaJSONPluginActivity* activity);
    HalvanaSlotGeometry slotGeometry() const { return HalvanaSlotGeometry(m_geometry); }
    const LiveActivityGeometry& geometry() const { return m_geometry; }
    double totalWidth() const { return m_geometry.totalWidth(); }
    double height() const { return m_geometry.height(); }
    HalvanaJSONPluginComponentModel* left() const { return m_left; }
    HalvanaJSONPluginComponentModel* right() const { return m_right; }
    double leftVisualWidth() const { return m_leftVisualWidth; }
    double rightVisualWidth() const { return m_rightVisualWidth; }
    double textFontSize() const { return m_geometry.compactTextFontSize(); }
    static constexpr double leftSymbolExtraPadding = 0;
    static constexpr double rightAccessoryExtraPadding = 4;
    double leftExtraPadding() const { return leftSymbolExtraPadding; }
    double rightExtraPadding() const { return rightAccessoryExtraPadding; }

    // The geometry of a record's compact view on the active screen, its panel
    // sized by `notch` (none: default sizes).
    static LiveActivityGeometry geometryFor(LiveActivitySize size, const HalvanaJSONPluginNotchHost* notch);
    // The placement and placed width of one slot's component.
    static std::pair<HalvanaJSONPluginComponentModel::Placement, double>
    slotPlacement(const LiveActivityGeometry& geometry, const std::optional<HalvanaJSONPluginComponent>& component);

signals:
    void activityChanged();
    void layoutChanged();

private:
    void rebuild();
    // The screens or the notch changed: the geometry is worked out again.
    void panelInputsDidChange();
    QPointer<HalvanaJSONPluginRendererServices> m_services;
    QPointer<HalvanaJSONPluginActivity> m_activity;
    QMetaObject::Connection m_connection;
    QMetaObject::Connection m_notchConnection;
    LiveActivityGeometry m_geometry;
    // The record size m_geometry was worked out for; none: due again.
    std::optional<LiveActivitySize> m_geometrySize;
    HalvanaJSONPluginComponentModel* m_left;
    HalvanaJSONPluginComponentModel* m_right;
    double m_leftVisualWidth = 0;
    double m_rightVisualWidth = 0;
};

// The sneak peek: three slots in the sneak-peek layout of its geometry.
class HalvanaJSONPluginSneakPeekModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(HalvanaJSONPluginActivity* activity READ activity WRITE setActivity NOTIFY activityChanged)
    // The panel size the notch frames the sneak peek to; 0 keeps the record's
    // panel size on the active screen.
    Q_PROPERTY(double panelWidth READ panelWidth WRITE setPanelWidth NOTIFY activityChanged)
    Q_PROPERTY(double panelHeight READ panelHeight WRITE setPanelHeight NOTIFY activityChanged)
    Q_PROPERTY(double width READ width NOTIFY layoutChanged)
    Q_PROPERTY(double height READ height NOTIFY layoutChanged)
    Q_PROPERTY(QRectF leftFrame READ leftFrame NOTIFY layoutChanged)
    Q_PROPERTY(QRectF centerFrame READ centerFrame NOTIFY layoutChanged)
    Q_PROPERTY(QRectF rightFrame READ rightFrame NOTIFY layoutChanged)
    Q_PROPERTY(double leftSlotWidth READ leftSlotWidth NOTIFY layoutChanged)
    Q_PROPERTY(double rightSlotWidth READ rightSlotWidth NOTIFY layoutChanged)
    Q_PROPERTY(double centerSlotWidth READ centerSlotWidth NOTIFY layoutChanged)
    Q_PROPERTY(HalvanaJSONPluginComponentModel* left READ left CONSTANT)
    Q_PROPERTY(HalvanaJSONPluginComponentModel* center READ center CONSTANT)
    Q_PROPERTY(HalvanaJSONPluginComponentModel* right READ right CONSTANT)
    Q_PROPERTY(double contentOpacity READ contentOpacity CONSTANT)

public:
    // Made in QML it takes its engine's services.
    explicit HalvanaJSONPluginSneakPeekModel(QObject* parent = nullptr);
    void classBegin() override;
    void componentComplete() override {}
    void setServices(HalvanaJSONPluginRendererServices* services);

    HalvanaJSONPluginActivity* activity() const { return m_activity; }
    void setActivity(HalvanaJSONPluginActivity* activity);
    // The geometry the notch worked out; without one, the record's panel on the active screen.
    void setGeometry(const SneakPeekGeometry& geometry);
    static SneakPeekGeometry defaultGeometry(LiveActivitySize size, const HalvanaJSONPluginNotchHost* notch);
    double panelWidth() const { return m_panelWidth; }
    void setPanelWidth(double width);
    double panelHeight() const { return m_panelHeight; }
    void setPanelHeight(double height);

    double width() const { return m_geometry.width(); }
    double height() const { return m_geometry.height(); }
    QRectF leftFrame() const { return m_leftFrame; }
    QRectF centerFrame() const { return m_centerFrame; }
    QRectF rightFrame() const { return m_rightFrame; }
    double leftSlotWidth() const { return m_leftSlotWidth; }
    double rightSlotWidth() const { return m_rightSlotWidth; }
    double centerSlotWidth() const { return m_centerSlotWidth; }
    HalvanaJSONPluginComponentModel* left() const { return m_left; }
    HalvanaJSONPluginComponentModel* center() const { return m_center; }
    HalvanaJSONPluginComponentModel* right() const { return m_right; }
    double contentOpacity() const { return 0.88; }

signals:
    void activityChanged();
    void layoutChanged();

private:
    void rebuild();
    void panelInputsDidChange();
    QPointer<HalvanaJSONPluginRendererServices> m_services;
    QPointer<HalvanaJSONPluginActivity> m_activity;
    QMetaObject::Connection m_connection;
    QMetaObject::Connection m_notchConnection;
    std::optional<SneakPeekGeometry> m_givenGeometry;
    double m_panelWidth = 0;
    double m_panelHeight = 0;
    SneakPeekGeometry m_geometry;
    // The default geometry for the record size it was worked out for (none: due again).
    SneakPeekGeometry m_defaultGeometry;
    std::optional<LiveActivitySize> m_defaultGeometrySize;
    QRectF m_leftFrame, m_centerFrame, m_rightFrame;
    double m_leftSlotWidth = 0, m_rightSlotWidth = 0, m_centerSlotWidth = 0;
    HalvanaJSONPluginComponentModel* m_left;
    HalvanaJSONPluginComponentModel* m_center;
    HalvanaJSONPluginComponentModel* m_right;
};

// The extra capsule: one 17-point glyph.
class HalvanaJSONPluginExtraModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(HalvanaJSONPluginActivity* activity READ activity WRITE setActivity NOTIFY activityChanged)
    Q_PROPERTY(HalvanaJSONPluginComponentModel* glyph READ glyph CONSTANT)
public:
    // Made in QML it takes its engine's services.
    explicit HalvanaJSONPluginExtraModel(QObject* parent = nullptr);
    void classBegin() override;
    void componentComplete() override {}
    void setServices(HalvanaJSONPluginRendererServices* services);
    HalvanaJSONPluginActivity* activity() const { return m_activity; }
    void setActivity(HalvanaJSONPluginActivity* activity);
    HalvanaJSONPluginComponentModel* glyph() const { return m_glyph; }

signals:
    void activityChanged();

private:
    void rebuild();
    QPointer<HalvanaJSONPluginActivity> m_activity;
    QMetaObject::Connection m_connection;
    HalvanaJSONPluginComponentModel* m_glyph;
};
