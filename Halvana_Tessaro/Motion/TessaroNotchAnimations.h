#pragma once

#include "Halvana_Tessaro/Motion/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/Motion/TessaroAnimation.h"

#include "Platform/Dispatch/OwnedTask.h"

#include <QObject>
#include <QPointF>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The notch's own motion: its body, states and transitions as the model, the
// surface and the scroll handler move them. The views inside the notch and the
// other windows name theirs in TessaroViewAnimations. Nothing else writes a
// spring's numbers.
class TessaroNotchAnimations : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(TessaroAnimation lakeOpenAnimation READ lakeOpenAnimation CONSTANT)
    Q_PROPERTY(TessaroAnimation liveActivityResizeAnimation READ liveActivityResizeAnimation CONSTANT)
    Q_PROPERTY(TessaroAnimation compactResizeAnimation READ compactResizeAnimation CONSTANT)
    Q_PROPERTY(TessaroAnimation sneakPeekResizeAnimation READ sneakPeekResizeAnimation CONSTANT)
    Q_PROPERTY(TessaroAnimation openAccentAnimation READ openAccentAnimation CONSTANT)
    Q_PROPERTY(TessaroAnimation hoverScaleResetAnimation READ hoverScaleResetAnimation CONSTANT)
    Q_PROPERTY(TessaroAnimation sneakPeekCloseResizeAnimation READ sneakPeekCloseResizeAnimation CONSTANT)
    Q_PROPERTY(TessaroAnimation sneakPeekOpenAnimation READ sneakPeekOpenAnimation CONSTANT)
    Q_PROPERTY(TessaroAnimation sneakPeekCloseAnimation READ sneakPeekCloseAnimation CONSTANT)

public:
    explicit TessaroNotchAnimations(QObject* parent = nullptr) : QObject(parent) {}

    // The nine shared animations, created once on first use.
    static const TessaroAnimation& lakeOpenAnimation();
    static const TessaroAnimation& liveActivityResizeAnimation();
    static const TessaroAnimation& compactResizeAnimation();
    static const TessaroAnimation& sneakPeekResizeAnimation();
    static const TessaroAnimation& openAccentAnimation();
    static const TessaroAnimation& hoverScaleResetAnimation();
    static const TessaroAnimation& sneakPeekCloseResizeAnimation();
    static const TessaroAnimation& sneakPeekOpenAnimation();
    static const TessaroAnimation& sneakPeekCloseAnimation();

    // Made where they are used.
    // The model's transitions.
    static TessaroAnimation closeStateAnimation() { return TessaroAnimation::easeOut(0.15); }
    static TessaroAnimation shadowFadeAnimation() { return TessaroAnimation::spring(0.25, 1.0); }
    // The spring of response 0.3 and damping fraction 0.75, as mass, stiffness and damping.
    static TessaroAnimation defaultHoverScaleResetAnimation()
    {
        return TessaroAnimation::interpolatingSpring(1, 438.6490844928604, 31.41592653589793, 0);
    }
    static TessaroAnimation hoverFeedbackShadowAnimation() { return TessaroAnimation::spring(0.4, 1.0); }
    static TessaroAnimation hoverFeedbackScaleAnimation() { return TessaroAnimation::spring(0.4, 0.9); }
    static TessaroAnimation contentReleaseAnimation() { return TessaroAnimation::easeOut(0.12); }
    // The surface: the press on the notch, a sneak peek's entrance (it leaves
    // with sneakPeekCloseAnimation), the extra capsule.
    static TessaroAnimation notchPressAnimation() { return TessaroAnimation::interpolatingSpringDuration(0.18, 0.22, 0); }
    static TessaroAnimation sneakPeekInsertionAnimation() { return TessaroAnimation::spring(0.35, 1.0); }
    static TessaroAnimation extraIdentityAnimation() { return TessaroAnimation::spring(0.3, 0.8); }
    static TessaroAnimation extraStateChangeAnimation() { return TessaroAnimation::easeOut(0.16); }
    static TessaroAnimation extraFeedbackAnimation() { return TessaroAnimation::spring(0.2, 1.0); }
    // The scroll handler's effects going back to rest.
    static TessaroAnimation scrollAxisLockAnimation() { return TessaroAnimation::interactiveSpring(0.45, 0.78, 0.25); }
    static TessaroAnimation scrollUpReleaseAnimation() { return TessaroAnimation::spring(0.1, 1.0); }
    static TessaroAnimation swipeDownSqueezeReleaseAnimation() { return TessaroAnimation::spring(0.25, 1.0); }
    static TessaroAnimation squeezeReleaseAnimation() { return TessaroAnimation::spring(0.18, 1.0); }
    static TessaroAnimation squeezeBounceAnimation() { return TessaroAnimation::spring(0.4, 0.4); }
    static TessaroAnimation squeezeDownReleaseAnimation() { return TessaroAnimation::interactiveSpring(0.4, 0.7, 0.25); }
};

