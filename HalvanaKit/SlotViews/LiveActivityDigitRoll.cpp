#include "HalvanaKit/SlotViews/LiveActivityDigitRoll.h"

#include <QHash>
#include <QMutex>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QScreen>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QSGTexture>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The glyph textures of one window's texts, shared: a lake's timers draw the
// same ten digits in the same look, each text its own copy before. Used on
// the render thread; a texture goes when the last text using it lets it go.
class SharedGlyphs {
public:
    static QSGTexture* take(QQuickWindow* window, const QString& key, const std::function<QImage()>& draw)
    {
        QMutexLocker lock(&s_mutex);
        Entry& entry = s_windows[window][key];
        if (!entry.texture) {
            lock.unlock();
            // In the atlas the images share: a texture of its own needed a
            // program of its own, which software GL built on a new machine's
            // first lake for a tenth of a second.
            QSGTexture* made = window->createTextureFromImage(
                draw(), QQuickWindow::CreateTextureOptions(QQuickWindow::TextureHasAlphaChannel) |
                            QQuickWindow::TextureCanUseAtlas);
            lock.relock();
            ++s_drawn;
            s_windows[window][key].texture = made;
        }
        Entry& taken = s_windows[window][key];
        ++taken.users;
        return taken.texture;
    }
    static void give(QQuickWindow* window, const QString& key)
    {
        QMutexLocker lock(&s_mutex);
        const auto found = s_windows.find(window);
        if (found == s_windows.end())
            return;
        const auto entry = found->find(key);
        if (entry == found->end() || --entry->users > 0)
            return;
        delete entry->texture;
        found->erase(entry);
        if (found->isEmpty())
            s_windows.erase(found);
    }
    static int drawn()
    {
        QMutexLocker lock(&s_mutex);
        return s_drawn;
    }

private:
    struct Entry {
        QSGTexture* texture = nullptr;
        int users = 0;
    };
    static inline QMutex s_mutex;
    static inline QHash<QQuickWindow*, QHash<QString, Entry>> s_windows;
    static inline int s_drawn = 0;
};

// The nodes of one text's cells and the glyph textures they use; all are
// released with the node, on the render thread.
class RollNode : public QSGNode {
public:
    explicit RollNode(QQuickWindow* window) : window(window) { }
    ~RollNode() override { giveTextures(); }

    void giveTextures()
    {
        for (auto it = textures.cbegin(); it != textures.cend(); ++it)
            SharedGlyphs::give(window, it.key());
        textures.clear();
    }

    // One glyph of a cell and what it was last given, so a frame of a roll
    // only moves and fades it.
    struct GlyphNode {
        QSGOpacityNode* holder = nullptr;
        QSGImageNode* image = nullptr;
        QString character;
        double width = -1;
        QRectF rect;
    };
    struct CellNodes {
        GlyphNode arriving;
        GlyphNode leaving;
    };
    QQuickWindow* window;
    std::vector<CellNodes> cells;
    QHash<QString, QSGTexture*> textures; // by look, cell width and character
    int look = -1;
    QString lookKey;
};

