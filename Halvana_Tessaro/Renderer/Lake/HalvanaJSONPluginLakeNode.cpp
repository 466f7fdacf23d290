/*
 * Keeps a tree of nodes in step with a plug-in's component tree and turns each component into the
 * value groups its view binds to. An update enters at a node, goes down to its children, and then
 * works out from them which nodes take the room that is left. Between updates, clock ticks refresh
 * timer texts and asset changes refresh images. Button presses, progress commits and menu choices
 * leave through the action in the node's context. Nodes that drop out of the tree are retired
 * first and deleted later, once their views can have let go.
 */
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeNode.h"

#include <utility>

#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeImages.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeMenu.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Sandbox/BubblewrapProfile.h"

#include <QDir>
#include <QTimer>
#include <QUrl>

using Type = HalvanaJSONPluginComponentType;

namespace {

// Stores a group and tells its views, when it moved.
template <typename Face, typename Signal>
void assign(HalvanaJSONPluginLakeNode* node, Face& stored, Face face, Signal changed)
{
    // An equal value emits nothing, so bindings are not evaluated again on updates or ticks that
    // change nothing visible.
    if (face == stored)
        return;
    stored = std::move(face);
    emit(node->*changed)();
}

bool isStack(LakeComponentKind kind)
{
    return kind == LakeComponentKind::vstack || kind == LakeComponentKind::hstack || kind == LakeComponentKind::zstack
        || kind == LakeComponentKind::scroll;
}

} // namespace

// Leaves out the action: a context that differs only there counts as the same place, and the node
// keeps the action it already has.
bool HalvanaJSONPluginLakeNode::Context::sameAs(const Context& other) const
{
    return isInBottom == other.isInBottom && parent == other.parent && siblingFillsHeight == other.siblingFillsHeight
        && slotSide == other.slotSide && plugin == other.plugin && home == other.home && services == other.services
        && measurer == other.measurer;
}

HalvanaJSONPluginLakeNode::HalvanaJSONPluginLakeNode(HalvanaJSONPluginLakeClock& clock, QObject* parent)
    : QObject(parent), m_scroll(new HalvanaJSONPluginLakeScrollModel(LakeScrollAxis::none, this)),
      m_progress(new HalvanaJSONPluginLakeProgressBarModel(clock, this)), m_clock(&clock)
{
    // Component and action are read when the drag commits, so the value goes out with the
    // component the node holds then.
    m_progress->setOnCommit([this](double v) {
        if (m_context.action)
            m_context.action(m_component, v);
    });
}

// Gives back the clock if the node still holds it.
HalvanaJSONPluginLakeNode::~HalvanaJSONPluginLakeNode() { setTicking(false); }

// A call that repeats the current state does nothing, so retain() and release() stay paired, at
// most one hold for each node.
void HalvanaJSONPluginLakeNode::setTicking(bool ticking)
{
    if (ticking == m_ticking)
        return;
    m_ticking = ticking;
    if (!m_clock) // the services went first
        return;
    if (ticking) {
        m_clock->retain();
        connect(m_clock, &HalvanaJSONPluginLakeClock::tick, this, &HalvanaJSONPluginLakeNode::refreshText);
    } else {
        m_clock->release();
        // Cuts what runs from the clock to this node only; other receivers, such as child nodes,
        // keep their connections.
        disconnect(m_clock, nullptr, this, nullptr);
    }
}

