/*
 * Turns one plugin component, drawn at one placement, into value groups ready to bind. update()
 * keeps the component, placement and owner and resolves the image; recompute() then has the pure
 * functions in HalvanaJSONPluginComponentFaces build the groups and compares them with the kept
 * ones, so that only groups that differ are signalled. A change of glass style on the services
 * leads to the same recompute(). The image has to be resolved before recomputing, because the
 * image face is built from that result. Timer text takes its own path through refreshTime(), and
 * taps leave through the services.
 */
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginComponentModel.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginStore.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Symbols/SymbolCatalog.h"
#include "Platform/Symbols/SymbolImageProvider.h"

#include <cmath>
#include <tuple>

using Type = HalvanaJSONPluginComponentType;

namespace {

// The two weight enums list the same weights in the same order.
static_assert(int(Platform::FontWeight::ultraLight) == Platform::SystemFont::UltraLight
              && int(Platform::FontWeight::medium) == Platform::SystemFont::Medium
              && int(Platform::FontWeight::black) == Platform::SystemFont::Black);
// A plain cast of the number, right only while both enums keep the same order; the asserts above
// sample three of the weights.
Platform::SystemFont::Weight weightValue(Platform::FontWeight weight) { return Platform::SystemFont::Weight(weight); }

QString symbolUrl(const std::string& name, const QColor& color)
{
    return Platform::SymbolImageProvider::symbolUrl(QString::fromStdString(name), color);
}

// The filled faces are the colour darkened by 0.1.
QColor darkened(const QColor& color, double alpha)
{
    const QColor rgb = color.toRgb();
    // White becomes 0.9 in each channel, and a channel of 0.05 stops at 0 instead of going
    // negative. The alpha passed in replaces the colour's own.
    return QColor::fromRgbF(std::max(0.0, rgb.redF() - 0.1), std::max(0.0, rgb.greenF() - 0.1),
                            std::max(0.0, rgb.blueF() - 0.1), alpha);
}

int minimumFontSize(double size, double scale) { return static_cast<int>(std::ceil(size * scale)); }

const QColor secondaryWhite = QColor::fromRgbF(1, 1, 1, 0.84);

// The status form a circle draws, with its fallback symbol and face.
struct CircleForm {
    // For buttons and timers this is the status component derived from the original, so colour and
    // symbol are read from the derived one.
    HalvanaJSONPluginComponent component;
    std::optional<std::string> fallback;
    bool outlined = false;
};

// The types circleForm gives a form to.
bool hasCircleForm(const std::optional<HalvanaJSONPluginComponent>& component)
{
    // Keep this in step with the switch in circleForm(): a type added only there is turned away
    // before the switch, and recompute() would also treat its circle as not drawn.
    return component && (component->type == Type::status || component->type == Type::button || component->type == Type::timer);
}

std::optional<CircleForm> circleForm(const std::optional<HalvanaJSONPluginComponent>& component)
{
    if (!hasCircleForm(component))
        return std::nullopt;
    switch (component->type) {
    case Type::status: return CircleForm{*component, std::nullopt, true};
    case Type::button:
        // A button that names no symbol of its own falls back to "circle.fill".
        return CircleForm{pluginButtonStatusComponent(*component), component->systemImage.value_or("circle.fill"), false};
    case Type::timer: return CircleForm{timerGlyphStatusComponent(*component), std::string("timer"), false};
    default: return std::nullopt;
    }
}

QColor tintOrWhite(const std::optional<HalvanaJSONPluginComponent>& component)
{
    return component && component->tint ? pluginTintColor(component->tint) : QColor(Qt::white);
}

} // namespace