// One character laid out as a centred line of a cell, as a Text item lays it out.
QImage glyphImage(const QString& character, QSizeF cell, const QFont& font, const QColor& color, double pixelRatio)
{
    const QSize pixels(std::max(1, int(std::ceil(cell.width() * pixelRatio))),
                       std::max(1, int(std::ceil(cell.height() * pixelRatio))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    QTextLayout layout(character, font);
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return image;
    QPainter painter(&image);
    painter.setPen(color);
    layout.draw(&painter, QPointF((cell.width() - line.naturalTextWidth()) / 2, (cell.height() - line.height()) / 2));
    return image;
}

// What a glyph's drawing depends on besides its character and cell width.
QString lookKey(const QFont& font, const QColor& color, double cellHeight, double pixelRatio)
{
    return font.key() + u'|' + QString::number(color.rgba(), 16) + u'|' + QString::number(cellHeight) + u'|' +
           QString::number(pixelRatio);
}

QString textureKey(const QString& look, const QString& character, double width)
{
    return look + u'|' + QString::number(width) + u'|' + character;
}

// The roll's curve: out-quad, fast at first, easing into place.
double eased(double progress) { return 1 - (1 - progress) * (1 - progress); }

bool isDigit(const QString& character) { return character.size() == 1 && character[0] >= u'0' && character[0] <= u'9'; }

} // namespace

LiveActivityDigitRoll::LiveActivityDigitRoll(QQuickItem* parent) : QQuickItem(parent), m_clock(*this)
{
    setFlag(ItemHasContents, true);
}

LiveActivityDigitRoll::~LiveActivityDigitRoll() { m_clock.stop(); }

void LiveActivityDigitRoll::setModel(QAbstractItemModel* model)
{
    if (m_model == model)
        return;
    for (const auto& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_model = model;
    if (model) {
        m_connections << connect(model, &QAbstractItemModel::dataChanged, this, &LiveActivityDigitRoll::onDataChanged)
                      << connect(model, &QAbstractItemModel::modelReset, this, &LiveActivityDigitRoll::reload)
                      << connect(model, &QAbstractItemModel::rowsInserted, this, &LiveActivityDigitRoll::reload)
                      << connect(model, &QAbstractItemModel::rowsRemoved, this, &LiveActivityDigitRoll::reload)
                      << connect(model, &QAbstractItemModel::layoutChanged, this, &LiveActivityDigitRoll::reload)
                      << connect(model, &QObject::destroyed, this, &LiveActivityDigitRoll::reload);
    }
    reload();
    emit modelChanged();
}

// A change of how glyphs look draws them again; a change of the roll does not.
template <typename V>
void LiveActivityDigitRoll::setLook(V& field, const V& value, bool redraws)
{
    if (field == value)
        return;
    field = value;
    if (redraws)
        redraw();
    emit lookChanged();
}

void LiveActivityDigitRoll::setFont(const QFont& font) { setLook(m_font, font, true); }
void LiveActivityDigitRoll::setColor(const QColor& color) { setLook(m_color, color, true); }
void LiveActivityDigitRoll::setGlyphScale(double scale) { setLook(m_glyphScale, scale, true); }
void LiveActivityDigitRoll::setRollOffset(double offset) { setLook(m_rollOffset, offset, false); }
void LiveActivityDigitRoll::setRollMilliseconds(int milliseconds) { setLook(m_rollMilliseconds, std::max(1, milliseconds), false); }

void LiveActivityDigitRoll::redraw()
{
    ++m_look;
    m_rebuild = true;
    update();
}

void LiveActivityDigitRoll::readRoles()
{
    m_characterRole = m_xRole = m_widthRole = m_previousRole = m_upRole = m_serialRole = -1;
    if (!m_model)
        return;
    const auto names = m_model->roleNames();
    for (auto it = names.begin(); it != names.end(); ++it) {
        const QByteArray& name = it.value();
        int* role = name == "character"           ? &m_characterRole
                    : name == "cellX"             ? &m_xRole
                    : name == "cellWidth"         ? &m_widthRole
                    : name == "previousCharacter" ? &m_previousRole
                    : name == "rollsUp"           ? &m_upRole
                    : name == "rollSerial"        ? &m_serialRole
                                                  : nullptr;
        if (role)
            *role = it.key();
    }
}

LiveActivityDigitRoll::Cell LiveActivityDigitRoll::readCell(int row) const
{
    const QModelIndex index = m_model->index(row, 0);
    Cell cell;
    cell.character = m_model->data(index, m_characterRole).toString();
    cell.leaving = m_model->data(index, m_previousRole).toString();
    cell.x = m_model->data(index, m_xRole).toDouble();
    cell.width = m_model->data(index, m_widthRole).toDouble();
    cell.up = m_model->data(index, m_upRole).toBool();
    cell.serial = m_model->data(index, m_serialRole).toInt();
    return cell;
}

// A new set of cells shows at once: nothing rolls. Hidden, the cells are
// read once the text shows again: a change unseen rolls nothing and draws
// no frame.
void LiveActivityDigitRoll::reload()
{
    m_clock.stop();
    m_rebuild = true;
    m_stale = !isVisible();
    if (m_stale)
        return;
    readRoles();
    m_cells.clear();
    m_dirty.clear();
    const int rows = m_model ? m_model->rowCount() : 0;
    m_cells.reserve(std::size_t(std::max(0, rows)));
    for (int row = 0; row < rows; ++row) {
        Cell cell = readCell(row);
        cell.leaving.clear();
        cell.dirty = false;
        m_cells.push_back(cell);
    }
    update();
}

void LiveActivityDigitRoll::markDirty(std::size_t cell)
{
    queue(cell);
    update();
}

void LiveActivityDigitRoll::queue(std::size_t cell)
{
    if (!m_cells[cell].dirty) {
        m_cells[cell].dirty = true;
        m_dirty.push_back(cell);
    }
}

void LiveActivityDigitRoll::onDataChanged(const QModelIndex& first, const QModelIndex& last, const QList<int>&)
{
    if (!m_model || first.parent().isValid())
        return;
    if (m_stale || !isVisible()) {
        reload();
        return;
    }
    const int end = std::min(last.row(), int(m_cells.size()) - 1);
    for (int row = std::max(0, first.row()); row <= end; ++row) {
        const Cell now = readCell(row);
        Cell& cell = m_cells[std::size_t(row)];
        const bool rolls = now.serial != cell.serial;
        if (!rolls && now.character == cell.character && now.x == cell.x && now.width == cell.width)
            continue;
        // A roll from a cell drawn at rest looks at its start as the cell
        // stood: its first frame is the one that shows it moved.
        const bool fromRest = rolls && !cell.dirty && cell.shown >= 1 && now.leaving == cell.character &&
                              now.x == cell.x && now.width == cell.width;
        cell.character = now.character;
        cell.x = now.x;
        cell.width = now.width;
        cell.serial = now.serial;
        if (rolls) {
            cell.leaving = now.leaving;
            cell.up = now.up;
            cell.rolling = true;
            beginRoll(std::size_t(row));
        }
        if (fromRest) {
            cell.shown = 0;
            queue(std::size_t(row));
        } else {
            markDirty(std::size_t(row));
        }
    }
    rollMoved();
}

// A roll begins now on the text's clock; one already under way starts again
// from the character that was arriving. The next frame shows the roll one
// frame in: a running clock's time is that of the last frame, and an idle
// clock starts one frame back, or the first frame after a pause would show
// nothing new.
void LiveActivityDigitRoll::beginRoll(std::size_t index)
{
    Cell& cell = m_cells[index];
    const bool running = m_clock.state() == QAbstractAnimation::Running;
    cell.rollStart = running ? m_now : -frameMilliseconds();
    m_lastStart = cell.rollStart;
    if (!running) {
        m_now = 0;
        m_clock.start();
    }
}

int LiveActivityDigitRoll::frameMilliseconds() const
{
    const QScreen* screen = window() ? window()->screen() : nullptr;
    const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60;
    return std::max(1, int(std::lround(1000 / rate)));
}

void LiveActivityDigitRoll::tick(int time)
{
    m_now = time;
    rollMoved();
    // The frame drawn for this time settles every cell.
    if (time >= m_lastStart + m_rollMilliseconds || !rolling())
        m_clock.stop();
}

double LiveActivityDigitRoll::progress(const Cell& cell) const
{
    if (!cell.rolling)
        return 1;
    return std::clamp(double(m_now - cell.rollStart) / double(m_rollMilliseconds), 0.0, 1.0);
}

double LiveActivityDigitRoll::rollValue(std::size_t cell) const { return eased(progress(m_cells[cell])); }

// Without a travel the roll is a fade alone: it ends within half a colour level.
double LiveActivityDigitRoll::restShortfall() const
{
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const double pixels = std::abs(m_rollOffset) * ratio * std::max(0.01, m_glyphScale);
    return pixels > 0 ? std::min(0.5, 0.5 / pixels) : 0.5 / 255;
}

// Stretched, not cut: the glyphs arrive where the roll ends, without a step
// in their place or their fade (each differs from the unstretched roll by
// under half a device pixel).
double LiveActivityDigitRoll::drawnValue(std::size_t cell) const { return stretched(rollValue(cell)); }

double LiveActivityDigitRoll::stretched(double value) const
{
    const double end = 1 - restShortfall();
    return value >= end ? 1 : std::max(0.0, value / end);
}

// A frame only for what shows: once a cell's glyphs would be drawn half a
// device pixel (without a travel, half a colour level) from where its nodes
// last put them, and where a roll arrives. Its fade follows the same value,
// so a frame held back holds both; the clock still runs every frame.
void LiveActivityDigitRoll::rollMoved()
{
    for (std::size_t index : m_dirty)
        if (showsMore(drawnValue(index), m_cells[index].shown)) {
            update();
            return;
        }
}

bool LiveActivityDigitRoll::showsMore(double drawn, double shown) const
{
    return drawn >= 1 ? shown < 1 : std::abs(drawn - shown) >= restShortfall();
}

bool LiveActivityDigitRoll::rolling() const
{
    for (std::size_t i = 0; i < m_cells.size(); ++i)
        if (drawnValue(i) < 1)
            return true;
    return false;
}

LiveActivityDigitRoll::Glyph LiveActivityDigitRoll::arriving(int index) const
{
    const Cell& cell = m_cells.at(std::size_t(index));
    const double e = drawnValue(std::size_t(index));
    return {cell.character, (cell.up ? m_rollOffset : -m_rollOffset) * (1 - e), e};
}

LiveActivityDigitRoll::Glyph LiveActivityDigitRoll::leaving(int index) const
{
    const Cell& cell = m_cells.at(std::size_t(index));
    const double e = drawnValue(std::size_t(index));
    return {cell.leaving, (cell.up ? -m_rollOffset : m_rollOffset) * e, 1 - e};
}

void LiveActivityDigitRoll::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.height() != oldGeometry.height())
        redraw();
}

