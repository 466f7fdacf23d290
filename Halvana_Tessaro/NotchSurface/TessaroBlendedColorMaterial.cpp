/*
 * Draws triangles coloured per vertex, with a choice of how they combine with what is already in
 * the target. newNode builds a scene graph node whose material carries the blend. The material
 * gives each blend its own type and shader, and the shader turns the blend into pipeline factors
 * and passes matrix and opacity on as uniforms.
 */
#include "Halvana_Tessaro/NotchSurface/TessaroBlendedColorMaterial.h"

#include <QSGGeometryNode>
#include <QSGMaterialShader>

#include <cstring>

namespace {

using Blend = TessaroBlendedColorMaterial::Blend;

class BlendedColorShader : public QSGMaterialShader {
public:
    explicit BlendedColorShader(Blend blend) : m_blend(blend)
    {
        setShaderFileName(VertexStage, QStringLiteral(":/qt/qml/Tessaro/NotchSurface/shaders/blendedcolor.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/qt/qml/Tessaro/NotchSurface/shaders/blendedcolor.frag.qsb"));
        // Without this flag the renderer never calls updateGraphicsPipelineState, and the blend
        // factors below have no effect.
        setFlag(UpdatesGraphicsPipelineState);
    }

    bool updateUniformData(RenderState& state, QSGMaterial*, QSGMaterial*) override
    {
        QByteArray* data = state.uniformData();
        // The uniform block is 68 bytes: a 4 x 4 float matrix (64), then the opacity at offset 64.
        // The shaders' block must keep this layout.
        std::memcpy(data->data(), state.combinedMatrix().constData(), 64);
        // An erasure takes away what lies under it in full, however faded its item.
        const float opacity = m_blend == Blend::erase ? 1.0f : float(state.opacity());
        std::memcpy(data->data() + 64, &opacity, 4);
        return true;
    }

    bool updateGraphicsPipelineState(RenderState& state, GraphicsPipelineState* ps, QSGMaterial*, QSGMaterial*) override
    {
        // At full opacity a replacing fill overwrites the target, its alpha included; when faded
        // it needs blending to let the old content through.
        ps->blendEnable = m_blend != Blend::replace || state.opacity() < 1;
        switch (m_blend) {
        case Blend::replace:
        case Blend::over:
            // A source factor of One expects colours already multiplied by their alpha.
            ps->srcColor = GraphicsPipelineState::One;
            ps->dstColor = GraphicsPipelineState::OneMinusSrcAlpha;
            break;
        case Blend::under:
            // Fills only what the target leaves open: over a target alpha of 0.75, a quarter of
            // the source is added.
            ps->srcColor = GraphicsPipelineState::OneMinusDstAlpha;
            ps->dstColor = GraphicsPipelineState::One;
            break;
        case Blend::erase:
            // Adds no colour, only scales the target down: a source alpha of 0.25 leaves 75
            // percent of it.
            ps->srcColor = GraphicsPipelineState::Zero;
            ps->dstColor = GraphicsPipelineState::OneMinusSrcAlpha;
            break;
        }
        return true;
    }

private:
    Blend m_blend;
};

} // namespace

TessaroBlendedColorMaterial::TessaroBlendedColorMaterial(Blend blend, bool ownMatrix) : m_blend(blend)
{
    // Always a blending material: the renderer's opaque pass would ignore the
    // factors, and a replacing fill is drawn in its place among the others.
    setFlag(Blending);
    // With a matrix of its own, the renderer must not transform the vertices beforehand to merge
    // nodes into a batch.
    setFlag(RequiresFullMatrix, ownMatrix);
}

QSGMaterialType* TessaroBlendedColorMaterial::type() const
{
    // The renderer reuses a shader for all materials of one type, and the shader keeps its blend,
    // so each blend needs its own entry. A fifth blend needs a larger array.
    static QSGMaterialType types[4];
    return &types[int(m_blend)];
}

QSGMaterialShader* TessaroBlendedColorMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new BlendedColorShader(m_blend);
}

int TessaroBlendedColorMaterial::compare(const QSGMaterial* other) const
{
    // The renderer compares only materials of equal type, which makes the cast valid and the
    // result 0, so such nodes may share a batch. Colours sit in the vertices and need no
    // comparing.
    return int(m_blend) - int(static_cast<const TessaroBlendedColorMaterial*>(other)->m_blend);
}

QSGGeometryNode* TessaroBlendedColorMaterial::newNode(Blend blend, bool ownMatrix)
{
    auto* node = new QSGGeometryNode;
    // Starts with no vertices or indices; the caller allocates and fills them. Indices are 16 bit,
    // so they reach at most 65536 vertices.
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0, QSGGeometry::UnsignedShortType);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    node->setGeometry(geometry);
    node->setMaterial(new TessaroBlendedColorMaterial(blend, ownMatrix));
    // Deleting the node frees its geometry and material too.
    node->setFlags(QSGNode::OwnsGeometry | QSGNode::OwnsMaterial);
    return node;
}