// The timing of a delayed blur fade (times in seconds, radius and offset in
// points): when and how fast it enters and leaves.
class TessaroFadePreset {
    Q_GADGET
    QML_VALUE_TYPE(tessaroFadePreset)
    Q_PROPERTY(double delay MEMBER delay)
    Q_PROPERTY(double exitDelay MEMBER exitDelay)
    Q_PROPERTY(double duration MEMBER duration)
    Q_PROPERTY(double blurRadius MEMBER blurRadius)
    Q_PROPERTY(double verticalOffset MEMBER verticalOffset)
    Q_PROPERTY(double scale MEMBER scale)
    Q_PROPERTY(double exitScale MEMBER exitScale)
    Q_PROPERTY(double blurHideDuration MEMBER blurHideDuration)
    Q_PROPERTY(double hideDuration MEMBER hideDuration)
    Q_PROPERTY(double opacityHideDelay MEMBER opacityHideDelay)
    Q_PROPERTY(double opacityHideDuration MEMBER opacityHideDuration)
public:
    double delay = 0;
    double exitDelay = 0;
    double duration = 0.3;
    double blurRadius = 0;
    double verticalOffset = 0;
    double scale = 1;
    double exitScale = 1;
    double blurHideDuration = 0.2;
    double hideDuration = 0.2;
    double opacityHideDelay = 0;
    double opacityHideDuration = 0.2;
    bool operator==(const TessaroFadePreset&) const = default;

    // The presets the notch surface wraps its presentations in.
    static TessaroFadePreset lake() { return {0.04, 0, 0.28, 18, 0, 0.7, 0.8, 0.28, 0.3, 0.04, 0.08}; }
    static TessaroFadePreset musicCompact() { return {0.02, 0, 0.14, 12, 0, 0.94, 0.95, 0.1, 0.2, 0.04, 0.04}; }
    static TessaroFadePreset compact() { return {0, 0, 0.14, 8, 0, 0.94, 0.95, 0.1, 0.1, 0.04, 0.04}; }
};

// Content that enters after a delay (blurred, scaled and offset, then at rest)
// and leaves in stages (blur, scale and offset first, the opacity later).
// The view binds to the four animated values and to `isHitTestable`.
class TessaroDelayedBlurFade : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool isActive READ isActive WRITE setIsActive NOTIFY isActiveChanged)
    Q_PROPERTY(QString resetID READ resetID WRITE setResetID NOTIFY resetIDChanged)
    Q_PROPERTY(TessaroFadePreset timing READ timing WRITE setTiming NOTIFY parametersChanged)
    Q_PROPERTY(QPointF enterAnchor MEMBER m_enterAnchor NOTIFY parametersChanged)
    Q_PROPERTY(QPointF exitAnchor MEMBER m_exitAnchor NOTIFY parametersChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool opacityShown READ opacityShown NOTIFY opacityShownChanged)
    Q_PROPERTY(QPointF anchor READ anchor NOTIFY isActiveChanged)
    Q_PROPERTY(bool isHitTestable READ isHitTestable NOTIFY isActiveChanged)
    Q_PROPERTY(TessaroAnimatedReal* blur READ blur CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* opacity READ opacity CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* offset READ offset CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* scaleFactor READ scaleFactor CONSTANT)

public:
    // The shortest wait before an entrance.
    static constexpr double minimumEntranceDelay = 1.0 / 90.0;

    explicit TessaroDelayedBlurFade(QObject* parent = nullptr);

    bool isActive() const { return m_isActive; }
    void setIsActive(bool active);
    QString resetID() const { return m_resetID; }
    void setResetID(const QString& id);

    const TessaroFadePreset& timing() const { return m_timing; }
    void setTiming(const TessaroFadePreset& timing);
    void setEnterAnchor(QPointF v) { m_enterAnchor = v; }
    void setExitAnchor(QPointF v) { m_exitAnchor = v; }

    bool shown() const { return m_shown; }
    bool opacityShown() const { return m_opacityShown; }
    QPointF anchor() const { return m_isActive ? m_enterAnchor : m_exitAnchor; }
    bool isHitTestable() const { return m_isActive; }

    TessaroAnimatedReal* blur() { return &m_blur; }
    TessaroAnimatedReal* opacity() { return &m_opacity; }
    TessaroAnimatedReal* offset() { return &m_offset; }
    TessaroAnimatedReal* scaleFactor() { return &m_scaleFactor; }

    // The content came on screen: runs the task of the current identity.
    // QML calls it when the component completes; later identity changes
    // restart the task by themselves.
    Q_INVOKABLE void appear();
    // The content went away: the task ends.
    Q_INVOKABLE void disappear();

    void classBegin() override {}
    void componentComplete() override { appear(); }

signals:
    void isActiveChanged();
    void resetIDChanged();
    void parametersChanged();
    void shownChanged();
    void opacityShownChanged();

private:
    void restartTask();
    void enter();
    void leave();
    void afterWait(double seconds, void (TessaroDelayedBlurFade::*next)());
    void hideTransform();
    void hideOpacity();
    void setShown(bool shown);
    void setOpacityShown(bool shown);

    bool m_isActive = false;
    QString m_resetID;
    TessaroFadePreset m_timing;
    QPointF m_enterAnchor{0.5, 0.5};
    QPointF m_exitAnchor{0.5, 0.5};
    bool m_shown = false;
    bool m_opacityShown = false;
    bool m_appeared = false;
    TessaroAnimatedReal m_blur;
    TessaroAnimatedReal m_opacity;
    TessaroAnimatedReal m_offset;
    TessaroAnimatedReal m_scaleFactor;
    Platform::OwnedTask m_task;
};