void LiveActivityDigitRoll::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
        redraw();
    // Hidden mid-roll, the rest of the roll is not drawn either.
    if (change == ItemVisibleHasChanged && !isVisible() && m_clock.state() == QAbstractAnimation::Running)
        reload();
    else if (change == ItemVisibleHasChanged && m_stale && isVisible())
        reload();
}

QSGNode* LiveActivityDigitRoll::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<RollNode*>(old);
    if (m_cells.empty() || !window() || height() <= 0) {
        delete node;
        m_rebuild = true;
        return nullptr;
    }
    if (node && node->window != window()) {
        delete node;
        node = nullptr;
    }
    if (!node) {
        node = new RollNode(window());
        m_rebuild = true;
    }
    ++m_framesDrawn;
    const double pixelRatio = window()->effectiveDevicePixelRatio() * std::max(0.01, m_glyphScale);
    const double cellHeight = height();
    if (node->look != m_look) {
        node->giveTextures();
        node->look = m_look;
        node->lookKey = lookKey(m_font, m_color, cellHeight, pixelRatio);
    }
    auto texture = [&](const QString& character, double width) {
        const QString key = textureKey(node->lookKey, character, width);
        QSGTexture*& found = node->textures[key];
        if (!found)
            found = SharedGlyphs::take(window(), key, [&] {
                return glyphImage(character, {width, cellHeight}, m_font, m_color, pixelRatio);
            });
        return found;
    };
    auto show = [&](RollNode::GlyphNode& shown, const Glyph& glyph, const Cell& cell) {
        const bool visible = glyph.opacity > 0 && !glyph.character.isEmpty() && cell.width > 0;
        shown.holder->setOpacity(visible ? glyph.opacity : 0);
        if (!visible)
            return;
        const QRectF rect(cell.x, glyph.y, cell.width, cellHeight);
        if (!shown.image || shown.character != glyph.character || shown.width != cell.width) {
            QSGTexture* drawn = texture(glyph.character, cell.width);
            shown.character = glyph.character;
            shown.width = cell.width;
            if (!shown.image) {
                // A renderer reads the texture as soon as the node joins the tree.
                shown.image = window()->createImageNode();
                shown.image->setOwnsTexture(false);
                shown.image->setFiltering(QSGTexture::Linear);
                shown.image->setTexture(drawn);
                shown.image->setRect(rect);
                shown.rect = rect;
                shown.holder->appendChildNode(shown.image);
                return;
            }
            shown.image->setTexture(drawn);
        }
        if (shown.rect != rect) {
            shown.image->setRect(rect);
            shown.rect = rect;
        }
    };
    auto apply = [&](std::size_t index) {
        Cell& cell = m_cells[index];
        cell.shown = drawnValue(index);
        RollNode::CellNodes& nodes = node->cells[index];
        show(nodes.arriving, arriving(int(index)), cell);
        show(nodes.leaving, leaving(int(index)), cell);
    };

    if (m_rebuild) {
        while (QSGNode* child = node->firstChild()) {
            node->removeChildNode(child);
            delete child;
        }
        node->cells.assign(m_cells.size(), {});
        // Every digit has the width of the widest: draw all ten once, so a
        // roll to a digit not yet shown draws nothing new.
        for (const Cell& cell : m_cells)
            if (isDigit(cell.character)) {
                for (char16_t digit = u'0'; digit <= u'9'; ++digit)
                    texture(QString(QChar(digit)), cell.width);
                break;
            }
        for (std::size_t i = 0; i < m_cells.size(); ++i) {
            auto& nodes = node->cells[i];
            nodes.arriving.holder = new QSGOpacityNode;
            nodes.leaving.holder = new QSGOpacityNode;
            node->appendChildNode(nodes.arriving.holder);
            node->appendChildNode(nodes.leaving.holder);
            apply(i);
        }
        m_dirty.clear();
        for (std::size_t i = 0; i < m_cells.size(); ++i) {
            m_cells[i].dirty = drawnValue(i) < 1;
            if (m_cells[i].dirty)
                m_dirty.push_back(i);
        }
        m_rebuild = false;
        return node;
    }
    // Only the cells that roll or changed: the rest keep their nodes as they are.
    std::size_t kept = 0;
    for (std::size_t index : m_dirty) {
        apply(index);
        Cell& cell = m_cells[index];
        if (drawnValue(index) < 1) {
            m_dirty[kept++] = index;
        } else {
            cell.rolling = false;
            cell.dirty = false;
        }
    }
    m_dirty.resize(kept);
    return node;
}

int LiveActivityDigitRoll::glyphsDrawn() { return SharedGlyphs::drawn(); }
