/*
 * Prints how QML resolves enum values of the notch and music modules, both directly on the types
 * object and through the enum's name. Nothing is asserted, so the answers have to be read from
 * standard output.
 */
#include "tests/support/QmlTestSupport.h"
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QTest>
#include <gtest/gtest.h>
Q_IMPORT_QML_PLUGIN(Tessaro_NotchPlugin)
Q_IMPORT_QML_PLUGIN(Tessaro_MusicPlugin)
static void probe(const char* qml) {
    QQmlComponent c(&HalvanaTest::engine());
    c.setData(qml, QUrl("memory:/p.qml"));
    (void)QTest::qWaitFor([&] { return !c.isLoading(); }, 5000);
    // A snippet that does not compile prints its error and returns, and the remaining probes still
    // run.
    if (c.isError()) { printf("ERR %s\n", qPrintable(c.errorString())); return; }
    QObject* o = c.create();
    printf("%s\n", qPrintable(o->property("dbg").toString()));
    // The component's create call leaves ownership with the caller.
    delete o;
}
TEST(P, P) {
    probe("import QtQml\nimport Tessaro.Notch\nQtObject { property string dbg: typeof TessaroNotchTypes + ' ' + TessaroNotchTypes.sneakPeek + ' ' + TessaroNotchTypes.TessaroNotchContentState.sneakPeek }");
    probe("import QtQml\nimport Tessaro.Notch\nimport Tessaro.Music\nQtObject { property string dbg: typeof TessaroNotchTypes + ' ' + TessaroNotchTypes.sneakPeek + ' ' + TessaroMusicTypes.spotify }");
    probe("import QtQml\nimport Tessaro.Music\nQtObject { property string dbg: typeof TessaroMusicTypes + ' ' + TessaroMusicTypes.spotify + ' ' + TessaroMusicTypes.TessaroMusicSource.spotify}");
}