void HalvanaJSONPluginLakeNode::update(HalvanaJSONPluginComponent component, const Context& context)
{
    // Takes the children out before the comparison below, so a change deep in the tree leaves this
    // node "same" and only the nodes it touches redo their groups. Absent and empty children come
    // to the same thing.
    std::vector<HalvanaJSONPluginComponent> children = std::exchange(component.children, std::nullopt).value_or(
        std::vector<HalvanaJSONPluginComponent>{});
    const bool samePlace = m_hasComponent && context.sameAs(m_context);
    const bool same = samePlace && component == m_component;
    // The same place keeps its context (its action reaches the same lake).
    if (!samePlace)
        m_context = context;
    if (!same) {
        m_hasComponent = true;
        m_component = std::move(component);
        // Must be set before the children are synced, since syncChildren() reads the kind and the
        // stored component.
        m_kind = lakeComponentKind(m_component);
    }
    // A patch below this node is its children's business.
    const bool childrenChanged = syncChildren(std::move(children), context);
    // Kept to notice a change that comes from below: a new spacer in a nested hstack can make this
    // node fill the width though its own component is equal.
    const bool filledWidth = m_fillsWidth;
    const bool filledHeight = m_fillsHeight;
    // Comes after the children's update, because it reads their fresh fill flags.
    updateFills(context);
    if (same) {
        if (filledWidth != m_fillsWidth || filledHeight != m_fillsHeight)
            emit changed();
        if (childrenChanged)
            emit this->childrenChanged();
        return;
    }

    // A scroll area of the right axis; other nodes' area has none.
    const LakeScrollAxis axis = m_component.axis == HalvanaJSONPluginScrollAxis::horizontal ? LakeScrollAxis::horizontal
                                                                                            : LakeScrollAxis::vertical;
    // An absent axis counts as vertical.
    m_scroll->reset(m_kind == LakeComponentKind::scroll ? axis : LakeScrollAxis::none);
    if (m_kind == LakeComponentKind::scroll)
        m_scroll->setSoftFade(m_component.softFade);

    updateLeaf();

    if (m_kind == LakeComponentKind::progressBar)
        m_progress->setComponent(m_component);

    // A node that stops being a timer gives up its hold on the clock here.
    setTicking(m_kind == LakeComponentKind::timer);
    updateFaces();
    watchAssets();
    // Goes out once the groups and fill flags hold their new values, so a handler never reads a
    // half-updated node.
    emit changed();
    if (childrenChanged)
        emit this->childrenChanged();
}

// Made on first request, so nodes whose view needs no leaf never pay for one. It is filled at
// once, because earlier updates skipped it.
HalvanaJSONPluginComponentModel* HalvanaJSONPluginLakeNode::leaf()
{
    if (!m_leaf) {
        m_leaf = new HalvanaJSONPluginComponentModel(nullptr, this);
        updateLeaf();
    }
    return m_leaf;
}

// What the leaf views draw, from the node's component and place.
void HalvanaJSONPluginLakeNode::updateLeaf()
{
    if (!m_leaf)
        return;
    m_leaf->setServices(m_context.services);
    HalvanaJSONPluginComponentModel::Placement placement;
    // The same side serves as size, width and height, so a leaf button is square.
    placement.size = HalvanaJSONPluginLakeFaces::slotSide(m_component, m_context.slotSide);
    placement.buttonWidth = placement.size;
    placement.buttonHeight = placement.size;
    m_leaf->update(std::nullopt, m_component, placement);
}

// Tells whether nodes were added or removed, not whether a child's content changed; children
// announce that themselves. Once the clock is gone the list stays as it is.
bool HalvanaJSONPluginLakeNode::syncChildren(std::vector<HalvanaJSONPluginComponent> children, const Context& context)
{
    if (!m_clock)
        return false;
    // Only stacks and scroll areas have child nodes. A node that was a stack before drops its old
    // ones here, and children given to other kinds are ignored.
    if (!isStack(m_kind))
        return !m_children.empty() && HalvanaJSONPluginLakeNodeList::sync(this, *m_clock, m_children, {}, context);
    // Each child knows its parent's type and whether a sibling takes the
    // stack's remaining height first.
    Context child = context;
    // A scroll area lays its content out like a stack along its axis, so a spacer directly inside
    // a vertical one behaves as in a vstack.
    child.parent = m_kind == LakeComponentKind::scroll
        ? (m_component.axis == HalvanaJSONPluginScrollAxis::horizontal ? Type::hstack : Type::vstack)
        : m_component.type;
    // A side set from outside is meant for this node alone; a slot nested deeper goes by its own
    // component.
    child.slotSide.reset();
    child.siblingFillsHeight = false;
    // In a vstack of text, vertical scroll and spacer, the scroll area gets the free height and
    // the spacer none; otherwise both would claim it. In the bottom section such an area has a
    // fixed height, so the spacer still stretches.
    for (const auto& c : children) {
        if (c.type == Type::scroll && c.axis != HalvanaJSONPluginScrollAxis::horizontal && !context.isInBottom)
            child.siblingFillsHeight = true;
    }
    return HalvanaJSONPluginLakeNodeList::sync(this, *m_clock, m_children, std::move(children), child);
}

