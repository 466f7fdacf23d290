/*
 * Turns the presented lake, a fixed one or the manager's, into the header fields and nodes that
 * views show. Setters and manager signals lead to refresh(), which does nothing until
 * componentComplete() has run; it takes the new surface, updates the slots and both lists, and
 * then emits signals for what changed. Actions travel the other way, from a node through the
 * callback in its context to sendAction(). A bottom list that empties under views keeps its nodes
 * until bottomSectionGone().
 */
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeViewModels.h"

#include "Platform/DisplayNames/DisplayNames.h"

#include <tuple>

using Type = HalvanaJSONPluginComponentType;

HalvanaJSONPluginLakeModel::HalvanaJSONPluginLakeModel(QObject* parent) : QObject(parent) {}

HalvanaJSONPluginLakeModel::~HalvanaJSONPluginLakeModel()
{
    // Torn down with a lake view: a repeater's delegates go a moment after
    // it, and the nodes they show must outlive them.
    if (!m_hasViews)
        return;
    for (auto* node : m_content)
        HalvanaJSONPluginLakeNodeList::release(node);
    for (auto* node : m_bottom)
        HalvanaJSONPluginLakeNodeList::release(node);
    for (auto* node : {m_leftSlot, m_rightSlot})
        if (node)
            HalvanaJSONPluginLakeNodeList::release(node);
}

void HalvanaJSONPluginLakeModel::setHomeForTesting(const std::filesystem::path& home)
{
    m_home = home;
    refresh();
}

void HalvanaJSONPluginLakeModel::showFixedLake(const HalvanaJSONPluginPresentedLake& presented,
                                               const HalvanaJSONPluginLakeSurface& surface)
{
    // From here on refresh() prefers this lake to the manager's, and sendAction() drops its
    // actions.
    m_fixed.emplace(presented, surface);
    refresh();
}

void HalvanaJSONPluginLakeModel::setManager(HalvanaJSONPluginLakeManager* manager)
{
    if (m_manager == manager)
        return;
    // Otherwise the old manager's signals would go on refreshing this model.
    if (m_manager)
        disconnect(m_manager, nullptr, this, nullptr);
    m_manager = manager;
    if (m_manager) {
        connect(m_manager, &HalvanaJSONPluginLakeManager::presentedLakeChanged, this, &HalvanaJSONPluginLakeModel::refresh);
        connect(m_manager, &HalvanaJSONPluginLakeManager::contentsChanged, this, &HalvanaJSONPluginLakeModel::refresh);
    }
    refresh();
}

void HalvanaJSONPluginLakeModel::componentComplete()
{
    m_complete = true;
    // Without an engine no view will call bottomSectionGone(), so refresh() then empties the
    // bottom list at once.
    m_hasViews = qmlEngine(this) != nullptr;
    // Needed before the first refresh: a slot node gets its clock only when it is made, and
    // without services clock() gives the model's own.
    if (!m_services)
        m_services = HalvanaJSONPluginRendererServices::of(qmlEngine(this));
    // A manager set earlier is kept. Taking a new one refreshes inside setManager(), so only the
    // other branch calls refresh() itself.
    if (!m_manager && m_services)
        setManager(m_services->lakes());
    else
        refresh();
}

void HalvanaJSONPluginLakeModel::setLakeWidth(double width)
{
    if (width == m_width)
        return;
    m_width = width;
    emit layoutChanged();
    refresh();
}

void HalvanaJSONPluginLakeModel::setLakeHeight(double height)
{
    if (height == m_height)
        return;
    m_height = height;
    emit layoutChanged();
    refresh();
}

void HalvanaJSONPluginLakeModel::setIsPill(bool isPill)
{
    if (isPill == m_isPill)
        return;
    m_isPill = isPill;
    emit layoutChanged();
    refresh();
}

HalvanaJSONPluginLakeClock& HalvanaJSONPluginLakeModel::clock()
{
    return m_services ? m_services->lakeClock() : m_ownClock;
}

HalvanaJSONPluginLakeNode::Context HalvanaJSONPluginLakeModel::context() const
{
    HalvanaJSONPluginLakeNode::Context c;
    if (m_presented)
        c.plugin = m_presented->plugin;
    // A released node can outlive the model; its action then finds the pointer null and does
    // nothing.
    QPointer<const HalvanaJSONPluginLakeModel> self(this);
    c.action = [self](const HalvanaJSONPluginComponent& component, std::optional<double> value) {
        if (self)
            const_cast<HalvanaJSONPluginLakeModel*>(self.data())->sendAction(component, value);
    };
    c.home = m_home;
    c.services = m_services;
    c.measurer = &m_measures;
    return c;
}

