#pragma once

#include <QSGMaterial>

class QSGGeometryNode;

// Vertex colours (premultiplied) blended in one of the ways the notch draws
// itself without an offscreen mask: over what is there, under it
// (destination over: what is drawn first stays in front), or erasing it by
// the colour's alpha (what is there is multiplied by 1 - alpha; the colour
// itself is not drawn, nor faded by the item's opacity).
class TessaroBlendedColorMaterial : public QSGMaterial {
public:
    enum class Blend { over, under, erase };

    explicit TessaroBlendedColorMaterial(Blend blend);

    Blend blend() const { return m_blend; }

    // A node of no triangles yet (vertex colours, 16-bit indices) that owns
    // its geometry and this material.
    static QSGGeometryNode* newNode(Blend blend);

    QSGMaterialType* type() const override;
    QSGMaterialShader* createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial* other) const override;

private:
    Blend m_blend;
};