void HalvanaJSONPluginLakeNode::updateFills(const Context& context)
{
    // Who takes the room that is left.
    const bool verticalScroll = m_kind == LakeComponentKind::scroll && m_component.axis != HalvanaJSONPluginScrollAxis::horizontal;
    // A spacer with a length is fixed. One without stretches along its parent stack only, and in a
    // zstack not at all.
    const bool lengthlessSpacer = m_kind == LakeComponentKind::spacer && !m_component.length;
    bool childFillsWidth = false;
    bool childFillsHeight = false;
    // A spacer counts for width but not for height: an hstack of text, spacer, text asks for the
    // full width, while a vstack holding a spacer does not ask for more height on that account.
    for (auto* node : m_children) {
        childFillsWidth = childFillsWidth || node->fillsWidth();
        childFillsHeight = childFillsHeight || (node->fillsHeight() && node->m_kind != LakeComponentKind::spacer);
    }
    m_fillsWidth = m_kind == LakeComponentKind::scroll || m_kind == LakeComponentKind::progressBar
        || (lengthlessSpacer && context.parent == Type::hstack)
        || (m_kind != LakeComponentKind::scroll && childFillsWidth);
    // A scroll area never passes on its children's wish for height, so a vertical area inside a
    // horizontal one does not stretch the outer one.
    m_fillsHeight = (verticalScroll && !context.isInBottom)
        || (lengthlessSpacer && context.parent == Type::vstack && !context.siblingFillsHeight)
        || (m_kind != LakeComponentKind::scroll && childFillsHeight);
}

// A group the kind does not use is set back to its default, so nothing of an earlier kind stays
// visible after a change.
void HalvanaJSONPluginLakeNode::updateFaces()
{
    // Only the groups the node's view draws; the others stay empty.
    namespace F = HalvanaJSONPluginLakeFaces;
    // A component placed with an outside side is drawn as a slot whatever its kind.
    const bool isSlot = m_kind == LakeComponentKind::slot || m_context.slotSide;
    const bool laysOut = isStack(m_kind) || m_kind == LakeComponentKind::spacer;
    assign(this, m_padding, F::padding(m_component), &HalvanaJSONPluginLakeNode::paddingChanged);
    assign(this, m_layout, laysOut ? F::layout(m_component, m_context.isInBottom) : HalvanaJSONPluginLakeLayoutFace{},
           &HalvanaJSONPluginLakeNode::layoutChanged);
    assign(this, m_slot, isSlot ? F::slot(m_component, m_context.slotSide) : HalvanaJSONPluginLakeSlotFace{},
           &HalvanaJSONPluginLakeNode::slotChanged);
    assign(this, m_ring,
           isSlot && lakeSlotKind(m_component) == LakeSlotKind::ringButton ? F::ring(m_component, m_context.slotSide)
                                                                           : HalvanaJSONPluginLakeRingFace{},
           &HalvanaJSONPluginLakeNode::ringChanged);
    assign(this, m_capsule, m_kind == LakeComponentKind::capsuleButton ? F::capsule(m_component) : HalvanaJSONPluginLakeCapsuleFace{},
           &HalvanaJSONPluginLakeNode::capsuleChanged);
    // This and the text refresh also run alone, on an asset change and on a clock tick.
    resolveImage();
    refreshText();
}

void HalvanaJSONPluginLakeNode::watchAssets()
{
    const bool watches = m_component.type == Type::image && m_component.source == HalvanaJSONPluginImageSource::asset;
    // The connection itself is the flag, so repeated updates do not connect twice. Without
    // services nothing is connected, and a later update that changes the node tries again.
    if (watches && !m_assetConnection && m_context.services)
        m_assetConnection = connect(m_context.services, &HalvanaJSONPluginRendererServices::assetsChanged, this,
                                    [this] { resolveImage(); });
    else if (!watches && m_assetConnection)
        disconnect(m_assetConnection);
}

