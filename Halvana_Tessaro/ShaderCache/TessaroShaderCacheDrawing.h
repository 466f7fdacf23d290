#pragma once

class QQmlEngine;

// The child's side: draws what a newcomer's first sneak peeks draw, once,
// into a texture of its own (no window, nothing on screen), with the panel's
// surface format, so that software GL builds those programs and the shader
// caches on disk keep them for the program.
namespace TessaroShaderCacheDrawing {

enum class Outcome : int {
    drawn = 0,
    // Not OpenGL (the software back end, another API): nothing to cache.
    notOpenGL = 2,
    noContext = 3,
    sceneFailed = 4,
};

// The panel's window asks for this format; the programs' variants depend on it.
void preparePanelFormat();

// Runs on the main thread with a Qt GUI application; returns when drawn.
Outcome drawFirstUseViews(QQmlEngine& engine);

} // namespace TessaroShaderCacheDrawing
