/*
 * Maps names to motion parameters and holds no state: a QML property read calls the static getter
 * of the same name, which builds a fresh TessaroAnimation and returns it by value. Springs given
 * by response and damping fraction sit beside springs given by mass, stiffness and damping, so the
 * two forms have to be converted before they can be compared. Timing curves are used where a
 * motion has to end after a fixed time. A new entry for QML needs both the property and its
 * getter.
 */
#pragma once

#include "Halvana_Tessaro/Motion/TessaroAnimation.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The animations the views inside the notch and the other windows run on
// their own (presses, pulses, transitions, entrances), named once so that
// every view moves with the spring engine and with the same parameters. The
// notch's body, states and transitions move with TessaroNotchAnimations.
class TessaroViewAnimations : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Music controls.
    Q_PROPERTY(TessaroAnimation musicPlayPress READ musicPlayPress CONSTANT)
    Q_PROPERTY(TessaroAnimation musicPlayCollapse READ musicPlayCollapse CONSTANT)
    Q_PROPERTY(TessaroAnimation musicTransportPress READ musicTransportPress CONSTANT)
    Q_PROPERTY(TessaroAnimation musicTransportCollapse READ musicTransportCollapse CONSTANT)
    Q_PROPERTY(TessaroAnimation musicButtonHover READ musicButtonHover CONSTANT)
    Q_PROPERTY(TessaroAnimation musicTriangleStep READ musicTriangleStep CONSTANT)
    Q_PROPERTY(TessaroAnimation musicTriangleLeave READ musicTriangleLeave CONSTANT)
    Q_PROPERTY(TessaroAnimation musicSneakPeekPress READ musicSneakPeekPress CONSTANT)
    Q_PROPERTY(TessaroAnimation musicTogglePress READ musicTogglePress CONSTANT)
    Q_PROPERTY(TessaroAnimation musicToggleRestore READ musicToggleRestore CONSTANT)
    Q_PROPERTY(TessaroAnimation musicBarThickness READ musicBarThickness CONSTANT)
    Q_PROPERTY(TessaroAnimation musicBarRelease READ musicBarRelease CONSTANT)
    Q_PROPERTY(TessaroAnimation musicCoverPlayState READ musicCoverPlayState CONSTANT)
    Q_PROPERTY(TessaroAnimation musicCoverBlurIn READ musicCoverBlurIn CONSTANT)
    Q_PROPERTY(TessaroAnimation musicCoverPress READ musicCoverPress CONSTANT)
    Q_PROPERTY(TessaroAnimation musicCoverRelease READ musicCoverRelease CONSTANT)
    Q_PROPERTY(TessaroAnimation musicCoverBlurOut READ musicCoverBlurOut CONSTANT)
    Q_PROPERTY(TessaroAnimation musicTrackBlurReplace READ musicTrackBlurReplace CONSTANT)
    Q_PROPERTY(TessaroAnimation musicTrackScale READ musicTrackScale CONSTANT)
    // Plug-in lake.
    Q_PROPERTY(TessaroAnimation lakeTextChange READ lakeTextChange CONSTANT)
    Q_PROPERTY(TessaroAnimation lakeBottomSectionTransition READ lakeBottomSectionTransition CONSTANT)
    Q_PROPERTY(TessaroAnimation lakeProgressRing READ lakeProgressRing CONSTANT)
    Q_PROPERTY(TessaroAnimation lakeProgressBarThickness READ lakeProgressBarThickness CONSTANT)
    Q_PROPERTY(TessaroAnimation lakeProgressBarRelease READ lakeProgressBarRelease CONSTANT)
    Q_PROPERTY(TessaroAnimation lakeScrollFade READ lakeScrollFade CONSTANT)
    // Settings window.
    Q_PROPERTY(TessaroAnimation settingsButtonHover READ settingsButtonHover CONSTANT)
    Q_PROPERTY(TessaroAnimation settingsButtonPress READ settingsButtonPress CONSTANT)
    Q_PROPERTY(TessaroAnimation settingsButtonRelease READ settingsButtonRelease CONSTANT)
    Q_PROPERTY(TessaroAnimation settingsSwitch READ settingsSwitch CONSTANT)

