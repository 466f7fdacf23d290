#pragma once

// The C++ side of the plug-in activity views: one object per activity view
// (compact, sneak peek, extra capsule) and one per drawn component. Every
// size, colour, text and choice the QML views show is worked out here.

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginImage.h"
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

// One plug-in activity as the views see it: a fixed record, or the current
// record of an identifier among the services' records. Record changes that
// arrive together are read once, after them; a change to other activities
// leaves it untouched.
class HalvanaJSONPluginActivity : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString identifier READ identifier WRITE setIdentifier NOTIFY identifierChanged)
    Q_PROPERTY(bool hasRecord READ hasRecord NOTIFY recordChanged)
public:
    // Made in QML it takes its engine's services.
    explicit HalvanaJSONPluginActivity(QObject* parent = nullptr);
    explicit HalvanaJSONPluginActivity(HalvanaJSONPluginRendererServices* services, QObject* parent = nullptr);
    void classBegin() override;
    void componentComplete() override {}

    QString identifier() const { return m_identifier; }
    // Follows the services' record with this identifier (HalvanaJSONPluginActivityRecord::identifier).
    void setIdentifier(const QString& identifier);
    // Shows this record; it no longer follows the services.
    void setRecord(const HalvanaJSONPluginActivityRecord& record);
    const std::optional<HalvanaJSONPluginActivityRecord>& record() const { return m_record; }
    bool hasRecord() const { return m_record.has_value(); }

signals:
    void identifierChanged();
    void recordChanged();

private:
    void follow();
    void scheduleRefresh();
    void refresh();
    QPointer<HalvanaJSONPluginRendererServices> m_services;
    QMetaObject::Connection m_followConnection;
    QString m_identifier;
    bool m_following = false;
    bool m_refreshPending = false;
    std::optional<HalvanaJSONPluginActivityRecord> m_record;
};

