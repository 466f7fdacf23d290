#pragma once

#include "Halvana_Tessaro/Motion/TessaroAnimatedValue.h"
#include "Platform/Dispatch/OwnedTask.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The welcome view's state: its entrance and the Done button's hover, and
// what Done does.
class TessaroOnboardingView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the onboarding window controller")
    Q_PROPERTY(TessaroAnimatedReal* presentation READ presentation CONSTANT)
    Q_PROPERTY(TessaroAnimatedReal* doneHover READ doneHover CONSTANT)
    Q_PROPERTY(bool translucent READ translucent CONSTANT)
    Q_PROPERTY(double cornerRadius READ cornerRadius CONSTANT)

public:
    // The entrance's delay runs on `scheduler`, which outlives it.
    TessaroOnboardingView(bool translucent, std::function<void()> onDone, Platform::Scheduler& scheduler,
                          QObject* parent = nullptr);

    // 0 while not presented (scaled 0.1, blurred 14, at opacity 0.2), 1 when presented.
    TessaroAnimatedReal* presentation() { return &m_presentation; }
    TessaroAnimatedReal* doneHover() { return &m_doneHover; }
    bool translucent() const { return m_translucent; }
    // Rounded only where a compositor draws the transparent corners.
    double cornerRadius() const { return m_translucent ? 24 : 0; }

    // The view came on screen: the entrance starts 0.15 s later.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void setDoneHovered(bool hovered);
    Q_INVOKABLE void done();

    static constexpr double entranceDelay = 0.15;

private:
    bool m_translucent;
    std::function<void()> m_onDone;
    TessaroAnimatedReal m_presentation{0, nullptr};
    TessaroAnimatedReal m_doneHover{0, nullptr};
    Platform::OwnedTask m_entrance;
};