void HalvanaJSONPluginLakeModel::sendAction(const HalvanaJSONPluginComponent& component, std::optional<double> value)
{
    if (!m_presented || m_fixed)
        return;
    // A sink takes the action in place of the manager, which is not told of it.
    if (m_services && m_services->lakeActionSink()) {
        m_services->lakeActionSink()(m_presented->plugin, component, value);
        return;
    }
    if (m_manager)
        m_manager->sendLakeAction(m_presented->plugin, component, value);
}

// Reuses the node while the slot has a component, so the pointer that refresh() compares changes
// only when the slot appears or goes. New contents and a new side reach the node through update().
void HalvanaJSONPluginLakeModel::syncSlot(HalvanaJSONPluginLakeNode*& node,
                                          const std::optional<HalvanaJSONPluginComponent>& component, double side)
{
    if (!component) {
        if (node) {
            // As for list nodes: gone after the header that shows it.
            HalvanaJSONPluginLakeNodeList::release(node);
            node = nullptr;
        }
        return;
    }
    if (!node)
        node = new HalvanaJSONPluginLakeNode(clock(), this);
    auto c = context();
    c.slotSide = side;
    node->update(*component, c);
}

void HalvanaJSONPluginLakeModel::refresh()
{
    if (!m_complete)
        return;
    std::optional<HalvanaJSONPluginPresentedLake> presented;
    std::optional<HalvanaJSONPluginLakeSurface> surface;
    if (m_fixed) {
        presented = m_fixed->first;
        surface = m_fixed->second;
    } else if (m_manager && m_manager->presentedLake()) {
        presented = m_manager->presentedLake();
        // A lake presented without content leaves the surface empty: the lists become empty, but
        // the plugin's name and icon can still show.
        if (const auto* content = m_manager->content(presented->plugin.identifier))
            surface = *content;
    }
    // What the views of the lake itself read, to tell them only of a change.
    const auto shown = [this] {
        return std::make_tuple(hasLake(), header(), m_leftSlot, m_rightSlot, heading(), hasBottom(), contentFillsHeight());
    };
    // Both are read before the members below are replaced; taken later, they would equal the new
    // state and no change would be told.
    const auto before = shown();
    const bool hadBottom = hasBottom();
    // Also true when there is no lake before or after, which leaves the icon address empty. For
    // the same plugin the icon is not looked up again.
    const bool pluginChanged = !(presented && m_presented && presented->plugin == m_presented->plugin);
    m_presented = presented;
    // The lists go to their nodes; the model keeps the header's fields.
    std::vector<HalvanaJSONPluginComponent> content, bottom;
    if (surface) {
        content = std::exchange(surface->content, {});
        bottom = std::exchange(surface->bottom, {});
        surface->glance.reset();
    }
    m_surface = std::move(surface);
    // Has to come before the sync below, which moves the list away.
    m_hasBottom = !bottom.empty();
    if (pluginChanged)
        m_iconUrl = m_presented && m_services ? lakePluginIconUrl(*m_services, m_presented->plugin).value_or(QString()) : QString();

    const LakeMetrics m = metrics();
    syncSlot(m_leftSlot, m_surface ? m_surface->leftSlot : std::nullopt, m.leftSlotSide);
    syncSlot(m_rightSlot, m_surface ? m_surface->rightSlot : std::nullopt, m.rightSlotSide);

    auto top = context();
    for (const auto& c : content) {
        // One scroll that is not horizontal sets this for the whole list: with a text, a vertical
        // scroll and another text, all three nodes are told. A horizontal scroll alone leaves it
        // unset.
        if (c.type == Type::scroll && c.axis != HalvanaJSONPluginScrollAxis::horizontal)
            top.siblingFillsHeight = true;
    }
    const bool contentChanged = HalvanaJSONPluginLakeNodeList::sync(this, clock(), m_content, std::move(content), top);
    auto below = context();
    below.isInBottom = true;
    bool bottomChanged = false;
    // With two bottom nodes and a new surface that has none, both stay so the closing section
    // still has something to show. A second refresh finds hadBottom false, but the leaving flag
    // keeps them. If bottom components return first, the other branch clears the flag and syncs
    // against the kept nodes.
    if (bottom.empty() && !m_bottom.empty() && m_hasViews && (hadBottom || m_bottomLeaving)) {
        m_bottomLeaving = true;
    } else {
        m_bottomLeaving = false;
        bottomChanged = HalvanaJSONPluginLakeNodeList::sync(this, clock(), m_bottom, std::move(bottom), below);
    }

    // Compared after both syncs, since contentFillsHeight() reads the new content nodes.
    if (shown() != before)
        emit lakeChanged();
    if (contentChanged)
        emit contentListChanged();
    if (bottomChanged)
        emit bottomListChanged();
    // Only a bottom that appears or goes is reported here; its measured heights come through
    // bottomSectionMeasured().
    if (hadBottom != hasBottom()) {
        if (auto report = m_reports.bottomPresence(hasBottom()))
            emit bottomHeightReported(*report);
    }
}

