/*
 * Keeps the QML-facing objects of the lake in step with what the presented plug-in sends. The lake
 * model listens to the manager; its refresh() copies the presented lake and its surface, then
 * updates two slot nodes and the content and bottom lists, and each node updates its own children,
 * scroll area, progress bar, text and image. Nodes are reused by position, so views keep their
 * state across updates. Presses, menu choices and drags travel back through the action in a node's
 * Context to sendAction. Timers and date-range bars hold the shared clock while they need ticks.
 */
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginLakeViewModels.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginAssetStore.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginImage.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginNumericText.h"
#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Symbols/SymbolCatalog.h"
#include "Platform/Symbols/SymbolImageProvider.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <QUrl>

#include <filesystem>

using Type = HalvanaJSONPluginComponentType;

namespace {

QString symbolAddress(const std::string& name, const QColor& color)
{
    return Platform::SymbolImageProvider::symbolUrl(QString::fromStdString(name), color);
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QColor tintOrWhite(const std::optional<HalvanaJSONPluginTint>& tint)
{
    return tint ? pluginTintColor(tint) : QColor(Qt::white);
}

std::string stableIDOf(const HalvanaJSONPluginInstalledPluginInfo& plugin) { return "plugin." + plugin.identifier; }

bool isDateRange(const HalvanaJSONPluginComponent& component) { return isDateRangeProgress(component); }

} // namespace

// ---- context menu ----

namespace HalvanaJSONPluginLakeMenu {
namespace {
// One presenter for the whole process, empty until setForTesting fills it. While it is empty,
// present() shows a real menu.
Presenter& testingPresenter()
{
    static Presenter presenter;
    return presenter;
}
} // namespace

void present(const std::vector<LakeMenuEntry>& entries, QPoint globalPosition, std::function<void(const std::string&)> choose)
{
    // The test presenter comes before the checks below, so it is also called with an empty list
    // and without a QApplication.
    if (testingPresenter()) {
        testingPresenter()(entries, globalPosition, std::move(choose));
        return;
    }
    // QMenu is a widget and needs a QApplication; under a plain QGuiApplication, or with no
    // application at all, nothing is shown.
    if (entries.empty() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* menu = new QMenu;
    menu->setObjectName(QStringLiteral("lakeContextMenu"));
    menu->setWindowTitle(QStringLiteral("Halvana Tessaro Lake Menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto& entry : entries) {
        QAction* action = menu->addAction(entry.text);
        // A destructive entry gets an icon even when it names no symbol: the filled warning
        // triangle in red. Other entries without a symbol stay plain.
        if (entry.symbol || entry.destructive) {
            // A destructive item wears a red symbol (menus here have no destructive style).
            const QColor color = entry.destructive ? QColor(0xff, 0x45, 0x3a) : menu->palette().color(QPalette::Text);
            const QImage image = Platform::SymbolCatalog::render(
                QString::fromStdString(entry.symbol.value_or("exclamationmark.triangle.fill")), QSize(32, 32), color);
            action->setIcon(QIcon(QPixmap::fromImage(image)));
        }
        action->setProperty("destructive", entry.destructive);
        // popup() returns while the menu is still open, so the handler must own what it uses: the
        // ID and choose are copied, as the entries may be gone when an item is picked.
        const std::string actionID = entry.actionID;
        QObject::connect(action, &QAction::triggered, menu, [choose, actionID] { choose(actionID); });
    }
    menu->popup(globalPosition);
}

void setForTesting(Presenter presenter) { testingPresenter() = std::move(presenter); }
} // namespace HalvanaJSONPluginLakeMenu

// ---- scroll area ----

HalvanaJSONPluginLakeScrollModel::HalvanaJSONPluginLakeScrollModel(LakeScrollAxis axis, QObject* parent) : QObject(parent)
{
    m_area.axis = axis;
}

HalvanaJSONPluginLakeScrollModel::~HalvanaJSONPluginLakeScrollModel()
{
    // Set before the release, so that a late call to apply() during teardown cannot take up the
    // hovered axis again through updateHoveredAxis().
    m_gone = true;
    m_area.releaseHoveredAxis();
}

void HalvanaJSONPluginLakeScrollModel::disappear()
{
    // The view went; a new view of the same area starts unhovered.
    m_area.isHovering = false;
    m_area.releaseHoveredAxis();
    emit changed();
}

// Common path of the setters: runs the change on m_area, compares it with a copy taken before, and
// stays silent when nothing differs, which stops binding loops from views that write back the same
// length. The axis is not compared because no setter changes it.
void HalvanaJSONPluginLakeScrollModel::apply(const std::function<void(LakeScrollArea&)>& change)
{
    const LakeScrollArea before = m_area;
    change(m_area);
    if (before.contentLength == m_area.contentLength && before.visibleLength == m_area.visibleLength
        && before.offset == m_area.offset && before.isHovering == m_area.isHovering && before.softFade == m_area.softFade)
        return;
    // Lengths matter here as well as the pointer: content that grows under a resting pointer can
    // make the area scrollable without any hover event.
    if (!m_gone && (before.isHovering != m_area.isHovering || before.isScrollable() != m_area.isScrollable()))
        m_area.updateHoveredAxis();
    emit changed();
}

void HalvanaJSONPluginLakeScrollModel::setSoftFade(std::optional<HalvanaJSONPluginSoftFade> fade)
{
    // A horizontal area drops the fade, whatever the component asks for.
    apply([&](LakeScrollArea& a) { a.softFade = m_area.axis == LakeScrollAxis::horizontal ? std::nullopt : fade; });
}
void HalvanaJSONPluginLakeScrollModel::setContentLength(double length)
{
    apply([&](LakeScrollArea& a) { a.contentLength = length; });
}
void HalvanaJSONPluginLakeScrollModel::setVisibleLength(double length)
{
    apply([&](LakeScrollArea& a) { a.visibleLength = length; });
}
void HalvanaJSONPluginLakeScrollModel::setOffset(double offset)
{
    apply([&](LakeScrollArea& a) { a.offset = offset; });
}
void HalvanaJSONPluginLakeScrollModel::setHovering(bool hovering)
{
    apply([&](LakeScrollArea& a) { a.isHovering = hovering; });
}

// Only works out where a wheel step would lead; the stored offset stays as it is until setOffset
// is called.
double HalvanaJSONPluginLakeScrollModel::wheelTarget(double angleDelta, double pixelDelta) const
{
    return lakeScrollTarget(m_area.offset, m_area.contentLength, m_area.visibleLength, angleDelta, pixelDelta);
}

// ---- progress bar ----

HalvanaJSONPluginLakeProgressBarModel::HalvanaJSONPluginLakeProgressBarModel(HalvanaJSONPluginLakeClock& clock, QObject* parent)
    : QObject(parent), m_now(Platform::Scheduler::main().wallNow()), m_clock(&clock)
{
}

HalvanaJSONPluginLakeProgressBarModel::~HalvanaJSONPluginLakeProgressBarModel()
{
    // Gives back the retain made in setComponent, if this bar still holds one.
    if (m_ticking && m_clock)
        m_clock->release();
}

void HalvanaJSONPluginLakeProgressBarModel::setComponent(const HalvanaJSONPluginComponent& component)
{
    // An equal component changes nothing, so an update that brings the same content again does not
    // throw away the value the user has just committed.
    if (m_hasComponent && component == m_component)
        return;
    m_hasComponent = true;
    m_component = component;
    m_committedValue.reset(); // the plug-in's own progress again
    const bool ticking = isDateRange(component);
    // Retain and release are done only when the need for ticks flips, which keeps them paired.
    // Going from one date range to another, for instance, leaves the single retain and the
    // connection as they are.
    if (ticking != m_ticking) {
        m_ticking = ticking;
        if (m_clock && ticking) {
            m_clock->retain();
            connect(m_clock, &HalvanaJSONPluginLakeClock::tick, this, &HalvanaJSONPluginLakeProgressBarModel::refreshTime);
        } else if (m_clock) {
            m_clock->release();
            disconnect(m_clock, nullptr, this, nullptr);
        }
    }
    // Taken afresh here, so a new date range is drawn for the present moment and not for the last
    // tick.
    m_now = Platform::Scheduler::main().wallNow();
    emit changed();
}

void HalvanaJSONPluginLakeProgressBarModel::refreshTime()
{
    m_now = Platform::Scheduler::main().wallNow();
    emit changed();
}

double HalvanaJSONPluginLakeProgressBarModel::fraction() const
{
    // The finger wins over the committed value, and that over the plug-in's progress. After a drag
    // the bar therefore stays where it was let go until setComponent brings a different component.
    if (m_dragValue)
        return *m_dragValue;
    if (m_committedValue)
        return *m_committedValue;
    return ::progressFraction(m_component, m_now);
}

QString HalvanaJSONPluginLakeProgressBarModel::elapsedText() const
{
    return QString::fromStdString(progressElapsedText(m_component, m_now).value_or(""));
}
// Tells a missing label from an empty one, which elapsedText() returns alike as an empty string.
bool HalvanaJSONPluginLakeProgressBarModel::hasElapsedText() const { return progressElapsedText(m_component, m_now).has_value(); }
QString HalvanaJSONPluginLakeProgressBarModel::totalText() const
{
    return QString::fromStdString(progressTotalText(m_component).value_or(""));
}
bool HalvanaJSONPluginLakeProgressBarModel::hasTotalText() const { return progressTotalText(m_component).has_value(); }

QColor HalvanaJSONPluginLakeProgressBarModel::labelColor() const
{
    return dragging() ? QColor(Qt::white) : withAlpha(QColor(142, 142, 147), 0.9);
}

namespace {
// Widths of the cells in the order of splitCharacters, measured at size 10 in regular weight. The
// label in QML has to be drawn with that same font for the digits to sit in their cells.
QList<qreal> labelCellWidths(const QString& text)
{
    QList<qreal> widths;
    for (double w : NumericTextRules::cellWidths(NumericTextRules::splitCharacters(text), 10, Platform::FontWeight::regular,
                                                 Platform::TextMeasurer::current()))
        widths.push_back(w);
    return widths;
}
} // namespace

QStringList HalvanaJSONPluginLakeProgressBarModel::elapsedCharacters() const
{
    return NumericTextRules::splitCharacters(elapsedText());
}
QList<qreal> HalvanaJSONPluginLakeProgressBarModel::elapsedCellWidths() const { return labelCellWidths(elapsedText()); }
QStringList HalvanaJSONPluginLakeProgressBarModel::totalCharacters() const
{
    return NumericTextRules::splitCharacters(totalText());
}
QList<qreal> HalvanaJSONPluginLakeProgressBarModel::totalCellWidths() const { return labelCellWidths(totalText()); }

QColor HalvanaJSONPluginLakeProgressBarModel::fillColor() const
{
    if (dragging())
        return Qt::white;
    return m_component.tint ? pluginTintColor(m_component.tint) : withAlpha(QColor(142, 142, 147), 0.95);
}

void HalvanaJSONPluginLakeProgressBarModel::dragMoved(double x, double width)
{
    if (!takesDrags())
        return;
    // Moves the bar on screen only; the plug-in hears of it in dragEnded.
    m_dragValue = lakeProgressDragFraction(x, width);
    emit changed();
}

void HalvanaJSONPluginLakeProgressBarModel::dragEnded(double x, double width)
{
    if (!takesDrags())
        return;
    const double v = lakeProgressDragFraction(x, width);
    // The committed value is stored before the callback runs and before the drag value is dropped,
    // so the bar does not jump back to the old progress in between. If the callback leads straight
    // to a new component, setComponent clears the committed value and the plug-in's own progress
    // shows once the drag value goes.
    m_committedValue = v;
    if (m_onCommit)
        m_onCommit(v);
    m_dragValue.reset();
    emit changed();
}

void HalvanaJSONPluginLakeProgressBarModel::dragCancelled()
{
    // Without a drag there is nothing to undo and no signal. Otherwise the bar falls back to an
    // earlier committed value or the component's progress, and nothing is sent.
    if (!m_dragValue)
        return;
    m_dragValue.reset();
    emit changed();
}

// ---- images ----

namespace {
// A vector icon drawn at its small intrinsic size would be blurred in a
// 44-point slot: it is rendered at 128 pixels instead.
std::optional<QImage> sharpVectorIcon(const HalvanaJSONPluginInstalledPluginInfo& plugin)
{
    if (!plugin.iconRelativePath)
        return std::nullopt;
    QImageReader reader(QDir::cleanPath(QString::fromStdString(plugin.packagePath) + QLatin1Char('/')
                                        + QString::fromStdString(*plugin.iconRelativePath)));
    // Judged by the format the reader reports, which need not match the file name. Other icons are
    // left to the next step in lakePluginIconUrl.
    if (!reader.format().startsWith("svg"))
        return std::nullopt;
    const QSize size = reader.size();
    // The proportions are kept: an icon of 24 by 12 is drawn at 128 by 64. One that states no
    // usable size is drawn at the reader's default.
    if (size.isValid() && !size.isEmpty())
        reader.setScaledSize(size.scaled(128, 128, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}
} // namespace

// Tries three sources in turn: the vector icon drawn large, the manager's icon image, then the
// icon known for the plug-in's executable. The first two go through the image cache; the last has
// an address of its own and needs no entry there.
std::optional<QString> lakePluginIconUrl(HalvanaJSONPluginRendererServices& services,
                                        const HalvanaJSONPluginInstalledPluginInfo& plugin)
{
    if (auto icon = sharpVectorIcon(plugin))
        return services.images().imageUrl(*icon);
    if (auto icon = HalvanaJSONPluginLakeManager::iconImage(plugin))
        return services.images().imageUrl(*icon);
    const QString executable = QDir::cleanPath(QString::fromStdString(plugin.packagePath) + QLatin1Char('/')
                                               + QString::fromStdString(plugin.executableRelativePath));
    if (Platform::AppIconLookup::icon(executable, QSize(16, 16)))
        return Platform::SymbolImageProvider::appIconUrl(executable);
    return std::nullopt;
}

std::optional<QString> lakeImageBitmapUrl(HalvanaJSONPluginRendererServices& services,
                                          const HalvanaJSONPluginInstalledPluginInfo& plugin,
                                          const HalvanaJSONPluginComponent& component)
{
    auto& cache = services.images();
    switch (component.source.value_or(HalvanaJSONPluginImageSource::sfSymbol)) {
    case HalvanaJSONPluginImageSource::sfSymbol: return std::nullopt;
    case HalvanaJSONPluginImageSource::appIcon: return lakePluginIconUrl(services, plugin);
    case HalvanaJSONPluginImageSource::inlineData:
        return component.base64Data ? cache.inlineDataUrl(*component.base64Data) : std::nullopt;
    case HalvanaJSONPluginImageSource::packageFile: return cache.packageFileUrl(plugin.packagePath, component);
    case HalvanaJSONPluginImageSource::asset:
        // An asset may be missing now and arrive later; update() listens to assetsChanged for such
        // components and asks again.
        if (component.assetID && services.assets()) {
            if (auto image = services.assets()->image(*component.assetID, stableIDOf(plugin)))
                return cache.imageUrl(*image);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// ---- one node ----

HalvanaJSONPluginLakeNode::HalvanaJSONPluginLakeNode(HalvanaJSONPluginLakeClock& clock, QObject* parent)
    : QObject(parent), m_leaf(new HalvanaJSONPluginComponentModel(nullptr, this)),
      m_progress(new HalvanaJSONPluginLakeProgressBarModel(clock, this)), m_clock(&clock)
{
    // Reads m_context and m_component when the drag ends, not now, so a commit goes out with the
    // latest action and component.
    m_progress->setOnCommit([this](double v) {
        if (m_context.action)
            m_context.action(m_component, v);
    });
}

HalvanaJSONPluginLakeNode::~HalvanaJSONPluginLakeNode() { setTicking(false); }

// Holds at most one retain on the clock: a repeated call with the same value returns early, and
// the destructor's call with false gives back whatever is still held.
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
        disconnect(m_clock, nullptr, this, nullptr);
    }
}

void HalvanaJSONPluginLakeNode::update(const HalvanaJSONPluginComponent& component, const Context& context)
{
    // The action is left out of the comparison because function objects cannot be compared. That
    // is why m_context is replaced below even when the rest is the same: presses must reach the
    // newest action.
    const bool same = m_hasComponent && component == m_component && context.isInBottom == m_context.isInBottom
        && context.parent == m_context.parent && context.siblingFillsHeight == m_context.siblingFillsHeight
        && context.slotSide == m_context.slotSide && context.plugin == m_context.plugin && context.home == m_context.home
        && context.services == m_context.services;
    m_context = context;
    m_leaf->setServices(context.services);
    if (same)
        return;
    m_hasComponent = true;
    m_component = component;
    m_kind = lakeComponentKind(component);

    // Children, each knowing its parent's type and whether a sibling takes
    // the stack's remaining height first.
    bool childrenChanged = false;
    if (m_kind == LakeComponentKind::vstack || m_kind == LakeComponentKind::hstack || m_kind == LakeComponentKind::zstack
        || m_kind == LakeComponentKind::scroll) {
        Context child = context;
        // A scroll area poses as a stack along its axis, so a spacer inside a vertical one behaves
        // as it would in a vstack. The slot side is cleared because it belongs to the node in the
        // slot, not to what is nested in it.
        child.parent = m_kind == LakeComponentKind::scroll
            ? (component.axis == HalvanaJSONPluginScrollAxis::horizontal ? Type::hstack : Type::vstack)
            : component.type;
        child.slotSide.reset();
        child.siblingFillsHeight = false;
        const auto children = component.children.value_or(std::vector<HalvanaJSONPluginComponent>{});
        // Looked up over all children before the first is updated, since a spacer may stand ahead
        // of the scroll area it has to give way to. A scroll without an axis counts as vertical.
        for (const auto& c : children) {
            if (c.type == Type::scroll && c.axis != HalvanaJSONPluginScrollAxis::horizontal && !context.isInBottom)
                child.siblingFillsHeight = true;
        }
        // Children are updated here, ahead of the fill flags further down, which read the
        // children's own flags.
        childrenChanged = m_clock && HalvanaJSONPluginLakeNodeList::sync(this, *m_clock, m_children, children, child);
    } else if (!m_children.empty() && m_clock) {
        // The node was a container and now is not, so its children are removed by syncing with an
        // empty list.
        childrenChanged = HalvanaJSONPluginLakeNodeList::sync(this, *m_clock, m_children, {}, context);
    }

    // Scroll area of the right axis.
    const LakeScrollAxis axis = component.axis == HalvanaJSONPluginScrollAxis::horizontal ? LakeScrollAxis::horizontal
                                                                                          : LakeScrollAxis::vertical;
    if (m_kind == LakeComponentKind::scroll) {
        // The axis is fixed when the model is built, so another axis needs a new model. With the
        // same axis the old one is kept, along with its offset and hover state.
        if (!m_scroll || m_scroll->area().axis != axis) {
            delete m_scroll;
            m_scroll = new HalvanaJSONPluginLakeScrollModel(axis, this);
        }
        m_scroll->setSoftFade(component.softFade);
    } else if (m_scroll) {
        delete m_scroll;
        m_scroll = nullptr;
    }

    // Who takes the room that is left.
    const bool lengthlessSpacer = m_kind == LakeComponentKind::spacer && !component.length;
    bool childFillsWidth = false;
    bool childFillsHeight = false;
    // A child's wish to fill passes up to its parent, except for the height of a spacer: a stack
    // with a spacer in it does not claim extra height from the stack around it, while a vertical
    // scroll area in it does.
    for (auto* node : m_children) {
        childFillsWidth = childFillsWidth || node->fillsWidth();
        childFillsHeight = childFillsHeight || (node->fillsHeight() && node->m_kind != LakeComponentKind::spacer);
    }
    m_fillsWidth = m_kind == LakeComponentKind::scroll || m_kind == LakeComponentKind::progressBar
        || (lengthlessSpacer && context.parent == Type::hstack)
        || (m_kind != LakeComponentKind::scroll && childFillsWidth);
    // Beside a vertical scroll area in a vstack, a spacer without a length does not fill, so the
    // scroll area gets all the height that is left. In the bottom section a vertical scroll area
    // does not fill either; scrollHeight() gives it a fixed height instead.
    m_fillsHeight = (m_kind == LakeComponentKind::scroll && axis == LakeScrollAxis::vertical && !context.isInBottom)
        || (lengthlessSpacer && context.parent == Type::vstack && !context.siblingFillsHeight)
        || (m_kind != LakeComponentKind::scroll && childFillsHeight);

    // Leaf views (status faces, progress rings, plain buttons).
    HalvanaJSONPluginComponentModel::Placement placement;
    placement.size = slotSide();
    placement.buttonWidth = placement.size;
    placement.buttonHeight = placement.size;
    m_leaf->update(std::nullopt, component, placement);

    if (m_kind == LakeComponentKind::progressBar)
        m_progress->setComponent(component);

    // Also stops the ticks when a reused node was a timer before and now shows something else.
    setTicking(m_kind == LakeComponentKind::timer);
    resolveImage();
    // The connection is made once and kept while the node shows an asset. After the disconnect it
    // tests as false, so a later asset image connects again.
    const bool watchesAssets = component.type == Type::image && component.source == HalvanaJSONPluginImageSource::asset;
    if (watchesAssets && !m_assetConnection && m_context.services)
        m_assetConnection = connect(m_context.services, &HalvanaJSONPluginRendererServices::assetsChanged, this,
                                    [this] { resolveImage(); });
    else if (!watchesAssets && m_assetConnection)
        disconnect(m_assetConnection);
    refreshText();
    emit changed();
    // Sent last, when the node's other values are already up to date. The signal needs this->
    // because the local flag has the same name.
    if (childrenChanged)
        emit this->childrenChanged();
}

void HalvanaJSONPluginLakeNode::refreshText()
{
    QString text;
    if (m_kind == LakeComponentKind::timer)
        text = QString::fromStdString(pluginTimerText(m_component, Platform::Scheduler::main().wallNow()));
    else if (m_component.text)
        text = QString::fromStdString(*m_component.text);
    QStringList characters;
    QList<qreal> widths;
    // Only text with a digit is split into cells, so that changing numbers can be drawn in place.
    // "Done" leaves both lists empty, while "3 left" gets cells for all its characters.
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); })) {
        const LakeTextStyle style = lakeTextStyle(m_component);
        characters = NumericTextRules::splitCharacters(text);
        for (double w : NumericTextRules::cellWidths(characters, style.fontSize, style.weight,
                                                     Platform::TextMeasurer::current()))
            widths.push_back(w);
    }
    // Widths are compared as well as the text, since a new font size or weight alters them under
    // the same words. A timer whose text did not change since the last tick sends no signal.
    if (text == m_text && widths == m_cellWidths)
        return;
    m_text = text;
    m_characters = characters;
    m_cellWidths = widths;
    emit textChanged();
}

void HalvanaJSONPluginLakeNode::resolveImage()
{
    std::optional<QString> url;
    if (m_component.type == Type::image && m_context.services)
        url = lakeImageBitmapUrl(*m_context.services, m_context.plugin, m_component);
    // An unchanged address sends no signal, so assetsChanged for some other asset does not disturb
    // this node's view.
    if (url == m_imageUrl)
        return;
    m_imageUrl = url;
    emit imageChanged();
}

void HalvanaJSONPluginLakeNode::activate()
{
    // No value goes along, which tells a press from a progress commit.
    if (m_context.action)
        m_context.action(m_component, std::nullopt);
}

void HalvanaJSONPluginLakeNode::showContextMenu(QPointF globalPosition)
{
    const auto entries = lakeContextMenuEntries(m_component);
    if (entries.empty())
        return;
    // The menu has no tie to the node and may outlive it, so the handler tests a guarded pointer.
    // The choice is built from the component the node has when the item is picked, which can be
    // newer than the one the menu was opened for.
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
    // A home set in the context, as tests do, comes before the user's own.
    const std::filesystem::path home = m_context.home.empty() ? std::filesystem::path(QDir::homePath().toStdString())
                                                              : m_context.home;
    return lakeDragPayload(*m_component.drag, home);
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
            // Entries of text/uri-list end with a carriage return and line feed. The address goes
            // out as plain text too, for targets that take no links.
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

QColor HalvanaJSONPluginLakeNode::textColor() const { return tintOrWhite(m_component.tint); }

QQmlListProperty<HalvanaJSONPluginLakeNode> HalvanaJSONPluginLakeNode::children()
{
    // QML gets just a count and an accessor, so it can read the list but not add or clear. The
    // property points at m_children itself and must not be used after the node is gone.
    return QQmlListProperty<HalvanaJSONPluginLakeNode>(
        this, &m_children, [](QQmlListProperty<HalvanaJSONPluginLakeNode>* p) -> qsizetype {
            return qsizetype(static_cast<std::vector<HalvanaJSONPluginLakeNode*>*>(p->data)->size());
        },
        [](QQmlListProperty<HalvanaJSONPluginLakeNode>* p, qsizetype i) {
            return static_cast<std::vector<HalvanaJSONPluginLakeNode*>*>(p->data)->at(std::size_t(i));
        });
}

int HalvanaJSONPluginLakeNode::horizontalAlignment() const
{
    return int(lakeStackAlignment(m_component.type, m_component.alignment).horizontal);
}

int HalvanaJSONPluginLakeNode::verticalAlignment() const
{
    return int(lakeStackAlignment(m_component.type, m_component.alignment).vertical);
}

double HalvanaJSONPluginLakeNode::scrollHeight() const
{
    // Zero stands for no fixed height. A vertical scroll area in the bottom section is the one
    // case with a height here, because update() does not let it fill there.
    const bool vertical = m_component.axis != HalvanaJSONPluginScrollAxis::horizontal;
    return m_kind == LakeComponentKind::scroll && vertical && m_context.isInBottom ? lakeBottomScrollHeight : 0;
}

QString HalvanaJSONPluginLakeNode::symbolUrl() const
{
    // The slot kind decides first, with "app" or "stop.fill" where no symbol is named. A capsule
    // button without a symbol gets no address, as its title can stand alone.
    switch (lakeSlotKind(m_component)) {
    case LakeSlotKind::image: return symbolAddress(m_component.systemImage.value_or("app"), tintOrWhite(m_component.tint));
    case LakeSlotKind::ringButton: return symbolAddress(m_component.systemImage.value_or("stop.fill"), ringColor());
    default: break;
    }
    if (m_kind == LakeComponentKind::capsuleButton && m_component.systemImage)
        return symbolAddress(*m_component.systemImage, capsuleColor());
    return QString();
}

double HalvanaJSONPluginLakeNode::symbolSize() const
{
    if (m_kind == LakeComponentKind::capsuleButton)
        return lakeCapsuleMetrics(m_component).symbolSize;
    // In a slot 50 points wide, the symbol in a ring button is 17 points and any other slot symbol
    // 30.
    if (lakeSlotKind(m_component) == LakeSlotKind::ringButton)
        return 0.34 * slotSide();
    return 0.6 * slotSide();
}

QColor HalvanaJSONPluginLakeNode::ringTrackColor() const { return withAlpha(ringColor(), 0.3); }

QString HalvanaJSONPluginLakeNode::capsuleTitle() const
{
    return QString::fromStdString(lakeCapsuleMetrics(m_component).title.value_or(""));
}

QColor HalvanaJSONPluginLakeNode::capsuleColor() const { return tintOrWhite(m_component.tint); }
QColor HalvanaJSONPluginLakeNode::capsuleFillColor() const { return withAlpha(capsuleColor(), 0.16); }

// Matches nodes to components by position: it trims or extends the list at its end, then updates
// each node in place. Going from three components to one removes the last two nodes and gives the
// first the remaining component. The result tells whether the length changed, which is when the
// caller has to announce the list; changed contents are announced by the nodes themselves.
bool HalvanaJSONPluginLakeNodeList::sync(QObject* owner, HalvanaJSONPluginLakeClock& clock, std::vector<HalvanaJSONPluginLakeNode*>& nodes,
                                         const std::vector<HalvanaJSONPluginComponent>& components,
                                         const HalvanaJSONPluginLakeNode::Context& context)
{
    bool changed = false;
    while (nodes.size() > components.size()) {
        // Gone only after the views that show it went (they go on the list change).
        HalvanaJSONPluginLakeNode* node = nodes.back();
        // Once it has no parent, the owner's destruction no longer deletes the node; the timer
        // does, after control is back in the event loop. Using the node as the timer's context
        // drops the call if it dies sooner.
        node->setParent(nullptr);
        QTimer::singleShot(0, node, [node] { node->deleteLater(); });
        nodes.pop_back();
        changed = true;
    }
    while (nodes.size() < components.size()) {
        nodes.push_back(new HalvanaJSONPluginLakeNode(clock, owner));
        changed = true;
    }
    for (std::size_t i = 0; i < components.size(); ++i)
        nodes[i]->update(components[i], context);
    return changed;
}

// ---- the lake ----

TessaroJSONPluginLakeModel::TessaroJSONPluginLakeModel(QObject* parent) : QObject(parent) {}

TessaroJSONPluginLakeModel::~TessaroJSONPluginLakeModel() = default;

void TessaroJSONPluginLakeModel::setHomeForTesting(const std::filesystem::path& home)
{
    m_home = home;
    refresh();
}

void TessaroJSONPluginLakeModel::setManager(HalvanaJSONPluginLakeManager* manager)
{
    if (m_manager == manager)
        return;
    // Cut off first, so that the former manager's signals no longer cause refreshes here.
    if (m_manager)
        disconnect(m_manager, nullptr, this, nullptr);
    m_manager = manager;
    if (m_manager) {
        connect(m_manager, &HalvanaJSONPluginLakeManager::presentedLakeChanged, this, &TessaroJSONPluginLakeModel::refresh);
        connect(m_manager, &HalvanaJSONPluginLakeManager::contentsChanged, this, &TessaroJSONPluginLakeModel::refresh);
    }
    refresh();
}

void TessaroJSONPluginLakeModel::componentComplete()
{
    m_complete = true;
    // Services set beforehand are kept; otherwise they come from the engine that made this object.
    // This has to precede the refresh, which creates nodes bound to clock().
    if (!m_services)
        m_services = HalvanaJSONPluginRendererServices::of(qmlEngine(this));
    if (!m_manager && m_services)
        setManager(m_services->lakes());
    else
        refresh();
}

void TessaroJSONPluginLakeModel::setLakeWidth(double width)
{
    if (width == m_width)
        return;
    m_width = width;
    // The refresh that follows matters as much as the signal: it reads metrics() again and passes
    // new slot sides to the slot nodes. The height and pill setters do the same.
    emit layoutChanged();
    refresh();
}

void TessaroJSONPluginLakeModel::setLakeHeight(double height)
{
    if (height == m_height)
        return;
    m_height = height;
    emit layoutChanged();
    refresh();
}

void TessaroJSONPluginLakeModel::setIsPill(bool isPill)
{
    if (isPill == m_isPill)
        return;
    m_isPill = isPill;
    emit layoutChanged();
    refresh();
}

HalvanaJSONPluginLakeClock& TessaroJSONPluginLakeModel::clock()
{
    // Nodes keep the clock they were created with. The model's own clock serves where there are no
    // renderer services.
    return m_services ? m_services->lakeClock() : m_ownClock;
}

HalvanaJSONPluginLakeNode::Context TessaroJSONPluginLakeModel::context() const
{
    HalvanaJSONPluginLakeNode::Context c;
    if (m_presented)
        c.plugin = m_presented->plugin;
    QPointer<const TessaroJSONPluginLakeModel> self(this);
    // Nodes keep copies of this function, and a menu can call it late, so it holds a guarded
    // pointer and does nothing once the model is gone. The cast is needed because context() is
    // const and sendAction is not.
    c.action = [self](const HalvanaJSONPluginComponent& component, std::optional<double> value) {
        if (self)
            const_cast<TessaroJSONPluginLakeModel*>(self.data())->sendAction(component, value);
    };
    c.home = m_home;
    c.services = m_services;
    return c;
}

void TessaroJSONPluginLakeModel::sendAction(const HalvanaJSONPluginComponent& component, std::optional<double> value)
{
    // An action that arrives after the lake was withdrawn is dropped, as there is no plug-in to
    // name as its source.
    if (!m_presented)
        return;
    // A sink, when set, takes the action in place of the manager, not in addition to it.
    if (m_services && m_services->lakeActionSink()) {
        m_services->lakeActionSink()(m_presented->plugin, component, value);
        return;
    }
    if (m_manager)
        m_manager->sendLakeAction(m_presented->plugin, component, value);
}

// Keeps one optional node in step with one optional component: creates it on first need, updates
// it after that, and sets the pointer to null when the component goes.
void TessaroJSONPluginLakeModel::syncSlot(HalvanaJSONPluginLakeNode*& node,
                                          const std::optional<HalvanaJSONPluginComponent>& component, double side)
{
    if (!component) {
        if (node) {
            // As for list nodes: gone after the header that shows it.
            HalvanaJSONPluginLakeNode* gone = node;
            gone->setParent(nullptr);
            QTimer::singleShot(0, gone, [gone] { gone->deleteLater(); });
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

void TessaroJSONPluginLakeModel::refresh()
{
    // Properties set by QML before completion end here, so the first real refresh sees them all at
    // once.
    if (!m_complete)
        return;
    std::optional<HalvanaJSONPluginPresentedLake> presented;
    std::optional<HalvanaJSONPluginLakeSurface> surface;
    // A presented lake may have no content yet. The surface is then empty, which clears the slots
    // and both lists while the plug-in itself stays known.
    if (m_manager && m_manager->presentedLake()) {
        presented = m_manager->presentedLake();
        if (const auto* content = m_manager->content(presented->plugin.identifier))
            surface = *content;
    }
    // Read before the surface is replaced, to be compared with the new state at the end.
    const bool hadBottom = hasBottom();
    const bool pluginChanged = !(presented && m_presented && presented->plugin == m_presented->plugin);
    m_presented = presented;
    m_surface = surface;
    // Worked out only for a new plug-in, since lakePluginIconUrl decodes a vector icon on each
    // call and every fresh decode takes another entry in the image cache. With no lake presented
    // the address is emptied.
    if (pluginChanged)
        m_iconUrl = m_presented && m_services ? lakePluginIconUrl(*m_services, m_presented->plugin).value_or(QString()) : QString();

    const LakeMetrics m = metrics();
    syncSlot(m_leftSlot, m_surface ? m_surface->leftSlot : std::nullopt, m.leftSlotSide);
    syncSlot(m_rightSlot, m_surface ? m_surface->rightSlot : std::nullopt, m.rightSlotSide);

    // Built after m_presented was replaced, because context() copies the plug-in from it.
    auto top = context();
    // The same rule as for a node's children: a vertical scroll area in the content takes the
    // left-over height ahead of spacers.
    for (const auto& c : m_surface ? m_surface->content : std::vector<HalvanaJSONPluginComponent>{}) {
        if (c.type == Type::scroll && c.axis != HalvanaJSONPluginScrollAxis::horizontal)
            top.siblingFillsHeight = true;
    }
    const bool contentChanged = HalvanaJSONPluginLakeNodeList::sync(
        this, clock(), m_content, m_surface ? m_surface->content : std::vector<HalvanaJSONPluginComponent>{}, top);
    // The bottom section does not look for scroll areas: those get a fixed height there and leave
    // spacers their room.
    auto bottom = context();
    bottom.isInBottom = true;
    const bool bottomChanged = HalvanaJSONPluginLakeNodeList::sync(
        this, clock(), m_bottom, m_surface ? m_surface->bottom : std::vector<HalvanaJSONPluginComponent>{}, bottom);

    // The signals wait until the nodes and lists are complete, so a view that reads them in
    // response finds the new state throughout.
    emit lakeChanged();
    if (contentChanged)
        emit contentListChanged();
    if (bottomChanged)
        emit bottomListChanged();
    // Reports only when the bottom section appears or goes; changes of its height come in through
    // bottomSectionMeasured.
    if (hadBottom != hasBottom()) {
        if (auto report = m_reports.bottomPresence(hasBottom()))
            emit bottomHeightReported(*report);
    }
}

int TessaroJSONPluginLakeModel::header() const
{
    // A presented lake without content is not the same case: lakeHeaderChoice then gets a null
    // surface and decides on a header for it.
    if (!m_presented)
        return int(LakeHeader::none);
    return int(lakeHeaderChoice(m_surface ? &*m_surface : nullptr));
}

bool TessaroJSONPluginLakeModel::hasTitle() const { return m_surface && m_surface->title && m_surface->title->text; }
QString TessaroJSONPluginLakeModel::titleText() const
{
    return hasTitle() ? QString::fromStdString(*m_surface->title->text) : QString();
}
QColor TessaroJSONPluginLakeModel::titleColor() const
{
    return m_surface && m_surface->title ? tintOrWhite(m_surface->title->tint) : QColor(Qt::white);
}
bool TessaroJSONPluginLakeModel::hasSubtitle() const
{
    return m_surface && m_surface->subtitle && m_surface->subtitle->text;
}
QString TessaroJSONPluginLakeModel::subtitleText() const
{
    return hasSubtitle() ? QString::fromStdString(*m_surface->subtitle->text) : QString();
}
QColor TessaroJSONPluginLakeModel::subtitleColor() const
{
    // Without a tint the subtitle is grey, where the title is white.
    return m_surface && m_surface->subtitle && m_surface->subtitle->tint ? pluginTintColor(m_surface->subtitle->tint)
                                                                         : QColor(142, 142, 147);
}

QString TessaroJSONPluginLakeModel::pluginName() const
{
    return m_presented ? QString::fromStdString(m_presented->plugin.name) : QString();
}

namespace {
QQmlListProperty<HalvanaJSONPluginLakeNode> nodeList(QObject* owner, std::vector<HalvanaJSONPluginLakeNode*>* nodes)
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
} // namespace

QQmlListProperty<HalvanaJSONPluginLakeNode> TessaroJSONPluginLakeModel::content() { return nodeList(this, &m_content); }
QQmlListProperty<HalvanaJSONPluginLakeNode> TessaroJSONPluginLakeModel::bottom() { return nodeList(this, &m_bottom); }

bool TessaroJSONPluginLakeModel::contentFillsHeight() const
{
    for (auto* node : m_content) {
        // Spacers are passed over just as in a node's own height rule, so a spacer alone does not
        // make the content claim the height.
        if (node->fillsHeight() && node->kind() != HalvanaJSONPluginLakeNode::Spacer)
            return true;
    }
    return false;
}

void TessaroJSONPluginLakeModel::bottomSectionMeasured(double sectionHeight, double devicePixelRatio)
{
    // A view on its way out may still report a size; once the bottom section is gone, such a
    // measurement is ignored.
    if (!hasBottom())
        return;
    if (auto report = m_reports.measured(sectionHeight, devicePixelRatio))
        emit bottomHeightReported(*report);
}
