#pragma once

#include <QByteArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>

#include <memory>
#include <vector>

class QQmlEngine;

namespace HalvanaTest {

// The one engine of this test binary; its import path has the build's QML modules.
QQmlEngine& engine();

// A window showing one QML document, rendered with OpenGL.
struct TestWindow {
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> root;

    // The item with this objectName (the root included), searched recursively, or null.
    QQuickItem* find(const char* objectName) const;
    // Renders the next frame and waits for it.
    void renderFrame();
    QImage grab();
    // Renders a frame and gives the size of every texture an item of the
    // scene provides in it (layers, ShaderEffectSources), read where it is drawn.
    std::vector<QSize> drawnTextureSizes();
};

// Creates `qml` (a document text) in a window of `size`, shows it and renders
// a frame. Fails the current test (and returns null) when the component has
// errors or the renderer is not OpenGL. `initialProperties` are set before
// the component completes.
std::unique_ptr<TestWindow> show(const QByteArray& qml, QSize size, const QVariantMap& initialProperties = {});

// The item named `name` at or below `item` in the item tree, or null. Unlike
// TestWindow::find it sees a Repeater's delegates, which are visual children only.
QQuickItem* findItem(QQuickItem* item, const QString& name);

// The item's rectangle in scene coordinates.
QRectF sceneRect(const QQuickItem& item);

} // namespace HalvanaTest
