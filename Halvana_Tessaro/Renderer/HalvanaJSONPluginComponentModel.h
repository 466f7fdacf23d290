#pragma once

// One component drawn in one place, as small value groups the leaf views bind
// to: its text, its circle face, its progress, its button and its image. Each
// group is worked out once per change and announced on its own signal, so an
// update that moves nothing in a group leaves its bindings alone.

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginImage.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRenderer.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"
#include "Platform/Text/QtTextMeasurer.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Texts and their styles (compact text and timers, glyph text, the marquee).
struct HalvanaJSONPluginTextFace {
    Q_GADGET
    QML_VALUE_TYPE(halvanaJSONPluginTextFace)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(QColor tintOrWhite MEMBER tintOrWhite CONSTANT)
    Q_PROPERTY(QString glyphText MEMBER glyphText CONSTANT)
    Q_PROPERTY(double glyphFontSize MEMBER glyphFontSize CONSTANT)
    Q_PROPERTY(int glyphMinimumFontSize MEMBER glyphMinimumFontSize CONSTANT)
    Q_PROPERTY(QColor glyphColor MEMBER glyphColor CONSTANT)
    Q_PROPERTY(bool countsDown MEMBER countsDown CONSTANT)
    Q_PROPERTY(Platform::SystemFont::Weight compactWeight MEMBER compactWeight CONSTANT)
    Q_PROPERTY(QColor compactColor MEMBER compactColor CONSTANT)
    Q_PROPERTY(QColor compactTimerColor MEMBER compactTimerColor CONSTANT)
    Q_PROPERTY(bool compactNumericTransition MEMBER compactNumericTransition CONSTANT)
    Q_PROPERTY(double compactMinimumScale MEMBER compactMinimumScale CONSTANT)
    Q_PROPERTY(double marqueeFontSize MEMBER marqueeFontSize CONSTANT)
    Q_PROPERTY(Platform::SystemFont::Weight marqueeWeight MEMBER marqueeWeight CONSTANT)
    Q_PROPERTY(double marqueeSpeed MEMBER marqueeSpeed CONSTANT)
    Q_PROPERTY(double marqueeSpacing MEMBER marqueeSpacing CONSTANT)
    Q_PROPERTY(double marqueeDelay MEMBER marqueeDelay CONSTANT)
    Q_PROPERTY(double marqueeFadeWidth MEMBER marqueeFadeWidth CONSTANT)
    // The height the sneak peek's centre text is framed to.
    Q_PROPERTY(double centerTextHeight MEMBER centerTextHeight CONSTANT)
    // The font of a numeric text's rolling cells.
    Q_PROPERTY(double numericFontSize MEMBER numericFontSize CONSTANT)
    Q_PROPERTY(Platform::SystemFont::Weight numericWeight MEMBER numericWeight CONSTANT)
public:
    QString text;
    QColor color;
    QColor tintOrWhite;
    QString glyphText;
    double glyphFontSize = 0;
    int glyphMinimumFontSize = 0;
    QColor glyphColor;
    bool countsDown = true;
    Platform::SystemFont::Weight compactWeight = Platform::SystemFont::Semibold;
    QColor compactColor;
    QColor compactTimerColor;
    bool compactNumericTransition = false;
    double compactMinimumScale = 0;
    double marqueeFontSize = 0;
    Platform::SystemFont::Weight marqueeWeight = Platform::SystemFont::Medium;
    double marqueeSpeed = 0;
    double marqueeSpacing = 0;
    double marqueeDelay = 0;
    double marqueeFadeWidth = 0;
    double centerTextHeight = 0;
    double numericFontSize = 0;
    Platform::SystemFont::Weight numericWeight = Platform::SystemFont::Bold;
    bool operator==(const HalvanaJSONPluginTextFace&) const = default;
};