// One component drawn in one place: its kind there, and everything its leaf
// view binds to. Built and owned by an activity view model.
class HalvanaJSONPluginComponentModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the activity view models")
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(QString type READ type NOTIFY changed)
    Q_PROPERTY(QString componentID READ componentID NOTIFY changed)
    Q_PROPERTY(CompactKind compactKind READ compactKind NOTIFY changed)
    Q_PROPERTY(GlyphKindValue glyphKind READ glyphKind NOTIFY changed)
    Q_PROPERTY(CenterKind centerKind READ centerKind NOTIFY changed)
    Q_PROPERTY(QString surface READ surface NOTIFY changed)
    Q_PROPERTY(double size READ size NOTIFY changed)
    // Texts.
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString glyphText READ glyphText NOTIFY changed)
    Q_PROPERTY(double glyphFontSize READ glyphFontSize NOTIFY changed)
    // The glyph text shrinks to 0.7 of its size before it is cut.
    Q_PROPERTY(int glyphMinimumFontSize READ glyphMinimumFontSize NOTIFY changed)
    Q_PROPERTY(QString timerText READ timerText NOTIFY timeChanged)
    Q_PROPERTY(bool countsDown READ countsDown NOTIFY changed)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY changed)
    Q_PROPERTY(QColor tintOrWhite READ tintOrWhite NOTIFY changed)
    Q_PROPERTY(int compactTextWeight READ compactTextWeight NOTIFY changed)
    Q_PROPERTY(bool compactNumericTransition READ compactNumericTransition NOTIFY changed)
    Q_PROPERTY(double marqueeFontSize READ marqueeFontSize NOTIFY changed)
    Q_PROPERTY(int marqueeWeight READ marqueeWeight NOTIFY changed)
    Q_PROPERTY(double marqueeSpeed READ marqueeSpeed NOTIFY changed)
    Q_PROPERTY(double marqueeSpacing READ marqueeSpacing NOTIFY changed)
    // Status circle (statuses, circle buttons and timer glyphs).
    Q_PROPERTY(QColor circleColor READ circleColor NOTIFY changed)
    Q_PROPERTY(bool circleOutlined READ circleOutlined NOTIFY changed)
    Q_PROPERTY(bool circleIsCheckmark READ circleIsCheckmark NOTIFY changed)
    Q_PROPERTY(bool circleHasCircledSymbol READ circleHasCircledSymbol NOTIFY changed)
    Q_PROPERTY(QString circleSymbolName READ circleSymbolName NOTIFY changed)
    Q_PROPERTY(QString circleSymbolUrl READ circleSymbolUrl NOTIFY changed)
    Q_PROPERTY(QString circledSymbolUrl READ circledSymbolUrl NOTIFY changed)
    Q_PROPERTY(QString checkmarkUrl READ checkmarkUrl NOTIFY changed)
    Q_PROPERTY(double circleSymbolSize READ circleSymbolSize NOTIFY changed)
    Q_PROPERTY(double faceOpacity READ faceOpacity NOTIFY changed)
    // The filled face of circles and rounded rectangles: the colour at the
    // face opacity, and its white outline, both darkened by 0.1.
    Q_PROPERTY(QColor faceColor READ faceColor NOTIFY changed)
    Q_PROPERTY(QColor faceStrokeColor READ faceStrokeColor CONSTANT)
    Q_PROPERTY(QColor compactTextColor READ compactTextColor NOTIFY changed)
    Q_PROPERTY(QColor compactTimerColor READ compactTimerColor CONSTANT)
    Q_PROPERTY(QColor glyphTextColor READ glyphTextColor CONSTANT)
    // Progress.
    Q_PROPERTY(bool hasProgressValue READ hasProgressValue NOTIFY changed)
    Q_PROPERTY(double progressFraction READ progressFraction NOTIFY changed)
    Q_PROPERTY(double ringLineWidth READ ringLineWidth NOTIFY changed)
    Q_PROPERTY(QColor componentColor READ componentColor NOTIFY changed)
    // The ring's track (the colour at 0.3) and the spinner's circle (at 0.22).
    Q_PROPERTY(QColor progressTrackColor READ progressTrackColor NOTIFY changed)
    Q_PROPERTY(QColor spinnerTrackColor READ spinnerTrackColor NOTIFY changed)
    // Buttons.
    Q_PROPERTY(bool hasAction READ hasAction NOTIFY changed)
    // Circle also when absent.
    Q_PROPERTY(ButtonShape buttonShape READ buttonShape NOTIFY changed)
    Q_PROPERTY(QString helpText READ helpText NOTIFY changed)
    Q_PROPERTY(double buttonWidth READ buttonWidth NOTIFY changed)
    Q_PROPERTY(double buttonHeight READ buttonHeight NOTIFY changed)
    Q_PROPERTY(double cornerRadius READ cornerRadius NOTIFY changed)
    Q_PROPERTY(QString labelSymbolUrl READ labelSymbolUrl NOTIFY changed)
    Q_PROPERTY(double labelSymbolSize READ labelSymbolSize NOTIFY changed)
    Q_PROPERTY(QString labelTitle READ labelTitle NOTIFY changed)
    Q_PROPERTY(double labelTitleSize READ labelTitleSize NOTIFY changed)
    Q_PROPERTY(double labelSpacing READ labelSpacing NOTIFY changed)
    // The room the title has beside the icon, and how far it may shrink (0.65).
    Q_PROPERTY(double labelTitleMaxWidth READ labelTitleMaxWidth NOTIFY changed)
    Q_PROPERTY(int labelTitleMinimumSize READ labelTitleMinimumSize NOTIFY changed)
    // Circle and plain buttons: the halo's side (1.45 x size); the plain symbol's side (0.6 x size).
    Q_PROPERTY(double haloSize READ haloSize NOTIFY changed)
    Q_PROPERTY(double plainSymbolSide READ plainSymbolSide NOTIFY changed)
    Q_PROPERTY(QString plainSymbolUrl READ plainSymbolUrl NOTIFY changed)
    // Images.
    Q_PROPERTY(bool imageIsBitmap READ imageIsBitmap NOTIFY changed)
    Q_PROPERTY(QString imageUrl READ imageUrl NOTIFY changed)
    Q_PROPERTY(QString imageSymbolName READ imageSymbolName NOTIFY changed)
    Q_PROPERTY(bool imageFills READ imageFills NOTIFY changed)
    Q_PROPERTY(double imageSymbolSize READ imageSymbolSize NOTIFY changed)
    Q_PROPERTY(double imageCornerRadius READ imageCornerRadius NOTIFY changed)

