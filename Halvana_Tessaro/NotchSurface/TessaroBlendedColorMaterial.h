#pragma once

#include <QSGMaterial>

class QSGGeometryNode;

// Vertex colours (premultiplied) blended in one of the ways the notch draws
// itself without an offscreen mask: over what is there, under it
// (destination over: what is drawn first stays in front), or erasing it by
// the colour's alpha (what is there is multiplied by 1 - alpha; the colour
// itself is not drawn, nor faded by the item's opacity), or replacing it: an
// opaque colour drawn over is the colour itself, and software GL draws it
// without reading what was there (over it, when its item is faded).
class TessaroBlendedColorMaterial : public QSGMaterial {
public:
    enum class Blend { over, under, erase, replace };

    // `ownMatrix`: never merged with other nodes, its vertices moved by the
    // same matrix as another such mesh's, to the bit: two meshes that share
    // an edge then meet on it, with no pixel of it in both or in neither.
    explicit TessaroBlendedColorMaterial(Blend blend, bool ownMatrix = false);

    Blend blend() const { return m_blend; }

    // A node of no triangles yet (vertex colours, 16-bit indices) that owns
    // its geometry and this material.
    static QSGGeometryNode* newNode(Blend blend, bool ownMatrix = false);

    QSGMaterialType* type() const override;
    QSGMaterialShader* createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial* other) const override;

private:
    Blend m_blend;
};
