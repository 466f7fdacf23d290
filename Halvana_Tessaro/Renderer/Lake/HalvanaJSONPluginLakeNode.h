#pragma once

// One component of the lake's tree, with its children: what it is, who
// takes the room that is left, its actions, and the value groups its views
// bind to. Main thread.

#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginComponentModel.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeClock.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeLayout.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeNodeFaces.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeProgressBarModel.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeScrollModel.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlListProperty>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

using HalvanaJSONPluginLakeAction = std::function<void(const HalvanaJSONPluginComponent& component, std::optional<double> value)>;

class HalvanaJSONPluginLakeNode : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the lake model")
    Q_PROPERTY(HalvanaJSONPluginLakeTypes::LakeComponentKind kind READ kind NOTIFY changed)
    Q_PROPERTY(HalvanaJSONPluginLakeTypes::LakeSlotKind slotKind READ slotKind NOTIFY changed)
    Q_PROPERTY(QString componentID READ componentID NOTIFY changed)
    Q_PROPERTY(bool fillsWidth READ fillsWidth NOTIFY changed)
    Q_PROPERTY(bool fillsHeight READ fillsHeight NOTIFY changed)
    Q_PROPERTY(bool hasContextMenu READ hasContextMenu NOTIFY changed)
    Q_PROPERTY(bool hasDrag READ hasDrag NOTIFY changed)
    Q_PROPERTY(HalvanaJSONPluginLakePadding padding READ padding NOTIFY paddingChanged)
    Q_PROPERTY(HalvanaJSONPluginLakeTextFace text READ text NOTIFY textChanged)
    Q_PROPERTY(HalvanaJSONPluginLakeLayoutFace layout READ layout NOTIFY layoutChanged)
    Q_PROPERTY(HalvanaJSONPluginLakeSlotFace slot READ slot NOTIFY slotChanged)
    Q_PROPERTY(HalvanaJSONPluginLakeImageFace image READ image NOTIFY imageChanged)
    Q_PROPERTY(HalvanaJSONPluginLakeRingFace ring READ ring NOTIFY ringChanged)
    Q_PROPERTY(HalvanaJSONPluginLakeCapsuleFace capsule READ capsule NOTIFY capsuleChanged)
    // Stacks and scroll areas.
    Q_PROPERTY(QQmlListProperty<HalvanaJSONPluginLakeNode> children READ children NOTIFY childrenChanged)
    Q_PROPERTY(int childCount READ childCount NOTIFY childrenChanged)
    // Every node has one; only a scroll node's has an axis.
    Q_PROPERTY(HalvanaJSONPluginLakeScrollModel* scrollArea READ scrollArea CONSTANT)
    // Status faces, progress rings and plain buttons draw through the leaf,
    // made when a view first asks for it.
    Q_PROPERTY(HalvanaJSONPluginComponentModel* leaf READ leaf CONSTANT)
    Q_PROPERTY(HalvanaJSONPluginLakeProgressBarModel* progressBar READ progressBar CONSTANT)