public:
    enum CompactKind { CompactEmpty, CompactText, CompactTimer, CompactImage, CompactButton, CompactProgress, CompactStatus };
    Q_ENUM(CompactKind)
    enum GlyphKindValue {
        GlyphEmpty,
        GlyphNumeric,
        GlyphText,
        GlyphImage,
        GlyphPlainButton,
        GlyphRoundedRectButton,
        GlyphCircleButton,
        GlyphProgress,
        GlyphTimer,
        GlyphStatus
    };
    Q_ENUM(GlyphKindValue)
    enum CenterKind { CenterEmpty, CenterNumeric, CenterMarquee, CenterTimer, CenterSlot };
    Q_ENUM(CenterKind)
    enum ButtonShape { CircleButton, RoundedRectButton, PlainButton };
    Q_ENUM(ButtonShape)

    explicit HalvanaJSONPluginComponentModel(HalvanaJSONPluginRendererServices* services = nullptr, QObject* parent = nullptr);
    // Where its records' images, glass style and taps come from.
    void setServices(HalvanaJSONPluginRendererServices* services);

    // Where and how big it is drawn; the button width and height only matter for buttons.
    struct Placement {
        HalvanaJSONPluginRenderSurface surface = HalvanaJSONPluginRenderSurface::compactLiveActivity;
        double size = 17;
        double buttonWidth = 0;
        double buttonHeight = 0;
        bool operator==(const Placement&) const = default;
    };
    void update(const std::optional<HalvanaJSONPluginActivityRecord>& record,
                const std::optional<HalvanaJSONPluginComponent>& component, const Placement& placement);
    const std::optional<HalvanaJSONPluginComponent>& component() const { return m_component; }

    // A tap on the component: its action callback, when it has an action ID.
    Q_INVOKABLE void tap();
    // Reads the clock again (timers tick once a second while shown).
    Q_INVOKABLE void refreshTime();
    // The spinner's rotation at this moment.
    Q_INVOKABLE double spinnerRotation() const;

    bool present() const { return m_component.has_value(); }
    QString type() const;
    QString componentID() const;
    CompactKind compactKind() const;
    GlyphKindValue glyphKind() const;
    CenterKind centerKind() const;
    QString surface() const;
    double size() const { return m_placement.size; }
    QString text() const;
    QString glyphText() const;
    double glyphFontSize() const { return ::glyphTextFontSize(m_placement.size); }
    int glyphMinimumFontSize() const;
    QString timerText() const { return m_timerText; }
    bool countsDown() const;
    QColor textColor() const;
    QColor tintOrWhite() const;
    int compactTextWeight() const;
    bool compactNumericTransition() const;
    double marqueeFontSize() const;
    int marqueeWeight() const;
    double marqueeSpeed() const;
    double marqueeSpacing() const;
    QColor circleColor() const;
    bool circleOutlined() const;
    bool circleIsCheckmark() const;
    bool circleHasCircledSymbol() const;
    QString circleSymbolName() const;
    QString circleSymbolUrl() const;
    QString circledSymbolUrl() const;
    QString checkmarkUrl() const;
    double circleSymbolSize() const { return statusCircleSymbolSize(m_placement.size); }
    double faceOpacity() const { return pluginFaceOpacity(liquidGlass()); }
    QColor faceColor() const;
    QColor faceStrokeColor() const;
    QColor compactTextColor() const;
    QColor compactTimerColor() const { return QColor::fromRgbF(1, 1, 1, 0.84); }
    QColor glyphTextColor() const { return QColor::fromRgbF(1, 1, 1, 0.84); }
    bool hasProgressValue() const;
    double progressFraction() const;
    double ringLineWidth() const { return progressRingLineWidth(m_placement.size); }
    QColor componentColor() const;
    QColor progressTrackColor() const;
    QColor spinnerTrackColor() const;
    bool hasAction() const;
    ButtonShape buttonShape() const;
    QString helpText() const;
    double buttonWidth() const { return m_placement.buttonWidth; }
    double buttonHeight() const { return m_placement.buttonHeight; }
    double cornerRadius() const { return roundedRectCornerRadius(m_placement.buttonHeight); }
    QString labelSymbolUrl() const;
    double labelSymbolSize() const;
    QString labelTitle() const;
    double labelTitleSize() const;
    double labelSpacing() const;
    double labelTitleMaxWidth() const;
    int labelTitleMinimumSize() const;
    double haloSize() const { return 1.45 * m_placement.size; }
    double plainSymbolSide() const { return 0.6 * m_placement.size; }
    QString plainSymbolUrl() const;
    bool imageIsBitmap() const { return m_image.bitmapUrl.has_value(); }
    QString imageUrl() const;
    QString imageSymbolName() const { return m_image.symbolName; }
    bool imageFills() const { return m_image.fills; }
    double imageSymbolSize() const { return pluginImageSymbolSize(m_placement.size); }
    double imageCornerRadius() const { return pluginImageCornerRadius(m_placement.size); }

signals:
    void changed();
    void timeChanged();

private:
    // The status form the circle draws, with its fallback symbol and face.
    struct CircleForm {
        HalvanaJSONPluginComponent component;
        std::optional<std::string> fallback;
        bool outlined = false;
    };
    std::optional<CircleForm> circleForm() const;
    bool liquidGlass() const { return m_services && m_services->liquidGlass(); }
    void resolveImage();
    void onAssetsChanged();

    QPointer<HalvanaJSONPluginRendererServices> m_services;
    QMetaObject::Connection m_glassConnection;

    std::optional<HalvanaJSONPluginActivityRecord> m_record;
    std::optional<HalvanaJSONPluginComponent> m_component;
    Placement m_placement;
    QString m_timerText;
    HalvanaJSONPluginImageContent m_image;
    QMetaObject::Connection m_assetConnection;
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

    // The geometry of a record's compact view on the active screen.
    static LiveActivityGeometry geometryFor(LiveActivitySize size);
    // The placement and placed width of one slot's component.
    static std::pair<HalvanaJSONPluginComponentModel::Placement, double>
    slotPlacement(const LiveActivityGeometry& geometry, const std::optional<HalvanaJSONPluginComponent>& component);

signals:
    void activityChanged();
    void layoutChanged();

private:
    void rebuild();
    QPointer<HalvanaJSONPluginActivity> m_activity;
    QMetaObject::Connection m_connection;
    LiveActivityGeometry m_geometry;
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
    static SneakPeekGeometry defaultGeometry(LiveActivitySize size);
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
    QPointer<HalvanaJSONPluginActivity> m_activity;
    QMetaObject::Connection m_connection;
    std::optional<SneakPeekGeometry> m_givenGeometry;
    double m_panelWidth = 0;
    double m_panelHeight = 0;
    SneakPeekGeometry m_geometry;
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
