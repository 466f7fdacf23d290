#pragma once

// The pointer feedback of every plug-in button, moved by the notch's spring
// engine: while held the content shrinks on the press spring (and the halo a
// little); on release the halo shrinks and dims at once while, a moment
// later, the spring brings everything back.

#include "Halvana_Tessaro/Motion/TessaroAnimatedValue.h"

#include <QColor>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class HalvanaJSONPluginPressMotion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Rounded rectangles shrink less than circles and plain symbols.
    Q_PROPERTY(bool roundedRect READ roundedRect WRITE setRoundedRect NOTIFY roundedRectChanged)
    Q_PROPERTY(double contentScale READ contentScale NOTIFY motionChanged)
    Q_PROPERTY(double haloScale READ haloScale NOTIFY motionChanged)
    Q_PROPERTY(double haloOpacity READ haloOpacity NOTIFY motionChanged)
    // The halo of a hovered button, and how fast it comes and goes.
    Q_PROPERTY(QColor hoverHaloColor READ hoverHaloColor CONSTANT)
    Q_PROPERTY(int hoverFadeMilliseconds READ hoverFadeMilliseconds CONSTANT)

public:
    static constexpr double circlePressedScale = 0.8;
    static constexpr double roundedRectPressedScale = 0.9;
    static constexpr double heldHaloScale = 0.9;
    // Release: the halo fades to this scale and opacity; the spring starts
    // back 0.14 s after the release.
    static constexpr double releasedHaloScale = 0.6;
    static constexpr double releasedHaloOpacity = 0.1;
    static constexpr int springBackDelayMilliseconds = 140;

    explicit HalvanaJSONPluginPressMotion(QObject* parent = nullptr);

    bool roundedRect() const { return m_roundedRect; }
    void setRoundedRect(bool roundedRect);
    double contentScale() const { return m_content.value(); }
    double haloScale() const { return m_haloScale.value(); }
    double haloOpacity() const { return m_haloOpacity.value(); }
    QColor hoverHaloColor() const { return QColor::fromRgbF(1, 1, 1, 0.12); }
    int hoverFadeMilliseconds() const { return 200; }

    // A press on the button; true when it starts a hold (a second press
    // while held is no new press).
    Q_INVOKABLE bool press();
    // The end of a hold: true when the button was held, so the caller sends
    // its action exactly once.
    Q_INVOKABLE bool release();
    // The press went elsewhere (a grab taken away): no action.
    Q_INVOKABLE void cancel();

signals:
    void roundedRectChanged();
    void motionChanged();

private:
    void springBack();
    TessaroAnimatedReal m_content{1, this};
    TessaroAnimatedReal m_haloScale{1, this};
    TessaroAnimatedReal m_haloOpacity{1, this};
    QTimer m_springBack;
    bool m_roundedRect = false;
    bool m_held = false;
};
