#pragma once

#include "Platform/Dispatch/OwnedTask.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>

class QQmlEngine;
class QQuickWindow;
class TessaroNotchSurfaceState;

// Draws the notch's shadow and the views of a first lake and music sneak peek
// once, soon after the panel's first frame, outside the window where nothing
// of it shows, and then drops them. Software GL builds a program the first
// time each material draws into each target with each blending; built here,
// while the panel is idle, the first hover and lake find them made (and a
// newcomer's empty shader cache filled). A step per two frames; it waits
// while a lake or sneak peek shows, and stops when one opens. Nothing of it is kept but what Qt and the
// driver cache.
class TessaroNotchWarmUp : public QObject {
    Q_OBJECT
public:
    struct Services {
        QQuickWindow& window;
        QQmlEngine& engine;
        TessaroNotchSurfaceState& surface;
        Platform::Scheduler& scheduler;
    };
    // After the first frame: the start-up's own frames and work come first.
    static constexpr int delayMs = 700;
    // Frames drawn of each step: the first may have been under way before it.
    static constexpr int framesPerStep = 2;

    explicit TessaroNotchWarmUp(const Services& services, QObject* parent = nullptr);
    ~TessaroNotchWarmUp() override;

    enum class Stage { waiting, drawing, done };
    Stage stage() const { return m_stage; }
    // The drawn item while drawing (for tests).
    QQuickItem* item() const { return m_item; }

signals:
    void finished();

private:
    void begin();
    void frameDrawn();
    void giveSampleLakes();
    bool underUse() const;
    void end();

    QQuickWindow& m_window;
    QQmlEngine& m_engine;
    TessaroNotchSurfaceState& m_surface;
    Platform::OwnedTask m_start;
    QPointer<QQuickItem> m_item;
    QMetaObject::Connection m_frames;
    Stage m_stage = Stage::waiting;
    int m_step = 0;
    int m_steps = 0;
    int m_framesOfStep = 0;
};
