/*
 * Keeps the values the notch surface draws in separate groups and tells QML when one of them
 * differs. Each assign compares the new values with the held ones, stores them and only then emits
 * changed(), so a binding that reads back sees the new state; it returns false when nothing
 * differs. The sneak peek and the extra capsule also start springs from their assign, and the
 * capsule works out its drawn state and content clip from spring values.
 */
#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceGroups.h"

#include "HalvanaKit/Shape/HalvanaNotchShape.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginViewModels.h"

#include <algorithm>

namespace V = TessaroNotchSurfaceValues;
using Anim = TessaroNotchAnimations;

namespace {

// Replaces `current` and reports whether anything changed.
template <typename T> bool replace(T& current, const T& next)
{
    if (current == next)
        return false;
    current = next;
    return true;
}

} // namespace

bool TessaroNotchSurfaceOutline::assign(const Values& next)
{
    // Compared before replace() overwrites m_values. Scale, padding, blur and opacity don't shape
    // the path, so a change of those alone keeps the cached text.
    const bool sameOutline = next.viewWidth == m_values.viewWidth && next.viewHeight == m_values.viewHeight &&
                             next.topCornerRadius == m_values.topCornerRadius &&
                             next.bottomCornerRadius == m_values.bottomCornerRadius && next.isPill == m_values.isPill;
    if (!replace(m_values, next))
        return false;
    if (!sameOutline)
        m_shapePathStale = true;
    emit changed();
    return true;
}

const QString& TessaroNotchSurfaceOutline::shapePath() const
{
    if (m_shapePathStale) {
        const HalvanaNotchShape shape = V::notchShape(m_values.topCornerRadius, m_values.bottomCornerRadius, m_values.isPill);
        m_shapePath = QString::fromStdString(
            shape.path({0, 0, std::max(0.0, m_values.viewWidth), std::max(0.0, m_values.viewHeight)}).svg());
        m_shapePathStale = false;
        ++m_pathBuilds;
    }
    return m_shapePath;
}

bool TessaroNotchSurfaceShadow::assign(const Values& next)
{
    if (!replace(m_values, next))
        return false;
    emit changed();
    return true;
}

bool TessaroNotchSurfaceAppearance::assign(const Values& next)
{
    if (!replace(m_values, next))
        return false;
    emit changed();
    return true;
}

TessaroNotchSurfaceContent::TessaroNotchSurfaceContent(QObject* parent)
    : QObject(parent), m_pluginActivity(new HalvanaJSONPluginActivity(this))
{
}

bool TessaroNotchSurfaceContent::assign(const Values& next)
{
    if (!replace(m_values, next))
        return false;
    emit changed();
    // Readiness depends on sourceKind and idleIdentity, and either may have just changed, so its
    // own signal goes out too.
    emit extensionReadyChanged();
    return true;
}

// These come while QML makes or tears down the scene, inside the layer
// whose bindings read the readiness: they hear of it once that is done.
void TessaroNotchSurfaceContent::announceReadinessLater()
{
    // Bindings ask extensionCompactReady() when the queued call runs and see what holds by then.
    // With this as its context, the call is dropped if the object dies first.
    QMetaObject::invokeMethod(this, [this] { emit extensionReadyChanged(); }, Qt::QueuedConnection);
}

void TessaroNotchSurfaceContent::extensionCompactAppeared(QObject* scene, const QString& identity)
{
    // Its going is heard here, not from a handler of the scene's own: script
    // run while QML tore the layer down was followed by crashes in the
    // engine's collector.
    if (scene)
        connect(scene, &QObject::destroyed, this, [this, identity] { extensionCompactDisappeared(identity); });
    // A new scene starts unready, whatever its identity, and must report for itself.
    if (m_readyExtensionIdentity.isEmpty())
        return;
    m_readyExtensionIdentity.clear();
    announceReadinessLater();
}

void TessaroNotchSurfaceContent::extensionCompactDisappeared(const QString& identity)
{
    // The end of a scene with another identity leaves readiness alone: if A is destroyed after B
    // reported, B stays ready.
    if (m_readyExtensionIdentity.isEmpty() || m_readyExtensionIdentity != identity)
        return;
    m_readyExtensionIdentity.clear();
    announceReadinessLater();
}

void TessaroNotchSurfaceContent::extensionCompactReported(const QString& identity)
{
    // A late call of a replaced scene never marks the new one ready.
    if (identity != m_values.idleIdentity || identity == m_readyExtensionIdentity)
        return;
    m_readyExtensionIdentity = identity;
    emit extensionReadyChanged();
}

TessaroNotchSurfaceSneakPeek::TessaroNotchSurfaceSneakPeek(QObject* parent)
    : QObject(parent), m_pluginActivity(new HalvanaJSONPluginActivity(this))
{
}