namespace HalvanaJSONPluginComponentFaces {

HalvanaJSONPluginTextFace text(const std::optional<HalvanaJSONPluginComponent>& component, double size, bool liquidGlass)
{
    HalvanaJSONPluginTextFace face;
    const auto marquee = component ? sneakPeekMarqueeStyle(*component) : SneakPeekMarqueeStyle{};
    face.text = component && component->text ? QString::fromStdString(*component->text) : QString();
    // Without a component, a default-constructed one supplies the colour, so the face has a text
    // colour even when nothing is shown.
    face.color = pluginTextColor(component.value_or(HalvanaJSONPluginComponent{}), liquidGlass);
    face.tintOrWhite = tintOrWhite(component);
    face.glyphText = component ? ::glyphText(*component) : QString();
    face.glyphFontSize = glyphTextFontSize(size);
    face.glyphMinimumFontSize = minimumFontSize(face.glyphFontSize, glyphTextMinimumScale);
    face.glyphColor = secondaryWhite;
    // Counting down is the default; only a component that explicitly says false turns it off.
    face.countsDown = !component || component->countsDown.value_or(true);
    face.compactWeight = weightValue(component ? compactTextWeight(*component) : Platform::FontWeight::semibold);
    face.compactColor = pluginColorWithAlpha(face.tintOrWhite, 0.82);
    face.compactTimerColor = secondaryWhite;
    face.compactNumericTransition = component && compactTextNumericTransition(*component);
    face.compactMinimumScale = compactTextMinimumScale;
    face.marqueeFontSize = marquee.fontSize;
    face.marqueeWeight = weightValue(marquee.weight);
    face.marqueeSpeed = marquee.speed;
    face.marqueeSpacing = marquee.spacing;
    face.marqueeDelay = sneakPeekMarqueeDelay;
    face.marqueeFadeWidth = sneakPeekMarqueeFadeWidth;
    face.centerTextHeight = sneakPeekTextHeight;
    face.numericFontSize = pluginNumericFontSize;
    face.numericWeight = weightValue(pluginNumericFontWeight);
    return face;
}

HalvanaJSONPluginCircleFace circle(const std::optional<HalvanaJSONPluginComponent>& component, double size, bool liquidGlass)
{
    HalvanaJSONPluginCircleFace face;
    const auto form = circleForm(component);
    // Without a form the circle takes the colour of an absent status, its symbol name stays empty
    // and both symbol flags stay false.
    face.color = form ? pluginComponentColor(form->component) : statusColor(std::nullopt);
    face.outlined = form && form->outlined;
    const std::string symbol = form ? statusCircleSymbol(form->component, form->fallback) : std::string();
    face.symbolName = QString::fromStdString(symbol);
    face.isCheckmark = face.outlined && symbol == "checkmark";
    // The checkmark is excluded because it has a URL of its own below, so at most one of the two
    // flags is true. The catalog is asked only for outlined circles, as the conditions before it
    // stop the lookup.
    face.hasCircledSymbol = face.outlined && !face.isCheckmark
        && Platform::SymbolCatalog::contains(QString::fromStdString(circledSymbolName(symbol)));
    face.symbolUrl = symbolUrl(symbol, face.color);
    face.circledSymbolUrl = symbolUrl(circledSymbolName(symbol), face.color);
    face.checkmarkUrl = symbolUrl("checkmark.circle", face.color);
    face.symbolSize = statusCircleSymbolSize(size);
    face.faceOpacity = pluginFaceOpacity(liquidGlass);
    // Needs the colour and opacity set above; the opacity becomes the alpha of the darkened
    // colour.
    face.faceColor = darkened(face.color, face.faceOpacity);
    face.strokeColor = darkened(QColor(Qt::white), 0.08);
    face.ringLineWidth = 1.5;
    return face;
}

HalvanaJSONPluginProgressFace progress(const std::optional<HalvanaJSONPluginComponent>& component, double size)
{
    HalvanaJSONPluginProgressFace face;
    face.hasValue = component && component->value.has_value();
    // A fraction of 0 can mean an empty ring or no value at all; hasValue tells the two apart.
    face.fraction = face.hasValue ? progressRingFraction(*component->value) : 0;
    face.lineWidth = progressRingLineWidth(size);
    face.color = component ? pluginComponentColor(*component) : statusColor(std::nullopt);
    face.trackColor = pluginColorWithAlpha(face.color, 0.3);
    face.spinnerTrackColor = pluginColorWithAlpha(face.color, 0.22);
    face.spinnerLineWidth = spinnerLineWidth;
    face.spinnerArcDegrees = 360 * spinnerArcFraction;
    face.spinnerTickMilliseconds = spinnerTickMilliseconds;
    return face;
}

HalvanaJSONPluginButtonFace button(const std::optional<HalvanaJSONPluginComponent>& component,
                                   const HalvanaJSONPluginComponentModel::Placement& placement, bool liquidGlass)
{
    HalvanaJSONPluginButtonFace face;
    face.width = placement.buttonWidth;
    face.height = placement.buttonHeight;
    face.cornerRadius = roundedRectCornerRadius(placement.buttonHeight);
    // Both sizes scale with the placement's size, not the button's width and height: a size of 20
    // gives a halo of 29 and a symbol side of 12.
    face.haloSize = 1.45 * placement.size;
    face.plainSymbolSide = 0.6 * placement.size;
    face.stroke = darkened(QColor(Qt::white), 0.08);
    // The geometry and stroke above are filled in even for an absent component; the fill, label,
    // help text and action keep their defaults.
    if (!component)
        return face;
    // Rounded-rect buttons take their colour from the status form, like circles.
    const auto form = circleForm(component);
    const QColor color = form ? pluginComponentColor(form->component) : statusColor(std::nullopt);
    face.fill = darkened(color, pluginFaceOpacity(liquidGlass));
    const auto label = roundedRectButtonLabel(*component, placement.buttonHeight);
    if (label.symbol)
        face.symbolUrl = symbolUrl(*label.symbol, color);
    face.symbolSize = label.symbolSize;
    face.title = label.title ? QString::fromStdString(*label.title) : QString();
    face.titleSize = label.titleSize;
    face.titleColor = color;
    face.spacing = label.spacing;
    // The spacing counts only when there is a symbol. With a width of 100, a symbol of 14 and a
    // spacing of 4, the title gets 82; in a width of 10 it gets 0 rather than a negative width.
    const double icon = label.symbol ? label.symbolSize + label.spacing : 0;
    face.titleMaxWidth = std::max(0.0, placement.buttonWidth - icon);
    face.titleMinimumSize = minimumFontSize(label.titleSize, roundedRectTitleMinimumScale);
    // The plain symbol is coloured by the component's tint, or white without one, and not by the
    // status colour used for the rounded rectangle.
    face.plainSymbolUrl = symbolUrl(component->systemImage.value_or("circle.fill"), tintOrWhite(component));
    face.helpText = QString::fromStdString(pluginButtonHelpText(*component));
    face.hasAction = component->actionID.has_value();
    return face;
}

HalvanaJSONPluginImageFace image(const std::optional<HalvanaJSONPluginComponent>& component,
                                 const HalvanaJSONPluginImageContent& content, double size)
{
    HalvanaJSONPluginImageFace face;
    face.isBitmap = content.bitmapUrl.has_value();
    face.symbolName = content.symbolName;
    face.fills = content.fills;
    face.symbolSize = pluginImageSymbolSize(size);
    face.cornerRadius = pluginImageCornerRadius(size);
    // A bitmap wins over the symbol. With neither a bitmap nor a component the URL stays empty,
    // since there is no tint to draw a symbol in.
    if (content.bitmapUrl)
        face.url = *content.bitmapUrl;
    else if (component)
        face.url = Platform::SymbolImageProvider::symbolUrl(content.symbolName, pluginColorWithAlpha(tintOrWhite(component), 0.86));
    return face;
}

} // namespace HalvanaJSONPluginComponentFaces