public:
    // Where a node sits: its plug-in, whether in the bottom section, its
    // parent's stack type, its slot side (header slots get theirs).
    struct Context {
        HalvanaJSONPluginInstalledPluginInfo plugin;
        HalvanaJSONPluginLakeAction action;
        bool isInBottom = false;
        std::optional<HalvanaJSONPluginComponentType> parent;
        bool siblingFillsHeight = false;
        std::optional<double> slotSide;
        // Home folder for drag checks; empty: the user's.
        std::filesystem::path home;
        // Where images come from (the lake view's engine's services).
        HalvanaJSONPluginRendererServices* services = nullptr;
        // What measures digit cells (none: the current measurer).
        const Platform::TextMeasurer* measurer = nullptr;
        bool sameAs(const Context& other) const;
    };

    explicit HalvanaJSONPluginLakeNode(HalvanaJSONPluginLakeClock& clock, QObject* parent = nullptr);
    ~HalvanaJSONPluginLakeNode() override;
    // Takes the component's own fields; its children go to the child nodes,
    // and a node whose own fields and place stay tells its views nothing.
    void update(HalvanaJSONPluginComponent component, const Context& context);

    // A tap on the node (buttons, slot buttons): the lake action without a number.
    Q_INVOKABLE void activate();
    // A secondary click at a global position.
    Q_INVOKABLE void showContextMenu(QPointF globalPosition);
    // What a drag that starts now carries (empty: nothing to offer).
    Q_INVOKABLE QVariantMap dragMimeData() const;
    LakeDragPayload dragPayload() const;

    LakeComponentKind kind() const { return m_kind; }
    LakeSlotKind slotKind() const { return lakeSlotKind(m_component); }
    QString componentID() const;
    bool fillsWidth() const { return m_fillsWidth; }
    bool fillsHeight() const { return m_fillsHeight; }
    bool hasContextMenu() const { return m_component.contextMenu.has_value(); }
    bool hasDrag() const { return m_component.drag.has_value(); }
    HalvanaJSONPluginLakePadding padding() const { return m_padding; }
    HalvanaJSONPluginLakeTextFace text() const { return m_text; }
    HalvanaJSONPluginLakeLayoutFace layout() const { return m_layout; }
    HalvanaJSONPluginLakeSlotFace slot() const { return m_slot; }
    HalvanaJSONPluginLakeImageFace image() const { return m_image; }
    HalvanaJSONPluginLakeRingFace ring() const { return m_ring; }
    HalvanaJSONPluginLakeCapsuleFace capsule() const { return m_capsule; }
    QQmlListProperty<HalvanaJSONPluginLakeNode> children();
    int childCount() const { return int(m_children.size()); }
    HalvanaJSONPluginLakeScrollModel* scrollArea() const { return m_scroll; }
    HalvanaJSONPluginComponentModel* leaf();
    HalvanaJSONPluginLakeProgressBarModel* progressBar() const { return m_progress; }
    // The character a digit cell showed before the last change of a numeric
    // text, once (empty when it did not change or was taken already).
    Q_INVOKABLE QString takeRoll(int index);
    // Out of its lake, shown only by views on their way out: it and its
    // children tick no more and let go of what the lake lent them (the lake
    // may go before they do).
    void retire();

signals:
    void changed();
    void paddingChanged();
    void textChanged();
    void layoutChanged();
    void slotChanged();
    void imageChanged();
    void ringChanged();
    void capsuleChanged();
    void childrenChanged();

private:
    bool syncChildren(std::vector<HalvanaJSONPluginComponent> children, const Context& context);
    void updateFills(const Context& context);
    void updateFaces();
    void watchAssets();
    void refreshText();
    void resolveImage();
    void setTicking(bool ticking);
    void updateLeaf();

    // Without its children.
    HalvanaJSONPluginComponent m_component;
    Context m_context;
    LakeComponentKind m_kind = LakeComponentKind::nothing;
    bool m_hasComponent = false;
    bool m_fillsWidth = false;
    bool m_fillsHeight = false;
    HalvanaJSONPluginLakePadding m_padding;
    HalvanaJSONPluginLakeTextFace m_text;
    QStringList m_pendingRolls;
    HalvanaJSONPluginLakeLayoutFace m_layout;
    HalvanaJSONPluginLakeSlotFace m_slot;
    HalvanaJSONPluginLakeImageFace m_image;
    HalvanaJSONPluginLakeRingFace m_ring;
    HalvanaJSONPluginLakeCapsuleFace m_capsule;
    std::optional<QString> m_imageUrl;
    std::vector<HalvanaJSONPluginLakeNode*> m_children;
    HalvanaJSONPluginLakeScrollModel* m_scroll;
    // Most nodes are never drawn through one (and a long list's rows are
    // made as they near the view): made on the first read, then kept in step.
    HalvanaJSONPluginComponentModel* m_leaf = nullptr;
    HalvanaJSONPluginLakeProgressBarModel* m_progress;
    QMetaObject::Connection m_assetConnection;
    QPointer<HalvanaJSONPluginLakeClock> m_clock;
    bool m_ticking = false;
};

// Keeps a list of nodes in step with a list of components, reusing nodes by
// position so scroll offsets and committed drags survive a patch.
class HalvanaJSONPluginLakeNodeList {
public:
    // True when the list of node objects changed (not just their contents).
    static bool sync(QObject* owner, HalvanaJSONPluginLakeClock& clock, std::vector<HalvanaJSONPluginLakeNode*>& nodes,
                     std::vector<HalvanaJSONPluginComponent> components, const HalvanaJSONPluginLakeNode::Context& context);
    // A node that leaves: deleted once the views that show it are gone (they
    // go when the list or the lake view does).
    static void release(HalvanaJSONPluginLakeNode* node);
    // The list of a model's nodes, for QML.
    static QQmlListProperty<HalvanaJSONPluginLakeNode> qmlList(QObject* owner, std::vector<HalvanaJSONPluginLakeNode*>* nodes);
};
