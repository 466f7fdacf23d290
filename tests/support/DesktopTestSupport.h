#pragma once

// What the desktop tests share: the real program started under a private
// home on the test's X display, and the X tools (xdotool, xwininfo) that
// drive and watch it.

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRasterWindow>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace DesktopTest {

// Why this process cannot drive a desktop (no X display, or no session bus
// where one is needed); none when it can.
std::optional<QString> unavailable(bool needsSessionBus = false);

// Runs a helper program to its end (given up after `timeoutMs`); its output.
QString run(const QString& program, const QStringList& arguments, int timeoutMs = 10000);
void xdotool(const QStringList& arguments);
void movePointer(QPoint to);
// The pointer off the notch, where a hover would grow it.
void movePointerAway(int y = 900);
void click(QPoint at, int button = 1, int settleMs = 300);
void key(const QString& name, int settleMs = 150);

// xwininfo's tree of every window.
QString windowTree();
// The geometries of the top-level windows with exactly this title.
QList<QRect> windows(const QString& title);
// The first of them, or an empty rectangle.
QRect window(const QString& title);
bool waitForWindow(const QString& title, int timeoutMs = 5000);
// The X id of the first window whose name matches `pattern` (xdotool search), or empty.
QString windowId(const QString& pattern);

QImage grab(const QRect& area);
bool near(QRgb pixel, QColor colour, int tolerance = 40);
// The centre of the pixels of `image` that match, if there are at least `minimum`.
std::optional<QPoint> centreOf(const QImage& image, const std::function<bool(QRgb)>& matches, int minimum = 6);
// The centre of the pixels of one colour inside `area`, if there are enough.
std::optional<QPoint> findColour(const QRect& area, QColor colour, int minimum = 12);

// The program's environment under `home`: its config, data and runtime
// folders there, on the X display.
QProcessEnvironment applicationEnvironment(const QString& home);
// Past the first launch: no welcome window over the desktop.
void markOnboardingDone(const QString& home);
// Ends a process a test started: terminated, killed after 5 s.
void stop(QProcess& process);

// A white window under the panel, so that the notch's shape shows against
// it; counts the presses that reach it.
class WhiteWindow : public QRasterWindow {
public:
    int presses = 0;
    explicit WhiteWindow(QRect geometry = QRect(0, 0, 1920, 700));

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
};

} // namespace DesktopTest