HalvanaJSONPluginComponentModel::HalvanaJSONPluginComponentModel(HalvanaJSONPluginRendererServices* services,
                                                                 QObject* parent)
    : QObject(parent)
{
    setServices(services);
    // setServices() returns early when given null, as the member is null already, so this call is
    // what fills the faces of a model made without services.
    recompute(true);
}

void HalvanaJSONPluginComponentModel::setServices(HalvanaJSONPluginRendererServices* services)
{
    if (m_services == services)
        return;
    // Dropped before the services are replaced; otherwise the former object's glass changes would
    // go on triggering recomputes here.
    disconnect(m_glassConnection);
    m_services = services;
    // Text and face colours follow the notch's glass style.
    if (services)
        m_glassConnection = connect(services, &HalvanaJSONPluginRendererServices::liquidGlassChanged, this,
                                    [this] { recompute(false); });
    followAssets();
    resolveImage();
    recompute(false);
}

void HalvanaJSONPluginComponentModel::followAssets()
{
    // Only an image whose source is an asset depends on the asset store, so other components are
    // not recomputed when assets change.
    const bool watchesAssets = m_services && m_component && m_component->type == Type::image
        && m_component->source == HalvanaJSONPluginImageSource::asset;
    if (watchesAssets && !m_assetConnection)
        m_assetConnection = connect(m_services, &HalvanaJSONPluginRendererServices::assetsChanged, this, [this] {
            // Resolved first, because recompute() builds the image face from m_image and would
            // otherwise compare the old content with itself.
            resolveImage();
            recompute(false);
        });
    else if (!watchesAssets && m_assetConnection)
        disconnect(m_assetConnection);
}