public:
    // The defaulted parent lets the QML engine construct the singleton itself; C++ callers need no
    // instance, since the getters are static.
    explicit TessaroViewAnimations(QObject* parent = nullptr) : QObject(parent) {}

    // The damping fraction is damping / (2·√(mass · stiffness)), here 14 / 28.98 or about 0.48,
    // and the response is 2π / √210, about 0.43 s. From rest it overshoots by about 18%.
    static TessaroAnimation musicPlayPress() { return TessaroAnimation::interpolatingSpring(1, 210, 14, 0); }
    static TessaroAnimation musicPlayCollapse() { return TessaroAnimation::easeOut(0.18); }
    // Close to musicPlayPress: fraction about 0.49, response about 0.44 s. Raising the stiffness
    // alone would also lower the fraction and add bounce.
    static TessaroAnimation musicTransportPress() { return TessaroAnimation::interpolatingSpring(1, 200, 14, 0); }
    static TessaroAnimation musicTransportCollapse() { return TessaroAnimation::easeOut(0.2); }
    static TessaroAnimation musicButtonHover() { return TessaroAnimation::spring(0.2, 1.0); }
    // The loosest of the music springs given by stiffness: fraction about 0.42, response about
    // 0.53 s, overshoot near 23%.
    static TessaroAnimation musicTriangleStep() { return TessaroAnimation::interpolatingSpring(1, 140, 10, 0); }
    static TessaroAnimation musicTriangleLeave() { return TessaroAnimation::easeOut(0.3); }
    static TessaroAnimation musicSneakPeekPress() { return TessaroAnimation::spring(0.24, 0.58); }
    // Half of critical damping, so from rest it passes the target by about 16%.
    static TessaroAnimation musicTogglePress() { return TessaroAnimation::spring(0.3, 0.5); }
    // Quicker and calmer than the press: the response drops from 0.3 to 0.2, and the overshoot to
    // about 9%.
    static TessaroAnimation musicToggleRestore() { return TessaroAnimation::spring(0.2, 0.6); }
    // lakeProgressBarThickness repeats these numbers in its own getter, so a change here does not
    // reach the plug-in lake's bar.
    static TessaroAnimation musicBarThickness() { return TessaroAnimation::spring(0.3, 0.75); }
    static TessaroAnimation musicBarRelease() { return TessaroAnimation::spring(0.24, 0.8); }
    // The expanded player's cover between playing and paused (the track row's spring).
    static TessaroAnimation musicCoverPlayState() { return TessaroAnimation::spring(0.34, 1.0); }
    // At a fraction of 1.0 a spring starting from rest does not cross its target, so a blur radius
    // heading for 0 stays out of negative values.
    static TessaroAnimation musicCoverBlurIn() { return TessaroAnimation::spring(0.22, 1.0); }
    // A curve ends after exactly 80 ms, whereas a spring approaches its target gradually.
    static TessaroAnimation musicCoverPress() { return TessaroAnimation::easeOut(0.08); }
    // Velocity 0 starts the release from rest, so its overshoot comes from the 0.6 bounce alone.
    // Stiffness is (2π / 0.4)², about 247.
    static TessaroAnimation musicCoverRelease() { return TessaroAnimation::interpolatingSpringDuration(0.4, 0.6, 0); }
    static TessaroAnimation musicCoverBlurOut() { return TessaroAnimation::spring(0.24, 1.0); }
    // A critically damped spring from rest has about 1% of the way left after 1.06 responses, here
    // roughly 0.85 s. The response is therefore not a hard end time.
    static TessaroAnimation musicTrackBlurReplace() { return TessaroAnimation::spring(0.8, 1.0); }
    // Passes its target by about 4.6%, with the peak near 0.42 s, while the slower blur
    // replacement is still running if both start together.
    static TessaroAnimation musicTrackScale() { return TessaroAnimation::spring(0.6, 0.7); }

    static TessaroAnimation lakeTextChange() { return TessaroAnimation::spring(0.5, 1.0); }
    // By the same 1% measure this takes about 0.57 s, slightly longer than the 0.53 s of
    // lakeTextChange.
    static TessaroAnimation lakeBottomSectionTransition() { return TessaroAnimation::spring(0.54, 1.0); }
    // Critical damping keeps a ring that starts from rest from running past the new progress and
    // coming back.
    static TessaroAnimation lakeProgressRing() { return TessaroAnimation::spring(0.4, 1.0); }
    static TessaroAnimation lakeProgressBarThickness() { return TessaroAnimation::spring(0.3, 0.75); }
    static TessaroAnimation lakeProgressBarRelease() { return TessaroAnimation::spring(0.24, 0.8); }
    static TessaroAnimation lakeScrollFade() { return TessaroAnimation::spring(0.2, 1.0); }

    static TessaroAnimation settingsButtonHover() { return TessaroAnimation::spring(0.5, 0.9); }
    // Fraction about 0.65, which gives an overshoot near 7%.
    static TessaroAnimation settingsButtonPress() { return TessaroAnimation::interpolatingSpring(1, 150, 16, 0); }
    // Only the damping differs from the press: 12 instead of 16 lowers the fraction to about 0.49,
    // so the release swings about 17% past rest at the same response of 0.51 s.
    static TessaroAnimation settingsButtonRelease() { return TessaroAnimation::interpolatingSpring(1, 150, 12, 0); }
    static TessaroAnimation settingsSwitch() { return TessaroAnimation::spring(0.2, 1.0); }

    // Not read by QML.
    // A plug-in's button held and let go (the halo fades, the spring takes it back).
    static TessaroAnimation pluginButtonPress() { return TessaroAnimation::interpolatingSpring(1, 210, 14, 0); }
    // Has the length of musicPlayCollapse, but is set separately.
    static TessaroAnimation pluginButtonHaloFade() { return TessaroAnimation::easeOut(0.18); }
    // The welcome window growing in, and its Done button under the pointer.
    static TessaroAnimation onboardingEntrance() { return TessaroAnimation::spring(0.72, 0.62); }
    // Ends after 160 ms without overshoot.
    static TessaroAnimation onboardingDoneHover() { return TessaroAnimation::easeOut(0.16); }
};
