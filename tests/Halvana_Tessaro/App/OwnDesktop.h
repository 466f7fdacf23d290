/*
 * Gives a test a private X server and checks the real program on it from outside. SetUp starts the
 * server, fills `display` and opens the xcb connection that the window queries share; a test then
 * starts a window manager or compositor if it wants one, and the program with start(). Input and
 * screenshots go through short-lived tools run against that display, while windows are found by
 * title and their ids passed on to the geometry, stacking and transient queries. Because the
 * program reacts in its own time, checks poll with a timeout and input is followed by a short
 * pause.
 */
#pragma once

// A desktop of the test's own: an Xvfb with a white desktop window, and the
// window manager (openbox) and compositor (picom) a test starts as it needs,
// with the real program on it and what the X server and the window manager
// say of its windows.
#include "tests/support/DesktopTestSupport.h"
#include "Halvana_Tessaro/Design/TessaroDesignSizes.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace OwnDesktopTest {

using namespace DesktopTest;

// The middle column of the 1920 pixel wide screen (1920 / 2 = 960), 8 pixels below its top edge.
inline constexpr QPoint notchTop(960, 8);

class OwnDesktop : public ::testing::Test {
protected:
    // Declared before the processes, so it is destroyed after them: their logs and settings live
    // in this directory.
    QTemporaryDir home;
    QProcess xvfb;
    QProcess windowManager;
    QProcess compositor;
    QProcess app;
    QString display;
    // Stays null when SetUp skips or fails early. TearDown runs even then, which is why it tests
    // the pointer.
    xcb_connection_t* x = nullptr;
    xcb_window_t root = 0;