void HalvanaJSONPluginComponentModel::update(const std::optional<HalvanaJSONPluginActivityRecord>& record,
                                             const std::optional<HalvanaJSONPluginComponent>& component,
                                             const Placement& placement)
{
    // Counts as changed when either the kept owner or the new record is missing, so an update
    // without a record never takes the early return below. Of a present record only the key and
    // client are compared; a change elsewhere in it matters only through the component passed
    // along.
    const bool identityChanged = !(m_owner && record) || !(m_owner->key == record->key && m_owner->client == record->client);
    if (!identityChanged && m_component == component && m_placement == placement)
        return;
    // What the kind's properties are read from (type(), componentID() and
    // surface() without their texts).
    auto kind = [this] {
        // Reads the members at the time of the call, so the same lambda gives the kind before and
        // after the assignments below. A property announced by kindChanged() needs its source in
        // this tuple, or its bindings would miss a change.
        return std::make_tuple(present(), m_component ? std::optional(m_component->type) : std::nullopt,
                               m_component ? m_component->id : std::nullopt, compactKind(), glyphKind(), centerKind(),
                               buttonShape(), m_placement.surface, size());
    };
    // Has to be taken before the owner, component and placement are overwritten.
    const auto kindBefore = kind();
    if (identityChanged)
        m_owner = record ? std::optional<Owner>(Owner{record->key, record->client}) : std::nullopt;
    m_component = component;
    m_placement = placement;
    followAssets();
    // Reads the new owner and component, so it follows their assignment, and it precedes
    // recompute(), which reads its result.
    resolveImage();
    recompute(kind() != kindBefore);
    // Runs even if no face changed, because a new component can bring a new timer text.
    refreshTime();
}

// Works in two phases: first every group is brought up to date, then the signals go out. A slot
// reacting to one signal therefore already reads the new values of the other groups. kindMoved
// comes from the caller, since the kind is not kept and cannot be compared here.
void HalvanaJSONPluginComponentModel::recompute(bool kindMoved)
{
    namespace Faces = HalvanaJSONPluginComponentFaces;
    const bool glass = liquidGlass();
    bool any = kindMoved;
    // Stores the value only if it differs and reports whether it did; any difference also sets the
    // flag behind changed().
    auto assign = [&any](auto& field, auto value) {
        if (field == value)
            return false;
        field = std::move(value);
        any = true;
        return true;
    };
    HalvanaJSONPluginTextFace textFace = Faces::text(m_component, m_placement.size, glass);
    // Both compact comparisons need the old face, so they come before assign() replaces m_text. If
    // only the text differs, compactTextChanged() goes out without compactTextLookChanged().
    const bool compactText = textFace.text != m_text.text;
    const bool compactLook = textFace.compactWeight != m_text.compactWeight || textFace.compactColor != m_text.compactColor
        || textFace.compactMinimumScale != m_text.compactMinimumScale
        || textFace.compactNumericTransition != m_text.compactNumericTransition;
    const bool text = assign(m_text, std::move(textFace));
    // A face its component's type does not draw (a text's circle, button,
    // progress and image) is no component's: it follows the placement and
    // glass alone, and is not worked out again at each update of a text.
    const FormlessKey key{m_placement, glass};
    static const std::optional<HalvanaJSONPluginComponent> none;
    const auto face = [&](auto& field, std::optional<FormlessKey>& formlessFor, bool draws, auto make) {
        // A text updated ten times at the same placement and glass builds its undrawn circle at
        // most once. Going from size 17 to 20 changes the key and builds it again.
        if (!draws && formlessFor == key)
            return false;
        // A drawn face clears its key, so when the component later turns into a type that does not
        // draw it, the face is rebuilt without a component instead of keeping the old look.
        formlessFor = draws ? std::nullopt : std::optional(key);
        // An undrawn face is given no component, so a text's tint, for example, does not reach its
        // circle.
        return assign(field, make(draws ? m_component : none));
    };
    const auto drawnBy = [this](Type type) { return m_component && m_component->type == type; };
    const bool circle = face(m_circle, m_formlessCircleFor, hasCircleForm(m_component),
                             [&](const auto& c) { return Faces::circle(c, m_placement.size, glass); });
    const bool progress = face(m_progress, m_formlessProgressFor, drawnBy(Type::progress),
                               [&](const auto& c) { return Faces::progress(c, m_placement.size); });
    const bool button = face(m_button, m_formlessButtonFor, drawnBy(Type::button),
                             [&](const auto& c) { return Faces::button(c, m_placement, glass); });
    // The key does not include m_image, which this face also reads. That holds because
    // resolveImage() empties m_image for every type but image, so an undrawn image face depends on
    // the placement alone.
    const bool image = face(m_imageFace, m_formlessImageFor, drawnBy(Type::image),
                            [&](const auto& c) { return Faces::image(c, m_image, m_placement.size); });
    if (kindMoved)
        emit kindChanged();
    if (text)
        emit textChanged();
    if (compactLook)
        emit compactTextLookChanged();
    if (compactText)
        emit compactTextChanged();
    if (circle)
        emit circleChanged();
    if (progress)
        emit progressChanged();
    if (button)
        emit buttonChanged();
    if (image)
        emit imageChanged();
    // Sent last and at most once per call, however many groups moved, so a listener to this signal
    // alone is told once.
    if (any)
        emit changed();
}

