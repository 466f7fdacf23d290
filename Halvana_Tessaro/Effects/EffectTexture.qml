import QtQuick

// What an effect samples: `item` itself when it is a texture already (a
// ShaderEffectSource, a layer), else a copy of it. The copy does not hide the
// item; the effects' users hide their sources themselves.
ShaderEffectSource {
    id: root
    property Item item
    readonly property bool isTexture: item instanceof ShaderEffectSource
    readonly property Item texture: isTexture ? item : root
    // The texture's size in texels, for the blur's transparent border: as a
    // ShaderEffectSource sizes it, from its source rectangle or item.
    readonly property size texels: {
        const t = isTexture ? item : root
        if (t.textureSize.width > 0 && t.textureSize.height > 0)
            return t.textureSize
        const dpr = Screen.devicePixelRatio
        const area = t.sourceRect.width > 0 ? t.sourceRect
            : t.sourceItem ? Qt.rect(0, 0, t.sourceItem.width, t.sourceItem.height) : Qt.rect(0, 0, 1, 1)
        return Qt.size(Math.max(1, Math.ceil(area.width * dpr)), Math.max(1, Math.ceil(area.height * dpr)))
    }
    sourceItem: isTexture ? null : item
    visible: false
}
