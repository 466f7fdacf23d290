/*
 * Drives and observes a real X desktop for tests by running xdotool and xwininfo as child
 * processes and by reading pixels off the screen. Input helpers send an event and then wait for it
 * to take effect; window helpers parse a fresh xwininfo listing on each call. Colour searches grab
 * a screen area, average the matching pixels and return a point in screen coordinates, ready for a
 * click. Other helpers prepare a private home for the program, stop it and pick its QML warnings
 * out of its output.
 */
#include "tests/support/DesktopTestSupport.h"

#include "Platform/Defaults/DefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace DesktopTest {

std::optional<QString> unavailable(bool needsSessionBus)
{
    // Asks which platform plugin Qt is using, so a run on another plugin, such as offscreen, is
    // refused even if an X server is there. The application object must already exist.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QStringLiteral("needs an X display");
    if (needsSessionBus && qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QStringLiteral("needs a session bus");
    return std::nullopt;
}

// Failure to start and timeout are not reported: the caller gets whatever standard output there
// was, perhaps none. A program still running then is killed when p is destroyed.
QString run(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(timeoutMs);
    return QString::fromUtf8(p.readAllStandardOutput());
}

void xdotool(const QStringList& arguments) { run(QStringLiteral("xdotool"), arguments); }

void movePointer(QPoint to)
{
    xdotool({QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())});
}

void movePointerAway(int y) { movePointer(QPoint(100, y)); }

void click(QPoint at, int button, int settleMs)
{
    movePointer(at);
    xdotool({QStringLiteral("click"), QString::number(button)});
    // qWait keeps this process's event loop running, so its own windows can react to the click
    // meanwhile.
    QTest::qWait(settleMs);
}

void key(const QString& name, int settleMs)
{
    xdotool({QStringLiteral("key"), name});
    QTest::qWait(settleMs);
}

QString windowTree()
{
    // A window that goes away while xwininfo walks the tree ends the walk
    // with an X error and a partial listing: walk again.
    QString tree;
    // If all five attempts fail, the last listing is returned as it is, perhaps partial or empty.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QProcess p;
        p.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        const bool finished = p.waitForFinished(10000);
        tree = QString::fromUtf8(p.readAllStandardOutput());
        if (finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            break;
        qWarning("xwininfo failed (%s), walking the window tree again",
                 qPrintable(QString::fromUtf8(p.readAllStandardError()).trimmed()));
    }
    return tree;
}

QList<QRect> windows(const QString& title)
{
    // A line containing "Notch": ("a" "b") 300x40+810+0 becomes QRect(810, 0, 300, 40). A position
    // left of or above the origin reads +-5, hence the optional minus. The title is escaped so
    // that its punctuation matches literally.
    const QRegularExpression line(QStringLiteral("\"%1\": \\([^)]*\\)\\s+(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)")
                                      .arg(QRegularExpression::escape(title)));
    QList<QRect> found;
    for (auto it = line.globalMatch(windowTree()); it.hasNext();) {
        const auto m = it.next();
        found << QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    }
    return found;
}

QRect window(const QString& title)
{
    const QList<QRect> found = windows(title);
    return found.isEmpty() ? QRect() : found.first();
}

bool waitForWindow(const QString& title, int timeoutMs)
{
    // Each poll runs xwininfo again, so a slow listing can stretch the wait beyond timeoutMs.
    return QTest::qWaitFor([&] { return !windows(title).isEmpty(); }, timeoutMs);
}

QString windowId(const QString& pattern)
{
    // xdotool treats the pattern as a regular expression, unlike the exact title windows() takes.
    // With no match, value(0) yields an empty string.
    return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), pattern})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
        .value(0)
        .trimmed();
}

QImage grab(const QRect& area)
{
    // The null image has no pixels, so centreOf finds nothing in it.
    if (area.isEmpty())
        return {};
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// Compares the sum of the three channel differences and ignores alpha. At tolerance 40, a grey of
// 245, 245, 245 is near white (30), but 240, 240, 240 is not (45).
bool near(QRgb pixel, QColor colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green()) +
               std::abs(qBlue(pixel) - colour.blue()) <=
           tolerance;
}

std::optional<QPoint> centreOf(const QImage& image, const std::function<bool(QRgb)>& matches, int minimum)
{
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (matches(image.pixel(x, y))) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    }
    // At least one match is required even when minimum is 0 or negative, which keeps the divisions
    // below from dividing by zero.
    if (n < std::max(minimum, 1))
        return std::nullopt;
    // This is the mean position, rounded down: matches in columns 2 and 5 give 3. The point itself
    // need not match, for example inside a ring.
    return QPoint(int(sx / n), int(sy / n));
}

std::optional<QPoint> findColour(const QRect& area, QColor colour, int minimum)
{
    const auto centre = centreOf(grab(area), [&](QRgb pixel) { return near(pixel, colour); }, minimum);
    // Image coordinates start at 0, so the area's corner is added: centre (7, 3) in an area at
    // (100, 50) is (107, 53) on screen.
    return centre ? std::optional<QPoint>(area.topLeft() + *centre) : std::nullopt;
}

QProcessEnvironment applicationEnvironment(const QString& home)
{
    const QDir folder(home);
    // Starts from the test's own environment, so the display and session bus addresses are passed
    // on.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    folder.mkpath(QStringLiteral("run"));
    // The XDG rules want the runtime folder open to its owner only, which mkpath alone doesn't
    // ensure.
    QFile::setPermissions(folder.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // An inherited value would impose the test run's Qt Quick backend on the program.
    env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    return env;
}

void markOnboardingDone(const QString& home)
{
    // Lies in the config folder set by applicationEnvironment, so both calls need the same home.
    Platform::DefaultsStore(QDir(home).filePath(QStringLiteral("config/Halvana/Halvana Tessaro.ini")))
        .setBool("tessaroOnboardingCompletedKey", true);
}

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
}

WhiteWindow::WhiteWindow(QRect geometry)
{
    // Bypassing the window manager keeps it from decorating or moving the window, so the geometry
    // stays as given.
    setFlags(Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    setGeometry(geometry);
}

void WhiteWindow::paintEvent(QPaintEvent*) { QPainter(this).fillRect(QRect(0, 0, width(), height()), Qt::white); }

void WhiteWindow::mousePressEvent(QMouseEvent*) { ++presses; }

QStringList ownQmlWarnings(const QString& output)
{
    // The file's URL, then its line (and column) or a colon: how the QML
    // engine and the console name a place in a document.
    static const QRegularExpression own(
        QStringLiteral(R"(qrc:/qt/qml/(Tessaro|HalvanaKit)(/[^\s:]+)?/[^\s/:]+\.qml(:\d+)*:)"));
    QStringList lines;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        // Keeps a line with qrc:/qt/qml/Tessaro/Main.qml:12:5: but drops one that names only a
        // file of another module, such as QtQuick.
        if (own.match(line).hasMatch())
            lines << line.trimmed();
    }
    return lines;
}

} // namespace DesktopTest