void HalvanaJSONPluginComponentModel::resolveImage()
{
    // Cleared first, so a component that stops being an image leaves no old content behind.
    m_image = {};
    if (!m_component || m_component->type != Type::image)
        return;
    // Stands in when no record owns the component; being static, it outlives the reference bound
    // to it below.
    static const HalvanaJSONPluginClientIdentity noIdentity;
    const auto& identity = m_owner ? m_owner->client.identity : noIdentity;
    // Without services there is neither an asset store nor an image source to pass, and the image
    // is resolved from the component and identity alone.
    m_image = m_services ? resolvePluginImage(identity, *m_component, m_services->assets(), &m_services->images())
                        : resolvePluginImage(identity, *m_component, nullptr);
}

void HalvanaJSONPluginComponentModel::tap()
{
    // A tap is dropped silently unless there are services to send it, a record to name and an
    // action ID. The component's type is not checked.
    if (!m_services || !m_owner || !m_component || !m_component->actionID)
        return;
    m_services->sendAction(m_owner->key, *m_component->actionID, m_component->id, std::string(rawValue(m_placement.surface)));
}

Platform::WallClock::time_point HalvanaJSONPluginComponentModel::wallNow() const
{
    return m_services ? m_services->lakeClock().wallNow() : Platform::WallClock::now();
}

void HalvanaJSONPluginComponentModel::refreshTime()
{
    QString text;
    // Without a component the text stays empty, which clears what an earlier timer left.
    if (m_component)
        text = QString::fromStdString(pluginTimerText(*m_component, wallNow()));
    // Frequent calls are cheap for the views: while the text reads the same, nothing is signalled.
    if (text == m_timerText)
        return;
    m_timerText = text;
    // Only this signal goes out; changed() is not sent for a new time.
    emit timeChanged();
}

double HalvanaJSONPluginComponentModel::spinnerRotation() const
{
    // Worked out from the clock at each call with no angle kept, so skipped or late ticks do not
    // slow the spinner or make it drift.
    return spinnerRotationDegrees(halvanaReferenceSeconds(wallNow()));
}

QString HalvanaJSONPluginComponentModel::type() const
{
    if (!m_component)
        return {};
    const auto raw = rawValue(m_component->type);
    // The length is passed along, so the conversion does not rely on a terminating zero.
    return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
}

QString HalvanaJSONPluginComponentModel::componentID() const
{
    // A missing component and a component without an ID both read as an empty string.
    return m_component && m_component->id ? QString::fromStdString(*m_component->id) : QString();
}

HalvanaJSONPluginComponentModel::CompactKind HalvanaJSONPluginComponentModel::compactKind() const
{
    // The cast keeps the number, so CompactKind must list its values in the order
    // compactSlotKind() uses; reordering only one side would show the wrong kind without a compile
    // error. The glyph and centre kinds below depend on the same match.
    return static_cast<CompactKind>(compactSlotKind(m_component));
}

HalvanaJSONPluginComponentModel::GlyphKindValue HalvanaJSONPluginComponentModel::glyphKind() const
{
    // The leading :: reaches the free function, which this member of the same name would otherwise
    // hide.
    return static_cast<GlyphKindValue>(::glyphKind(m_component, m_placement.surface));
}

HalvanaJSONPluginComponentModel::CenterKind HalvanaJSONPluginComponentModel::centerKind() const
{
    return static_cast<CenterKind>(sneakPeekCenterKind(m_component));
}

HalvanaJSONPluginComponentModel::ButtonShape HalvanaJSONPluginComponentModel::buttonShape() const
{
    if (!m_component)
        return CircleButton;
    switch (pluginButtonShape(*m_component)) {
    case HalvanaJSONPluginButtonShape::roundedRect: return RoundedRectButton;
    case HalvanaJSONPluginButtonShape::plain: return PlainButton;
    default: return CircleButton;
    }
}

QString HalvanaJSONPluginComponentModel::surface() const
{
    // Comes from the placement, so it is set even when there is no component.
    const auto raw = rawValue(m_placement.surface);
    return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
}
