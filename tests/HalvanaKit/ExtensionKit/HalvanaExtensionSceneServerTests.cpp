// The extension's scene server over a real channel, in this process: keys
// reach the settings scene's items only while its window has the focus the
// application gives it, as they would in a window of its own.
#include "HalvanaKit/Extensions/HalvanaExtensionHostProtocol.h"
#include "HalvanaKit/ExtensionKit/Scenes/HalvanaExtensionSceneServer.h"
#include "Platform/SceneChannel/SceneChannel.h"

#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace P = HalvanaExtensionHostProtocol;

namespace {

TEST(HalvanaExtensionSceneServer, KeysReachTheSceneWhileItsWindowHasTheFocus)
{
    // Has to come before the first window is made. Software rendering needs no graphics hardware.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QTemporaryDir folder;
    const QString declaration = folder.filePath(QStringLiteral("Extension.qml"));
    {
        // The inner scope closes the file, so the whole text is on disk before the server reads
        // it.
        QFile file(declaration);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"(
            import QtQuick
            import HalvanaKit.Extensions
            HalvanaExtension {
                HalvanaSettings {
                    Component {
                        Item {
                            focus: true
                            Keys.onPressed: (event) => probe.typed += event.text
                        }
                    }
                }
            })");
    }
    QQmlEngine engine;
    QQmlPropertyMap probe;
    // The key exists as an empty string before QML runs, because the handler appends to it with
    // +=.
    probe.insert(QStringLiteral("typed"), QString());
    engine.rootContext()->setContextProperty(QStringLiteral("probe"), &probe);
    auto pair = Platform::SceneChannel::makeSocketPair();
    ASSERT_TRUE(pair);
    // The server gets one end of the pair and the test plays the application on the other, both on
    // this thread's event loop.
    HalvanaExtensionSceneServer server(pair->second.release(), engine, QUrl::fromLocalFile(declaration));
    ASSERT_TRUE(server.start());
    Platform::SceneChannel::SocketEndpoint application(std::move(pair->first));
    std::vector<P::Message> received;
    // Packets that do not decode are dropped, so a missing answer shows up as the timeout below.
    application.onPacket = [&](Platform::SceneChannel::Packet packet) {
        if (auto m = P::decode(packet.bytes))
            received.push_back(*m);
    };
    auto send = [&](P::Message m) { ASSERT_TRUE(application.send(P::encode(m))); };
    P::Message open;
    open.type = P::Type::open;
    open.scene = 1;
    open.sceneID = "halvana.settings";
    open.width = 100;
    open.height = 50;
    send(open);
    // The keys wait until the scene has reported itself activated, so that a lost key can only be
    // due to the focus.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::any_of(received.begin(), received.end(), [](const P::Message& m) { return m.type == P::Type::activated; }); },
        3000));

    // Takes one lower-case letter: 'b' is 1 past 'a', which gives Qt::Key_B. The release follows
    // the press, but only the press adds text.
    auto type = [&](const char* text) {
        for (const bool pressed : {true, false}) {
            P::Message key;
            key.type = P::Type::key;
            key.scene = 1;
            key.pressed = pressed;
            key.keyCode = Qt::Key_A + (text[0] - 'a');
            key.text = text;
            send(key);
        }
        // Lets the server handle the packets before the next step changes the focus.
        QTest::qWait(50);
    };
    auto focus = [&](bool focused) {
        P::Message m;
        m.type = P::Type::focus;
        m.scene = 1;
        m.focused = focused;
        send(m);
        QTest::qWait(50);
    };
    type("a"); // before the window has the focus
    focus(true);
    type("b");
    focus(false);
    type("c");
    focus(true);
    type("d");
    // "a" and "c" are dropped, not held back: a queue would have given "abcd". The "d" shows that
    // the item takes keys again after the focus returns.
    EXPECT_EQ(probe.value(QStringLiteral("typed")).toString(), QStringLiteral("bd"));
}

} // namespace
