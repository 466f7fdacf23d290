/*
 * Loads a QML text into an off-tree item, puts it in a real window and answers questions about
 * what was drawn. The shared engine builds the component, show() checks each stage and hands back
 * a window that has already drawn a frame, and the other functions then search that scene or
 * measure it. Waiting is done by running the event loop, so these calls belong on the GUI thread,
 * and timers and bindings may run meanwhile.
 */
#include "QmlTestSupport.h"

#include <QMutex>
#include <QQmlComponent>
#include <QSGTextureProvider>
#include <QQmlEngine>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace HalvanaTest {

QQmlEngine& engine()
{
    // Built on the first call and never deleted. Qt needs the application object to exist by then,
    // and a later change to QML_IMPORT_PATH has no effect.
    static QQmlEngine* instance = [] {
        auto* e = new QQmlEngine;
        const QByteArray dir = qgetenv("QML_IMPORT_PATH");
        if (!dir.isEmpty())
            e->addImportPath(QString::fromLocal8Bit(dir));
        return e;
    }();
    return *instance;
}

void TestWindow::renderFrame()
{
    // The spy is connected before the update is requested, so the swap cannot slip by unseen. The
    // wait ends after 2 s at most, with or without a frame.
    QSignalSpy swapped(window.get(), &QQuickWindow::frameSwapped);
    window->update();
    swapped.wait(2000);
}

QImage TestWindow::grab() { return window->grabWindow(); }

std::vector<QSize> TestWindow::drawnTextureSizes()
{
    std::vector<QQuickItem*> providers;
    std::vector<QQuickItem*> pending{window->contentItem()};
    while (!pending.empty()) {
        QQuickItem* item = pending.back();
        pending.pop_back();
        // A ShaderEffectSource without an item provides nothing of its own.
        const bool empty = item->inherits("QQuickShaderEffectSource") && !item->property("sourceItem").value<QQuickItem*>();
        if (item->isTextureProvider() && !empty)
            providers.push_back(item);
        for (QQuickItem* child : item->childItems())
            pending.push_back(child);
    }
    // A provider's texture lives on the render thread.
    std::vector<QSize> sizes;
    QMutex mutex;
    // The direct connection runs the lambda on the thread that emits the signal, the render thread
    // where there is one. Each frame starts the list afresh, so two frames over three textures
    // still give three sizes.
    const auto read = QObject::connect(
        window.get(), &QQuickWindow::afterRendering, window.get(),
        [&] {
            const QMutexLocker lock(&mutex);
            sizes.clear();
            for (QQuickItem* item : providers)
                if (QSGTextureProvider* provider = item->textureProvider(); provider && provider->texture())
                    sizes.push_back(provider->texture()->textureSize());
        },
        Qt::DirectConnection);
    renderFrame();
    // The lambda refers to locals of this function, so it must be disconnected before they go.
    QObject::disconnect(read);
    const QMutexLocker lock(&mutex);
    return sizes;
}

QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

QQuickItem* TestWindow::find(const char* objectName) const
{
    if (!root)
        return nullptr;
    if (root->objectName() == QLatin1String(objectName))
        return root.get();
    // findChild follows QObject parentage and leaves out the root itself, hence the check above.
    return root->findChild<QQuickItem*>(QString::fromLatin1(objectName));
}

std::unique_ptr<TestWindow> show(const QByteArray& qml, QSize size, const QVariantMap& initialProperties)
{
    QQmlComponent component(&engine());
    component.setData(qml, QUrl(QStringLiteral("memory:/test.qml")));
    // A document with a non-file URL loads its first imports asynchronously.
    if (!QTest::qWaitFor([&] { return !component.isLoading(); }, 5000)) {
        ADD_FAILURE() << "the test document is still loading after 5 s";
        return nullptr;
    }
    if (component.isError()) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    QObject* object = component.createWithInitialProperties(initialProperties);
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        ADD_FAILURE() << "root object is not an Item: " << component.errorString().toStdString();
        delete object;
        return nullptr;
    }
    auto result = std::make_unique<TestWindow>();
    result->window = std::make_unique<QQuickWindow>();
    result->window->setColor(Qt::transparent);
    result->window->resize(size);
    // The window's root pointer owns the item; setParentItem only places it in the scene. Being
    // declared after the window, root is destroyed first.
    result->root.reset(item);
    item->setParentItem(result->window->contentItem());
    result->window->show();
    if (!QTest::qWaitForWindowExposed(result->window.get())) {
        ADD_FAILURE() << "window was never exposed";
        return nullptr;
    }
    result->renderFrame();
    // The offscreen platform silently falls back to the software renderer,
    // which draws no blur or mask: insist on OpenGL.
    auto* renderer = result->window->rendererInterface();
    if (!renderer || renderer->graphicsApi() != QSGRendererInterface::OpenGL) {
        ADD_FAILURE() << "the view is not rendered with OpenGL; run the tests under scripts/test (Xvfb)";
        return nullptr;
    }
    return result;
}

// For a turned item this is the bounding box: 10 × 20 rotated by 90° gives 20 × 10.
QRectF sceneRect(const QQuickItem& item) { return item.mapRectToScene(QRectF(0, 0, item.width(), item.height())); }

} // namespace HalvanaTest
