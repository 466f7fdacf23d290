#pragma once

class QQmlEngine;
class TessaroMusicModel;

// The drawing program's side: draws what a newcomer's first sneak peeks draw,
// once, in a window of Qt's offscreen platform (never shown; it draws with
// GLX on the display) in the panel's GL configuration, so that software GL
// builds those programs and the shader caches on disk keep them.
namespace TessaroShaderCacheDrawing {

enum class Outcome : int {
    drawn = 0,
    // Not OpenGL (the software back end, another API): nothing to cache.
    notOpenGL = 2,
    // Frames stopped coming.
    noFrames = 3,
    sceneFailed = 4,
};

// The panel's GL configuration as the program's arguments name it ("--gl 4.5
// --profile compatibility --alpha 8 --depth 0 --stencil 0 --samples 0"):
// software GL builds other code for other buffers, and Qt picks the shaders'
// language by the context's version.
void prepareFormat(int argc, char** argv);

// On the main thread of a Qt GUI application on the offscreen platform;
// `music` is the engine's music model, which the drawing plays and pauses.
Outcome drawFirstUseViews(QQmlEngine& engine, TessaroMusicModel& music);

} // namespace TessaroShaderCacheDrawing