void HalvanaJSONPluginLakeNode::refreshText()
{
    const bool isText = m_kind == LakeComponentKind::text || m_kind == LakeComponentKind::timer;
    // With the clock gone, the system's time stands in.
    const auto now = m_clock ? m_clock->wallNow() : Platform::WallClock::now();
    const Platform::TextMeasurer& measurer = m_context.measurer ? *m_context.measurer : Platform::TextMeasurer::current();
    HalvanaJSONPluginLakeTextFace face = isText ? HalvanaJSONPluginLakeFaces::text(m_component, now, measurer)
                                                : HalvanaJSONPluginLakeTextFace{};
    // The characters that change place by place, for the cells drawn next to roll in once.
    m_pendingRolls.clear();
    // Compared by position from the left. Going from 1:09 to 1:10 stores nothing for "1" and ":",
    // then "0" and "9" as the characters to roll away from; from 9 to 10 it stores "9" and, for
    // the added place, nothing.
    if (face.numericTransition && face.usesDigitCells() && m_text.usesDigitCells() && face.text != m_text.text)
        for (qsizetype i = 0; i < face.characters.size(); ++i)
            m_pendingRolls.append(i < m_text.characters.size() && m_text.characters[i] != face.characters[i]
                                      ? m_text.characters[i]
                                      : QString());
    // Last, because the comparison needs the old text, and cells drawn on textChanged must find
    // their rolls waiting.
    assign(this, m_text, std::move(face), &HalvanaJSONPluginLakeNode::textChanged);
}

QString HalvanaJSONPluginLakeNode::takeRoll(int index)
{
    if (index < 0 || index >= m_pendingRolls.size())
        return {};
    // Emptied as it is handed out, so a cell built again for the same text does not roll a second
    // time.
    return std::exchange(m_pendingRolls[index], QString());
}

void HalvanaJSONPluginLakeNode::resolveImage()
{
    std::optional<QString> url;
    // For other types, or without services, the URL stays empty and the group is still rebuilt,
    // which clears an earlier picture.
    if (m_component.type == Type::image && m_context.services)
        url = lakeImageBitmapUrl(*m_context.services, m_context.plugin, m_component);
    assign(this, m_image, HalvanaJSONPluginLakeFaces::image(m_component, url), &HalvanaJSONPluginLakeNode::imageChanged);
}

void HalvanaJSONPluginLakeNode::activate()
{
    // A plain press carries no value, unlike a progress commit.
    if (m_context.action)
        m_context.action(m_component, std::nullopt);
}

void HalvanaJSONPluginLakeNode::showContextMenu(QPointF globalPosition)
{
    const auto entries = lakeContextMenuEntries(m_component);
    if (entries.empty())
        return;
    // The menu outlives this call and the node may be deleted while it is open; a choice made
    // after that does nothing. Otherwise the component sent is the one held at the time of the
    // choice.
    QPointer<HalvanaJSONPluginLakeNode> self(this);
    HalvanaJSONPluginLakeMenu::present(entries, globalPosition.toPoint(), [self](const std::string& actionID) {
        if (self && self->m_context.action)
            self->m_context.action(lakeMenuChoice(self->m_component, actionID), std::nullopt);
    });
}

LakeDragPayload HalvanaJSONPluginLakeNode::dragPayload() const
{
    if (!m_component.drag)
        return {};
    LakeDragPlaces places;
    // A context without a home falls back to the user's home folder.
    places.home = m_context.home.empty() ? std::filesystem::path(QDir::homePath().toStdString()) : m_context.home;
    places.dataFolder = m_context.plugin.dataFolderPath;
    places.packageFolder = m_context.plugin.packagePath;
    places.runtimeFolders = Platform::Sandbox::userRuntimeFolders();
    return lakeDragPayload(*m_component.drag, places);
}

