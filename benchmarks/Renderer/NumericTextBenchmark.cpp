// Main-thread cost of one update of the compact slot's numeric text in a shown
// window, by the length of the text: every character changing (the worst
// case) and only the last one (a ticking counter). A roll should cost in
// proportion to the cells it touches.
#include "Platform/Text/QtTextMeasurer.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(HalvanaPlatformPlugin)

namespace {

QQmlEngine* sharedEngine = nullptr;

// Two texts of `length` characters that differ in every character.
QString digits(int length, int phase)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text.append(QChar(u'0' + (i + phase) % 10));
    return text;
}

struct Stage {
    std::unique_ptr<QObject> root;
    QQuickItem* text = nullptr;
};

Stage load(const QByteArray& qml)
{
    QQmlComponent component(sharedEngine);
    component.setData(qml, QUrl(QStringLiteral("memory:/bench.qml")));
    while (component.isLoading())
        QCoreApplication::processEvents();
    Stage stage;
    stage.root.reset(component.create());
    if (!stage.root) {
        qFatal("bench.qml: %s", qPrintable(component.errorString()));
    }
    stage.text = stage.root->findChild<QQuickItem*>(QStringLiteral("text"));
    QCoreApplication::processEvents();
    return stage;
}

void BM_CompactSlotNumericText(benchmark::State& state)
{
    const int length = int(state.range(0));
    auto stage = load(R"(
        import QtQuick
        import HalvanaKit.SlotViews
        Window {
            width: 4000; height: 40; visible: true
            LiveActivityCompactTextAccessory {
                objectName: "text"; width: 3990; height: 30; fontSize: 12; numericTransition: true
            }
        })");
    int phase = 0;
    stage.text->setProperty("text", digits(length, phase));
    QCoreApplication::processEvents();
    for (auto _ : state) {
        stage.text->setProperty("text", digits(length, ++phase));
        QCoreApplication::processEvents();
    }
    state.counters["characters"] = length;
}
BENCHMARK(BM_CompactSlotNumericText)->Arg(10)->Arg(60)->Arg(120)->Arg(240)->Unit(benchmark::kMicrosecond);

// A ticking counter: only the last character changes, however long the text.
void BM_CompactSlotNumericTextLastDigit(benchmark::State& state)
{
    const int length = int(state.range(0));
    auto stage = load(R"(
        import QtQuick
        import HalvanaKit.SlotViews
        Window {
            width: 4000; height: 40; visible: true
            LiveActivityCompactTextAccessory {
                objectName: "text"; width: 3990; height: 30; fontSize: 12; numericTransition: true
            }
        })");
    const QString head = digits(length - 1, 0);
    int phase = 0;
    stage.text->setProperty("text", head + QChar(u'0'));
    QCoreApplication::processEvents();
    for (auto _ : state) {
        stage.text->setProperty("text", head + QChar(u'0' + (++phase % 10)));
        QCoreApplication::processEvents();
    }
    state.counters["characters"] = length;
}
BENCHMARK(BM_CompactSlotNumericTextLastDigit)->Arg(10)->Arg(60)->Arg(120)->Arg(240)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Platform::installQtTextMeasurer();
    QQmlEngine engine;
    // QML_IMPORT_PATH, when set, names another build's modules to compare with.
    if (qEnvironmentVariableIsEmpty("QML_IMPORT_PATH"))
        engine.addImportPath(QStringLiteral(HALVANA_QML_BUILD_DIR));
    sharedEngine = &engine;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