LakeHeader HalvanaJSONPluginLakeModel::header() const
{
    if (!m_presented)
        return LakeHeader::none;
    return lakeHeaderChoice(m_surface ? &*m_surface : nullptr);
}

HalvanaJSONPluginLakeFrame HalvanaJSONPluginLakeModel::frame() const
{
    const LakeMetrics m = metrics();
    return {m.topInset, m.innerHeight, m.contentWidth, m.bottomWidth};
}

HalvanaJSONPluginLakeHeading HalvanaJSONPluginLakeModel::heading() const
{
    HalvanaJSONPluginLakeHeading h;
    if (m_surface && m_surface->title) {
        // A title with a tint but no text still sets the color, while hasTitle stays false.
        h.hasTitle = m_surface->title->text.has_value();
        h.titleText = QString::fromStdString(m_surface->title->text.value_or(""));
        h.titleColor = pluginTintOrWhite(m_surface->title->tint);
    }
    if (m_surface && m_surface->subtitle) {
        h.hasSubtitle = m_surface->subtitle->text.has_value();
        h.subtitleText = QString::fromStdString(m_surface->subtitle->text.value_or(""));
        // Without a tint the subtitle keeps the heading's default color, where the title goes
        // through pluginTintOrWhite().
        if (m_surface->subtitle->tint)
            h.subtitleColor = pluginTintColor(m_surface->subtitle->tint);
    }
    if (m_presented)
        h.pluginName = QString::fromStdString(Platform::DisplayNames::shownName(m_presented->plugin.name, m_presented->plugin.identifier));
    h.pluginIconUrl = m_iconUrl;
    return h;
}

QQmlListProperty<HalvanaJSONPluginLakeNode> HalvanaJSONPluginLakeModel::content() { return HalvanaJSONPluginLakeNodeList::qmlList(this, &m_content); }
QQmlListProperty<HalvanaJSONPluginLakeNode> HalvanaJSONPluginLakeModel::bottom() { return HalvanaJSONPluginLakeNodeList::qmlList(this, &m_bottom); }

bool HalvanaJSONPluginLakeModel::contentFillsHeight() const
{
    for (auto* node : m_content) {
        // A spacer does not count: a text followed by a spacer gives false even if the spacer
        // fills the height.
        if (node->fillsHeight() && node->kind() != LakeComponentKind::spacer)
            return true;
    }
    return false;
}

void HalvanaJSONPluginLakeModel::bottomSectionGone()
{
    // If a bottom came back while the section was closing, refresh() has cleared the flag, and the
    // nodes now in use must not be released.
    if (!m_bottomLeaving)
        return;
    m_bottomLeaving = false;
    for (auto* node : m_bottom)
        HalvanaJSONPluginLakeNodeList::release(node);
    // Emptied before the signal, so views that read the list again find no released node.
    m_bottom.clear();
    emit bottomListChanged();
}

void HalvanaJSONPluginLakeModel::bottomSectionMeasured(double sectionHeight, double devicePixelRatio)
{
    // A closing section can still be measured while its nodes are kept; its heights are not
    // reported.
    if (!hasBottom())
        return;
    if (auto report = m_reports.measured(sectionHeight, devicePixelRatio))
        emit bottomHeightReported(*report);
}