    void SetUp() override
    {
        for (const char* program : {"Xvfb", "openbox", "picom", "xdotool", "import", "xsetroot"})
            if (missing(QString::fromLatin1(program)))
                GTEST_SKIP() << "needs " << program;
        // With -displayfd 1 the server picks a free display number itself and writes it to its
        // standard output, so tests running side by side do not collide. -noreset matters because
        // xsetroot below is a client that leaves again: without it the server would reset when its
        // last client disconnects and lose the root colour.
        xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("+extension"),
                                            QStringLiteral("GLX"), QStringLiteral("+render"), QStringLiteral("-noreset"),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ASSERT_TRUE(xvfb.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return xvfb.canReadLine(); }, 10000)) << "Xvfb gave no display";
        // The server writes the bare number and a newline, so "99\n" becomes ":99".
        display = QStringLiteral(":") + QString::fromUtf8(xvfb.readLine()).trimmed();
        tool(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("white")});
        x = xcb_connect(display.toUtf8().constData(), nullptr);
        // xcb_connect does not return null on failure; it returns a connection in an error state,
        // which must still be disconnected, as TearDown does.
        ASSERT_FALSE(xcb_connection_has_error(x));
        // The screen data belongs to the connection and must not be freed.
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
        root = screen->root;
        // The desktop: a white window under every other (a compositor draws
        // the root grey whatever its colour), kept at the bottom by a window
        // manager.
        const xcb_window_t desktop = xcb_generate_id(x);
        const uint32_t values[] = {screen->white_pixel};
        xcb_create_window(x, XCB_COPY_FROM_PARENT, desktop, root, 0, 0, 1920, 1080, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, values);
        // The type is set before the window is mapped and before a window manager runs, so a
        // manager started later finds it when it takes over the existing windows.
        const xcb_atom_t desktopType = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, desktop, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &desktopType);
        xcb_map_window(x, desktop);
        // xcb only queues requests. Waiting for the atom replies sent the window's creation, but
        // the property change and the mapping come after the last reply and could otherwise stay
        // in the buffer.
        xcb_flush(x);
    }
    void TearDown() override
    {
        // Clients go first and the server last; stopping Xvfb earlier would cut the connections of
        // programs still running.
        DesktopTest::stop(app);
        DesktopTest::stop(compositor);
        DesktopTest::stop(windowManager);
        if (x)
            xcb_disconnect(x);
        DesktopTest::stop(xvfb);
    }
    static bool missing(const QString& program)
    {
        // `command -v` prints something for a program the shell can find and nothing otherwise, so
        // empty output means missing. The name is pasted into the shell line and must be a plain
        // word.
        return run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("command -v ") + program}).isEmpty();
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        return env;
    }
    QString tool(const QString& program, const QStringList& arguments)
    {
        // Blocks for up to 10 seconds. The exit status is not looked at: a tool that cannot start
        // simply gives an empty string, and one still running at the timeout is killed when `p` is
        // destroyed.
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(program, arguments);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    void xdo(const QStringList& arguments) { tool(QStringLiteral("xdotool"), arguments); }
    void clickAt(QPoint at, int button = 1)
    {
        // Moving and clicking are separate steps with a pause between them, so the program can
        // handle the pointer's arrival before the press. Button 1 is left, 3 is right.
        xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        QTest::qWait(150);
        xdo({QStringLiteral("click"), QString::number(button)});
        QTest::qWait(400);
    }
    void pointerTo(QPoint at)
    {
        xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        QTest::qWait(300);
    }

    xcb_atom_t atom(const char* name)
    {
        // The 0 asks the server to create the atom if it does not exist yet, so a name can be
        // queried before the program that uses it has started. xcb replies are allocated with
        // malloc and are the caller's to free.
        auto* reply = xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }
    bool selectionOwned(const char* name)
    {
        auto* reply = xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, atom(name)), nullptr);
        const bool owned = reply && reply->owner != XCB_NONE;
        std::free(reply);
        return owned;
    }
    std::vector<xcb_window_t> windowList(xcb_window_t window, const char* property, xcb_atom_t type)
    {
        std::vector<xcb_window_t> ids;
        auto* reply = xcb_get_property_reply(x, xcb_get_property(x, 0, window, atom(property), type, 0, 4096), nullptr);
        // A missing property comes back with format 0 and gives an empty list. The length is
        // counted in bytes and an id takes four, so 12 bytes are 3 windows; the request reads at
        // most 4096 ids.
        if (reply && reply->format == 32) {
            const auto* v = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            ids.assign(v, v + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return ids;
    }

    void startWindowManager()
    {
        windowManager.setProcessEnvironment(environment());
        windowManager.setStandardOutputFile(QProcess::nullDevice());
        windowManager.setStandardErrorFile(home.filePath(QStringLiteral("openbox.log")));
        windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(windowManager.waitForStarted());
        // A started process is not yet a working window manager. This root property is how a
        // manager announces itself, so windows opened after the wait are managed. A failed ASSERT
        // leaves only this helper, not the calling test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !windowList(root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty(); }, 10000))
            << "openbox did not start";
    }
    void startCompositor()
    {
        compositor.setProcessEnvironment(environment());
        compositor.setStandardOutputFile(QProcess::nullDevice());
        compositor.setStandardErrorFile(home.filePath(QStringLiteral("picom.log")));
        // The empty configuration keeps settings of the machine out of the picture, and xrender
        // does without OpenGL.
        compositor.start(QStringLiteral("picom"), {QStringLiteral("--backend"), QStringLiteral("xrender"),
                                                   QStringLiteral("--config"), QStringLiteral("/dev/null")});
        ASSERT_TRUE(compositor.waitForStarted());
        // A compositor owns this selection for screen 0 while it runs. stopCompositor waits for
        // the reverse, as the server releases the selection when the owner's connection closes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return selectionOwned("_NET_WM_CM_S0"); }, 10000)) << "picom did not start";
    }
    void stopCompositor()
    {
        DesktopTest::stop(compositor);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !selectionOwned("_NET_WM_CM_S0"); }, 5000));
    }
    void start(const QStringList& arguments = {})
    {
        QProcessEnvironment env = applicationEnvironment(home.path());
        markOnboardingDone(home.path());
        env.insert(QStringLiteral("DISPLAY"), display);
        env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        app.setProcessEnvironment(env);
        app.setStandardOutputFile(home.filePath(QStringLiteral("app.out")));
        app.setStandardErrorFile(home.filePath(QStringLiteral("app.log")));
        // Parks the pointer at the bottom left, far from the notch, so the program does not start
        // with it hovered.
        pointerTo(QPoint(100, 1000));
        app.start(QStringLiteral(HALVANA_APP_PATH), arguments);
        ASSERT_TRUE(app.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel() != 0; }, 15000)) << "no panel window";
        QTest::qWait(1000); // first frames
    }
    // A second start of the program hands the file to the running one.
    void openWithTheApplication(const QString& path)
    {
        // Uses the same home directory and display as the running program. The opener has to exit
        // within 10 seconds; one that stayed open as a second instance would fail the assertion.
        QProcess opener;
        QProcessEnvironment env = applicationEnvironment(home.path());
        env.insert(QStringLiteral("DISPLAY"), display);
        opener.setProcessEnvironment(env);
        opener.setStandardOutputFile(QProcess::nullDevice());
        opener.setStandardErrorFile(QProcess::nullDevice());
        opener.start(QStringLiteral(HALVANA_APP_PATH), {path});
        ASSERT_TRUE(opener.waitForFinished(10000));
    }

    // What the program wrote on its standard output.
    QString output() const
    {
        // Reads the file from its beginning each time, so a caller can poll for a line that was
        // written earlier.
        QFile file(home.filePath(QStringLiteral("app.out")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Confirms the install window of the package the program was started with.
    void confirmInstall()
    {
        const xcb_window_t install = waitFor(QStringLiteral("Install Plugin"), 15000);
        ASSERT_NE(install, 0u) << "no install window";
        QTest::qWait(500);
        // The key press goes to whichever window has the focus, so the focus is moved first and
        // --sync waits until it has.
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(install)});
        xdo({QStringLiteral("key"), QStringLiteral("Return")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("Install Plugin")) == 0; }, 5000)) << "not confirmed";
    }

    // ---- The windows as the X server and the window manager see them.
    QString name(xcb_window_t window)
    {
        auto* reply = xcb_get_property_reply(x, xcb_get_property(x, 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 256), nullptr);
        // The property value is not null-terminated, hence the explicit length.
        QString text = reply ? QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                                 xcb_get_property_value_length(reply))
                             : QString();
        std::free(reply);
        return text;
    }
    bool viewable(xcb_window_t window)
    {
        auto* reply = xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, window), nullptr);
        // Viewable means that the window and all its ancestors are mapped. A window destroyed in
        // the meantime gives no reply and counts as not shown.
        const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return shown;
    }
    // The client windows, bottom to top: the window manager's list, else
    // the root's children.
    std::vector<xcb_window_t> stacking()
    {
        std::vector<xcb_window_t> order = windowList(root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
        if (!order.empty())
            return order;
        auto* tree = xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr);
        if (tree)
            order.assign(xcb_query_tree_children(tree), xcb_query_tree_children(tree) + xcb_query_tree_children_length(tree));
        std::free(tree);
        return order;
    }
    // The client window's rectangle on the screen.
    QRect geometry(xcb_window_t window)
    {
        // A managed window usually sits inside a frame, and its own position is relative to that
        // parent. Translating its corner (0, 0) to the root gives the screen position: a client 20
        // pixels down in a frame at (300, 200) is at (300, 220). If either reply fails the
        // rectangle is null.
        auto* g = xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr);
        auto* t = xcb_translate_coordinates_reply(x, xcb_translate_coordinates(x, window, root, 0, 0), nullptr);
        const QRect r = g && t ? QRect(t->dst_x, t->dst_y, g->width, g->height) : QRect();
        std::free(g);
        std::free(t);
        return r;
    }
    // The shown window of this name (the panel is the one of the panel's width): the
    // window manager's, else one it does not manage (a pop-up menu).
    xcb_window_t find(const QString& title, bool panelWindow = false)
    {
        std::vector<xcb_window_t> order = stacking();
        auto* tree = xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr);
        // The root's children go in front of the managed windows and the search runs from the
        // back, so managed windows are tried first, topmost first, and unmanaged ones after them.
        if (tree)
            order.insert(order.begin(), xcb_query_tree_children(tree),
                         xcb_query_tree_children(tree) + xcb_query_tree_children_length(tree));
        std::free(tree);
        // The width test works both ways: a window of the panel's width matches only when the
        // panel is asked for, so another window with the same title is not mistaken for it.
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            if (name(*it) == title && viewable(*it) && (geometry(*it).width() == TessaroDesignSizes::panelWidth) == panelWindow)
                return *it;
        return 0;
    }
    xcb_window_t panel() { return find(QStringLiteral("Halvana Tessaro"), true); }
    xcb_window_t waitFor(const QString& title, int timeoutMs = 8000)
    {
        // The result of the wait can be dropped because `id` keeps what the last search found,
        // which is 0 after a timeout.
        xcb_window_t id = 0;
        (void)QTest::qWaitFor([&] { return (id = find(title)) != 0; }, timeoutMs);
        return id;
    }
    int stackIndex(xcb_window_t window)
    {
        // 0 is the lowest window and -1 means not listed. Indexes are comparable only while the
        // stacking stays unchanged.
        const std::vector<xcb_window_t> order = stacking();
        const auto it = std::find(order.begin(), order.end(), window);
        return it == order.end() ? -1 : int(it - order.begin());
    }
    xcb_window_t transientFor(xcb_window_t window)
    {
        const std::vector<xcb_window_t> v = windowList(window, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW);
        return v.empty() ? 0 : v.front();
    }
    QImage grab(QRect area)
    {
        // Does not go through tool(), whose conversion to text would damage the PNG bytes. An area
        // of 200x80 at (100, 50) is cropped as "200x80+100+50"; a failed capture gives a null
        // image.
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                                           QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()),
                                           QStringLiteral("png:-")});
        p.waitForFinished(10000);
        return QImage::fromData(p.readAllStandardOutput(), "PNG");
    }
    QRgb pixel(QPoint at) { return grab(QRect(at, QSize(1, 1))).pixel(0, 0); }
    std::optional<QPoint> colourIn(QRect area, QColor colour, int minimum = 12)
    {
        const auto centre = centreOf(grab(area), [&](QRgb p) { return near(p, colour); }, minimum);
        // The centre is relative to the grabbed area, so its corner is added: (25, 18) in an area
        // at (800, 0) is (825, 18) on the screen, ready for clickAt.
        return centre ? std::optional<QPoint>(area.topLeft() + *centre) : std::nullopt;
    }

    // Right-click the notch, then its "Settings" line.
    xcb_window_t openSettings()
    {
        clickAt(notchTop, 3);
        const xcb_window_t menu = waitFor(QStringLiteral("Halvana Tessaro Menu"), 3000);
        if (!menu) {
            ADD_FAILURE() << "no menu on the notch: " << tool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}).toStdString();
            return 0;
        }
        const QRect r = geometry(menu);
        // The line is hit by its place in the menu, 38 percent of the way down: 76 pixels in a
        // menu 200 high. Adding or moving menu lines shifts it, and this number has to follow.
        clickAt(r.topLeft() + QPoint(40, r.height() * 38 / 100));
        return waitFor(QStringLiteral("Halvana Tessaro Settings"), 10000);
    }

    // The alert is in front of its owner: transient for it, stacked above
    // it, on the screen and centred on it, and no other window of the
    // application but the notch panel above it.
    void expectInFrontOf(xcb_window_t alert, xcb_window_t owner, const char* what)
    {
        // Adds `what` to each failure reported below, so a test that checks several alerts shows
        // which one failed.
        SCOPED_TRACE(what);
        ASSERT_NE(alert, 0u) << "no alert";
        EXPECT_EQ(transientFor(alert), owner) << "not transient for its window";
        EXPECT_GT(stackIndex(alert), stackIndex(owner)) << "stacked under its window";
        const QRect a = geometry(alert);
        const QRect o = geometry(owner);
        EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(a)) << "off the screen";
        EXPECT_NEAR(a.center().x(), o.center().x(), 16) << "not centred on its window";
        EXPECT_NEAR(a.center().y(), o.center().y(), 40) << "not centred on its window";
        const std::vector<xcb_window_t> order = stacking();
        // The list runs bottom to top, so what follows the alert lies above it. With owner, alert,
        // panel only the panel is looked at, and it is allowed; another viewable window fails only
        // if it overlaps the alert.
        for (auto it = std::find(order.begin(), order.end(), alert) + 1; it < order.end(); ++it)
            if (*it != panel() && viewable(*it))
                EXPECT_FALSE(geometry(*it).intersects(a)) << "covered by " << name(*it).toStdString();
    }
};

} // namespace OwnDesktopTest