// The status circle (statuses, circle buttons and timer glyphs). The filled
// face is the colour at the face opacity with a faint white outline.
struct HalvanaJSONPluginCircleFace {
    Q_GADGET
    QML_VALUE_TYPE(halvanaJSONPluginCircleFace)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(bool outlined MEMBER outlined CONSTANT)
    Q_PROPERTY(bool isCheckmark MEMBER isCheckmark CONSTANT)
    Q_PROPERTY(bool hasCircledSymbol MEMBER hasCircledSymbol CONSTANT)
    Q_PROPERTY(QString symbolName MEMBER symbolName CONSTANT)
    Q_PROPERTY(QString symbolUrl MEMBER symbolUrl CONSTANT)
    Q_PROPERTY(QString circledSymbolUrl MEMBER circledSymbolUrl CONSTANT)
    Q_PROPERTY(QString checkmarkUrl MEMBER checkmarkUrl CONSTANT)
    Q_PROPERTY(double symbolSize MEMBER symbolSize CONSTANT)
    Q_PROPERTY(double faceOpacity MEMBER faceOpacity CONSTANT)
    Q_PROPERTY(QColor faceColor MEMBER faceColor CONSTANT)
    Q_PROPERTY(QColor strokeColor MEMBER strokeColor CONSTANT)
    Q_PROPERTY(double ringLineWidth MEMBER ringLineWidth CONSTANT)
public:
    QColor color;
    bool outlined = false;
    bool isCheckmark = false;
    bool hasCircledSymbol = false;
    QString symbolName;
    QString symbolUrl;
    QString circledSymbolUrl;
    QString checkmarkUrl;
    double symbolSize = 0;
    double faceOpacity = 0;
    QColor faceColor;
    QColor strokeColor;
    double ringLineWidth = 0;
    bool operator==(const HalvanaJSONPluginCircleFace&) const = default;
};

// A progress ring with a value, or the endless spinner without one.
struct HalvanaJSONPluginProgressFace {
    Q_GADGET
    QML_VALUE_TYPE(halvanaJSONPluginProgressFace)
    Q_PROPERTY(bool hasValue MEMBER hasValue CONSTANT)
    Q_PROPERTY(double fraction MEMBER fraction CONSTANT)
    Q_PROPERTY(double lineWidth MEMBER lineWidth CONSTANT)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(QColor trackColor MEMBER trackColor CONSTANT)
    Q_PROPERTY(QColor spinnerTrackColor MEMBER spinnerTrackColor CONSTANT)
    Q_PROPERTY(double spinnerLineWidth MEMBER spinnerLineWidth CONSTANT)
    Q_PROPERTY(double spinnerArcDegrees MEMBER spinnerArcDegrees CONSTANT)
    Q_PROPERTY(int spinnerTickMilliseconds MEMBER spinnerTickMilliseconds CONSTANT)
public:
    bool hasValue = false;
    double fraction = 0;
    double lineWidth = 0;
    QColor color;
    QColor trackColor;
    QColor spinnerTrackColor;
    double spinnerLineWidth = 0;
    double spinnerArcDegrees = 0;
    int spinnerTickMilliseconds = 0;
    bool operator==(const HalvanaJSONPluginProgressFace&) const = default;
};