QVariantMap HalvanaJSONPluginLakeNode::dragMimeData() const
{
    const LakeDragPayload payload = dragPayload();
    QVariantMap data;
    switch (payload.kind) {
    case LakeDragPayload::Kind::empty: break;
    case LakeDragPayload::Kind::text: data.insert(QStringLiteral("text/plain"), QString::fromStdString(payload.value)); break;
    case LakeDragPayload::Kind::url:
        // The view checks the address again: only web addresses leave the lake.
        if (isOfferableLakeURL(payload.value)) {
            // The text/uri-list format ends each line with CR LF. The plain text copy serves
            // targets that take no URLs.
            data.insert(QStringLiteral("text/uri-list"), QString::fromStdString(payload.value) + QStringLiteral("\r\n"));
            data.insert(QStringLiteral("text/plain"), QString::fromStdString(payload.value));
        }
        break;
    case LakeDragPayload::Kind::file: {
        const QString url = QUrl::fromLocalFile(QString::fromStdString(payload.value)).toString(QUrl::FullyEncoded);
        data.insert(QStringLiteral("text/uri-list"), url + QStringLiteral("\r\n"));
        break;
    }
    }
    return data;
}

QString HalvanaJSONPluginLakeNode::componentID() const
{
    return m_component.id ? QString::fromStdString(*m_component.id) : QString();
}

QQmlListProperty<HalvanaJSONPluginLakeNode> HalvanaJSONPluginLakeNode::children()
{
    // Hands out the node's own vector, not a copy, so reads follow each later sync.
    return HalvanaJSONPluginLakeNodeList::qmlList(this, &m_children);
}

// Cuts the node and everything below it off from the clock, the measurer and the asset signal, as
// it may live on for a while outside the tree. Calling it twice does no harm.
void HalvanaJSONPluginLakeNode::retire()
{
    setTicking(false);
    m_progress->stopTicking();
    // A later text refresh then uses the current measurer instead of this pointer.
    m_context.measurer = nullptr;
    if (m_assetConnection)
        disconnect(m_assetConnection);
    for (auto* child : m_children)
        child->retire();
}

void HalvanaJSONPluginLakeNodeList::release(HalvanaJSONPluginLakeNode* node)
{
    node->retire();
    node->setParent(nullptr);
    // Views may still be bound to the node until childrenChanged goes out after the sync, so even
    // the request to delete waits for the event loop. Its children are owned by it and go along.
    QTimer::singleShot(0, node, [node] { node->deleteLater(); });
}

// Matches nodes to components by position, not by ID: putting x before a and b adds one node at
// the end, and the three then take x, a and b in turn. Returns true only when the count changed.
bool HalvanaJSONPluginLakeNodeList::sync(QObject* owner, HalvanaJSONPluginLakeClock& clock, std::vector<HalvanaJSONPluginLakeNode*>& nodes,
                                         std::vector<HalvanaJSONPluginComponent> components,
                                         const HalvanaJSONPluginLakeNode::Context& context)
{
    bool changed = false;
    // Surplus nodes go from the back, so the remaining ones keep their places and views.
    while (nodes.size() > components.size()) {
        release(nodes.back());
        nodes.pop_back();
        changed = true;
    }
    while (nodes.size() < components.size()) {
        nodes.push_back(new HalvanaJSONPluginLakeNode(clock, owner));
        changed = true;
    }
    // Runs when both lists have the same length, so each component has its node.
    for (std::size_t i = 0; i < components.size(); ++i)
        nodes[i]->update(std::move(components[i]), context);
    return changed;
}

// Offers only count and at, so QML can read the list but not change it. The lambdas must capture
// nothing to become function pointers; the vector reaches them through data and has to outlive the
// property.
QQmlListProperty<HalvanaJSONPluginLakeNode> HalvanaJSONPluginLakeNodeList::qmlList(QObject* owner,
                                                                                  std::vector<HalvanaJSONPluginLakeNode*>* nodes)
{
    return QQmlListProperty<HalvanaJSONPluginLakeNode>(
        owner, nodes,
        [](QQmlListProperty<HalvanaJSONPluginLakeNode>* p) -> qsizetype {
            return qsizetype(static_cast<std::vector<HalvanaJSONPluginLakeNode*>*>(p->data)->size());
        },
        [](QQmlListProperty<HalvanaJSONPluginLakeNode>* p, qsizetype i) {
            return static_cast<std::vector<HalvanaJSONPluginLakeNode*>*>(p->data)->at(std::size_t(i));
        });
}
