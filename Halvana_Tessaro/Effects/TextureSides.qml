pragma Singleton
import QtQml

// The sides, in texels, of a texture an effect draws from while its size
// follows a moving item. Software GL builds its drawing code anew for a
// texture with a power-of-two side (one side, or both) than for one with
// none, and a growing notch passes through such sides in the middle of a
// motion: a frame stalled by the build. One texel more keeps every side
// off a power of two, so one build serves every size.
QtObject {
    function side(length: real): int {
        const n = Math.max(1, Math.ceil(length))
        return (n & (n - 1)) === 0 ? Math.max(3, n + 1) : n
    }
}