// What a button draws: the rounded rectangle's face and label, the halo of
// circle and plain buttons, the plain button's symbol.
struct HalvanaJSONPluginButtonFace {
    Q_GADGET
    QML_VALUE_TYPE(halvanaJSONPluginButtonFace)
    Q_PROPERTY(double width MEMBER width CONSTANT)
    Q_PROPERTY(double height MEMBER height CONSTANT)
    Q_PROPERTY(double cornerRadius MEMBER cornerRadius CONSTANT)
    Q_PROPERTY(QColor fill MEMBER fill CONSTANT)
    Q_PROPERTY(QColor stroke MEMBER stroke CONSTANT)
    Q_PROPERTY(QString symbolUrl MEMBER symbolUrl CONSTANT)
    Q_PROPERTY(double symbolSize MEMBER symbolSize CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(double titleSize MEMBER titleSize CONSTANT)
    Q_PROPERTY(QColor titleColor MEMBER titleColor CONSTANT)
    Q_PROPERTY(double spacing MEMBER spacing CONSTANT)
    Q_PROPERTY(double titleMaxWidth MEMBER titleMaxWidth CONSTANT)
    Q_PROPERTY(int titleMinimumSize MEMBER titleMinimumSize CONSTANT)
    Q_PROPERTY(double haloSize MEMBER haloSize CONSTANT)
    Q_PROPERTY(double plainSymbolSide MEMBER plainSymbolSide CONSTANT)
    Q_PROPERTY(QString plainSymbolUrl MEMBER plainSymbolUrl CONSTANT)
    Q_PROPERTY(QString helpText MEMBER helpText CONSTANT)
    Q_PROPERTY(bool hasAction MEMBER hasAction CONSTANT)
public:
    double width = 0;
    double height = 0;
    double cornerRadius = 0;
    QColor fill;
    QColor stroke;
    QString symbolUrl;
    double symbolSize = 0;
    QString title;
    double titleSize = 0;
    QColor titleColor;
    double spacing = 0;
    double titleMaxWidth = 0;
    int titleMinimumSize = 0;
    double haloSize = 0;
    double plainSymbolSide = 0;
    QString plainSymbolUrl;
    QString helpText;
    bool hasAction = false;
    bool operator==(const HalvanaJSONPluginButtonFace&) const = default;
};

// A square image: a symbol, or a bitmap clipped to a rounded square.
struct HalvanaJSONPluginImageFace {
    Q_GADGET
    QML_VALUE_TYPE(halvanaJSONPluginImageFace)
    Q_PROPERTY(bool isBitmap MEMBER isBitmap CONSTANT)
    Q_PROPERTY(QString url MEMBER url CONSTANT)
    Q_PROPERTY(QString symbolName MEMBER symbolName CONSTANT)
    Q_PROPERTY(bool fills MEMBER fills CONSTANT)
    Q_PROPERTY(double symbolSize MEMBER symbolSize CONSTANT)
    Q_PROPERTY(double cornerRadius MEMBER cornerRadius CONSTANT)
public:
    bool isBitmap = false;
    QString url;
    QString symbolName;
    bool fills = true;
    double symbolSize = 0;
    double cornerRadius = 0;
    bool operator==(const HalvanaJSONPluginImageFace&) const = default;
};

// One component drawn in one place: its kind there, and the groups its leaf
// view binds to. Built and owned by an activity view model.
class HalvanaJSONPluginComponentModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the activity view models")
    Q_PROPERTY(bool present READ present NOTIFY kindChanged)
    Q_PROPERTY(QString type READ type NOTIFY kindChanged)
    Q_PROPERTY(QString componentID READ componentID NOTIFY kindChanged)
    Q_PROPERTY(CompactKind compactKind READ compactKind NOTIFY kindChanged)
    Q_PROPERTY(GlyphKindValue glyphKind READ glyphKind NOTIFY kindChanged)
    Q_PROPERTY(CenterKind centerKind READ centerKind NOTIFY kindChanged)
    // Circle also when absent.
    Q_PROPERTY(ButtonShape buttonShape READ buttonShape NOTIFY kindChanged)
    Q_PROPERTY(QString surface READ surface NOTIFY kindChanged)
    Q_PROPERTY(double size READ size NOTIFY kindChanged)
    Q_PROPERTY(HalvanaJSONPluginTextFace text READ text NOTIFY textChanged)
    // The compact text slot's fields of the text face, each read without a
    // copy of the face; its look announced apart from its text, so a new text
    // re-reads the text alone.
    Q_PROPERTY(QString compactText READ compactText NOTIFY compactTextChanged)
    Q_PROPERTY(Platform::SystemFont::Weight compactWeight READ compactWeight NOTIFY compactTextLookChanged)
    Q_PROPERTY(QColor compactColor READ compactColor NOTIFY compactTextLookChanged)
    Q_PROPERTY(double compactMinimumScale READ compactMinimumScale NOTIFY compactTextLookChanged)
    Q_PROPERTY(bool compactNumericTransition READ compactNumericTransition NOTIFY compactTextLookChanged)
    Q_PROPERTY(QString timerText READ timerText NOTIFY timeChanged)
    Q_PROPERTY(HalvanaJSONPluginCircleFace circle READ circle NOTIFY circleChanged)
    Q_PROPERTY(HalvanaJSONPluginProgressFace progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(HalvanaJSONPluginButtonFace button READ button NOTIFY buttonChanged)
    Q_PROPERTY(HalvanaJSONPluginImageFace image READ image NOTIFY imageChanged)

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

    // A press on the component's own button: its action callback, once, when
    // it has an action ID.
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
    ButtonShape buttonShape() const;
    QString surface() const;
    double size() const { return m_placement.size; }
    const HalvanaJSONPluginTextFace& text() const { return m_text; }
    const QString& compactText() const { return m_text.text; }
    Platform::SystemFont::Weight compactWeight() const { return m_text.compactWeight; }
    const QColor& compactColor() const { return m_text.compactColor; }
    double compactMinimumScale() const { return m_text.compactMinimumScale; }
    bool compactNumericTransition() const { return m_text.compactNumericTransition; }
    QString timerText() const { return m_timerText; }
    const HalvanaJSONPluginCircleFace& circle() const { return m_circle; }
    const HalvanaJSONPluginProgressFace& progress() const { return m_progress; }
    const HalvanaJSONPluginButtonFace& button() const { return m_button; }
    const HalvanaJSONPluginImageFace& image() const { return m_imageFace; }

signals:
    // Any of the groups below.
    void changed();
    void kindChanged();
    void textChanged();
    void compactTextChanged();
    void compactTextLookChanged();
    void circleChanged();
    void progressChanged();
    void buttonChanged();
    void imageChanged();
    void timeChanged();

private:
    bool liquidGlass() const { return m_services && m_services->liquidGlass(); }
    // The time of day of the services' clock (none: the system's).
    Platform::WallClock::time_point wallNow() const;
    void resolveImage();
    void recompute(bool kindMoved);
    void followAssets();

    QPointer<HalvanaJSONPluginRendererServices> m_services;
    QMetaObject::Connection m_glassConnection;
    QMetaObject::Connection m_assetConnection;
    // Whose component it is: the shown record's key and client (a copy of
    // the whole record at each update would be read for nothing else).
    struct Owner {
        HalvanaJSONPluginActivityKey key;
        HalvanaJSONPluginClientContext client;
    };
    std::optional<Owner> m_owner;
    std::optional<HalvanaJSONPluginComponent> m_component;
    Placement m_placement;
    QString m_timerText;
    HalvanaJSONPluginImageContent m_image;
    HalvanaJSONPluginTextFace m_text;
    HalvanaJSONPluginCircleFace m_circle;
    HalvanaJSONPluginProgressFace m_progress;
    HalvanaJSONPluginButtonFace m_button;
    HalvanaJSONPluginImageFace m_imageFace;
    // The placement and glass each face was worked out for as no component's,
    // its component's type not drawing it (none: worked out with the component).
    using FormlessKey = std::pair<Placement, bool>;
    std::optional<FormlessKey> m_formlessCircleFor, m_formlessProgressFor, m_formlessButtonFor, m_formlessImageFor;
};

// The groups of one component in one place, worked out from the component
// alone (pure; the component model keeps and announces them).
namespace HalvanaJSONPluginComponentFaces {
HalvanaJSONPluginTextFace text(const std::optional<HalvanaJSONPluginComponent>& component, double size, bool liquidGlass);
HalvanaJSONPluginCircleFace circle(const std::optional<HalvanaJSONPluginComponent>& component, double size, bool liquidGlass);
HalvanaJSONPluginProgressFace progress(const std::optional<HalvanaJSONPluginComponent>& component, double size);
HalvanaJSONPluginButtonFace button(const std::optional<HalvanaJSONPluginComponent>& component,
                                   const HalvanaJSONPluginComponentModel::Placement& placement, bool liquidGlass);
HalvanaJSONPluginImageFace image(const std::optional<HalvanaJSONPluginComponent>& component,
                                 const HalvanaJSONPluginImageContent& content, double size);
} // namespace HalvanaJSONPluginComponentFaces