bool TessaroNotchSurfaceSneakPeek::assign(Values next, const HalvanaJSONPluginActivityRecord* pluginRecord)
{
    if (next.shows != m_values.shows) {
        // The presentation's blur, scale and opacity enter on its own spring
        // and leave with the state change of the close.
        m_presence.animateTo(next.shows ? 1 : 0, next.shows ? Anim::sneakPeekInsertionAnimation()
                                                            : Anim::sneakPeekCloseAnimation());
    }
    // Read after animateTo(), so on a close the target is already 0. A row still closing at
    // presence 0.4 stays on screen, one at 0.0005 doesn't; this is worked out only here, so
    // onScreen drops at a later assign, not by itself.
    const bool fading = m_presence.isAnimating() && m_presence.target() == 0 && m_presence.value() > 0.001;
    next.onScreen = next.shows || (m_values.onScreen && fading);
    if (!next.shows && next.onScreen) {
        // The closing presentation keeps what it showed while it fades.
        next.kind = m_values.kind;
        next.identity = m_values.identity;
        next.pluginIdentifier = m_values.pluginIdentifier;
        next.extensionBundle = m_values.extensionBundle;
        next.extensionActivity = m_values.extensionActivity;
        next.frames = m_values.frames;
    }
    // Handed before the change is told, so a row made for it reads its record at once.
    if (pluginRecord && next.pluginIdentifier.toStdString() == pluginRecord->identifier())
        m_pluginActivity->setRecord(*pluginRecord);
    // A newer record with equal values has been handed by now, even though the result is false and
    // changed() stays silent.
    if (!replace(m_values, next))
        return false;
    emit changed();
    return true;
}

void TessaroNotchSurfaceSneakPeek::handRecord(const HalvanaJSONPluginActivityRecord& record)
{
    if (m_values.pluginIdentifier.toStdString() == record.identifier())
        m_pluginActivity->setRecord(record);
}

TessaroNotchSurfaceExtra::TessaroNotchSurfaceExtra(QObject* parent)
    : QObject(parent), m_pluginActivity(new HalvanaJSONPluginActivity(this))
{
    // The clip depends on both springs: presence decides whether the capsule counts, the feedback
    // scale goes into its reach. shadowFade has no part in it.
    connect(&m_presence, &TessaroAnimatedReal::valueChanged, this, &TessaroNotchSurfaceExtra::refreshDrawn);
    connect(&m_feedbackScale, &TessaroAnimatedReal::valueChanged, this, &TessaroNotchSurfaceExtra::refreshDrawn);
}

bool TessaroNotchSurfaceExtra::assign(const Values& next, bool byStateChange)
{
    if (next.visible != m_values.visible) {
        m_presence.animateTo(next.visible ? 1 : 0, byStateChange ? Anim::extraStateChangeAnimation()
                                                                 : Anim::extraIdentityAnimation());
    }
    if (next == m_values)
        return false;
    // With the old rect copied in, only what the capsule shows can still differ. A capsule that
    // merely slides with the notch thus emits placeChanged() without changed().
    Values samePlace = next;
    samePlace.rect = m_values.rect;
    const bool shows = !(samePlace == m_values);
    const bool moved = !(next.rect == m_values.rect);
    m_values = next;
    // Comes after m_values is replaced, because the clip uses the new rect, and before the
    // signals, so their listeners read a fresh clip.
    refreshDrawn();
    if (shows)
        emit changed();
    if (moved)
        emit placeChanged();
    return true;
}

void TessaroNotchSurfaceExtra::setNotchView(double viewWidth, double scaleX)
{
    m_notchViewWidth = viewWidth;
    m_notchScaleX = scaleX;
    refreshDrawn();
}

void TessaroNotchSurfaceExtra::refreshDrawn()
{
    const bool drawn = m_presence.value() > 0.01;
    std::optional<TessaroNotchSurfaceValues::CapsuleReach> reach;
    if (drawn)
        reach = TessaroNotchSurfaceValues::CapsuleReach{m_values.rect.x, m_values.rect.width, m_feedbackScale.value()};
    const double clip = TessaroNotchSurfaceValues::notchContentClipWidth(m_notchViewWidth, m_notchScaleX, reach);
    // Spring steps lead here often, so it signals only when the flag or the clip differs. At a
    // presence of 0.01 or less the reach stays empty and the feedback scale no longer affects the
    // clip.
    if (drawn == m_isDrawn && clip == m_notchContentClipWidth)
        return;
    m_isDrawn = drawn;
    m_notchContentClipWidth = clip;
    emit drawnChanged();
}

void TessaroNotchSurfaceExtra::setHovered(bool hovered)
{
    if (hovered == m_isHovered)
        return;
    m_isHovered = hovered;
    // scale() reads the flag just set. Hovered and pressed together give 1.04 * 0.92 = 0.9568;
    // releasing the press while still hovered returns to 1.04.
    m_feedbackScale.animateTo(scale(), Anim::extraFeedbackAnimation());
    m_shadowFade.animateTo(hovered ? 1 : 0, Anim::extraFeedbackAnimation());
    emit feedbackChanged();
}

void TessaroNotchSurfaceExtra::setPressed(bool pressed)
{
    if (pressed == m_isPressed)
        return;
    m_isPressed = pressed;
    // The shadow follows hover alone, so a press moves just the scale.
    m_feedbackScale.animateTo(scale(), Anim::extraFeedbackAnimation());
    emit feedbackChanged();
}
