#pragma once

#include <QObject>
#include <QSize>
#include <QTimer>

#include <chrono>
#include <optional>

class QWindow;

// Starts a window's frames at most once per display refresh. Qt's render
// loop starts a frame for each update request, and with software GL nothing
// holds the swap back: a motion draws at its own ticks and again after each
// of them, for every live layer it changed (the layer asks for a frame of its
// own, which shows nothing new). A request inside the interval is delivered
// once the interval is over, never dropped; one after a pause goes at once.
// An expose of a window already on screen (its shape grew, a window above it
// went away) is a repaint at the same pace: Qt Quick answers an expose with a
// frame of its own, drawn at once while the main thread waits, and a window
// shape that follows a moving notch is exposed between every two frames.
class TessaroFramePacer : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    // A little under the refresh period: where the swap does wait for the
    // display, frames are a period apart already and the pacer never holds one.
    static std::chrono::nanoseconds intervalFor(double refreshRate);

    // How long a frame asked for at `now` waits, after one started at `last`.
    static std::chrono::nanoseconds waitFor(Clock::time_point now, Clock::time_point last,
                                            std::chrono::nanoseconds interval);
    // Whether a request at `now` carries the content prompted at `prompted`:
    // one that comes within a few intervals of it (Qt asks a moment after
    // the change, later on a busy machine).
    static bool carriesPrompt(Clock::time_point now, std::optional<Clock::time_point> prompted,
                              std::chrono::nanoseconds interval);

    // Paces `window`'s update requests; follows its screen's refresh rate.
    explicit TessaroFramePacer(QWindow& window);

    std::chrono::nanoseconds interval() const { return m_interval; }

    // New content came from outside the window's own motion (a plug-in's
    // lake or patch): the frame that draws it starts at once, not at the
    // pace of a motion in flight (a timer's roll would hold it for up to an
    // interval, every second). The motion's next frame keeps the interval
    // from it, so the pace holds over the two.
    void promptNext();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followScreen();
    void deliver();
    bool repaintsExpose();

    QWindow& m_window;
    std::chrono::nanoseconds m_interval;
    Clock::time_point m_last;
    bool m_started = false;
    std::optional<Clock::time_point> m_prompted;
    QTimer m_held;
    // The window as its last expose left it.
    bool m_exposed = false;
    QSize m_exposedSize;
    qreal m_exposedRatio = 0;
};
