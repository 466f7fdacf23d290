#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeDigitRoll.h"

#include "HalvanaKit/SlotViews/LiveActivityDigitCells.h"
#include "Halvana_Tessaro/Motion/TessaroAnimatedValue.h"

#include <QQuickWindow>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// The roles the digit roll reads, named as the framework's own cells name them.
using Cells = LiveActivityDigitCells;
} // namespace

void HalvanaJSONPluginLakeDigitCells::setNode(HalvanaJSONPluginLakeNode* node)
{
    if (m_node == node)
        return;
    if (m_node)
        disconnect(m_node, nullptr, this, nullptr);
    m_node = node;
    if (node)
        connect(node, &HalvanaJSONPluginLakeNode::textChanged, this, &HalvanaJSONPluginLakeDigitCells::sync);
    sync();
}

int HalvanaJSONPluginLakeDigitCells::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_characters.size());
}

QVariant HalvanaJSONPluginLakeDigitCells::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_characters.size())
        return {};
    const int row = index.row();
    switch (role) {
    case Cells::CharacterRole: return m_characters[row];
    case Cells::CellXRole: return m_offsets[std::size_t(row)];
    case Cells::CellWidthRole: return m_widths[row];
    case Cells::PreviousCharacterRole: return m_previous[row];
    case Cells::RollsUpRole: return true;
    case Cells::RollSerialRole: return m_serials[std::size_t(row)];
    default: return {};
    }
}

QHash<int, QByteArray> HalvanaJSONPluginLakeDigitCells::roleNames() const
{
    return {{Cells::CharacterRole, "character"},
            {Cells::CellXRole, "cellX"},
            {Cells::CellWidthRole, "cellWidth"},
            {Cells::PreviousCharacterRole, "previousCharacter"},
            {Cells::RollsUpRole, "rollsUp"},
            {Cells::RollSerialRole, "rollSerial"}};
}

// Another count of cells makes them anew; then every cell the node hands a
// roll for rolls, new cells included (a timer that gains a digit rolls the
// characters that changed place).
void HalvanaJSONPluginLakeDigitCells::sync()
{
    const HalvanaJSONPluginLakeTextFace face = m_node ? m_node->text() : HalvanaJSONPluginLakeTextFace{};
    const QStringList characters = face.usesDigitCells() ? face.characters : QStringList{};
    QList<qreal> widths = face.usesDigitCells() ? face.cellWidths : QList<qreal>{};
    widths.resize(characters.size(), 0);
    const int count = int(characters.size());
    const bool recount = count != m_characters.size();
    const bool placed = widths != m_widths;
    int first = -1;
    int last = -1;
    const auto touch = [&](int row) {
        first = first < 0 ? row : std::min(first, row);
        last = std::max(last, row);
    };
    if (recount) {
        beginResetModel();
    } else {
        for (int i = 0; i < count; ++i)
            if (characters[i] != m_characters[i])
                touch(i);
        // Another width moves the cells after it: all are told.
        if (placed && count > 0) {
            touch(0);
            touch(count - 1);
        }
    }
    m_characters = characters;
    if (placed) {
        m_widths = widths;
        m_offsets.assign(std::size_t(count), 0);
        double x = 0;
        for (int i = 0; i < count; ++i) {
            m_offsets[std::size_t(i)] = x;
            x += widths[i];
        }
    }
    if (recount) {
        m_previous = QStringList(count);
        m_serials.assign(std::size_t(count), 0);
        endResetModel();
    }
    if (m_node)
        for (int i = 0; i < count; ++i) {
            QString was = m_node->takeRoll(i);
            if (was.isEmpty())
                continue;
            m_previous[i] = std::move(was);
            ++m_serials[std::size_t(i)];
            touch(i);
        }
    if (first >= 0)
        emit dataChanged(index(first), index(last));
    const double width = count > 0 ? m_offsets.back() + m_widths.back() : 0;
    if (width != m_contentWidth) {
        m_contentWidth = width;
        emit contentWidthChanged();
    }
}

HalvanaJSONPluginLakeDigitRoll::HalvanaJSONPluginLakeDigitRoll(QQuickItem* parent) : LiveActivityDigitRoll(parent)
{
    connect(&m_cells, &HalvanaJSONPluginLakeDigitCells::contentWidthChanged, this,
            [this] { setImplicitWidth(m_cells.contentWidth()); });
    // Outlines as Qt Quick's own text draws them: unhinted.
    connect(this, &LiveActivityDigitRoll::lookChanged, this, [this] {
        if (font().hintingPreference() != QFont::PreferNoHinting) {
            QFont unhinted = font();
            unhinted.setHintingPreference(QFont::PreferNoHinting);
            setFont(unhinted);
        }
    });
    setModel(&m_cells);
    // After the base has read the change (its rolls begun, their cells' places).
    connect(&m_cells, &QAbstractItemModel::dataChanged, this, &HalvanaJSONPluginLakeDigitRoll::parkStarting);
    m_waiting.setManual(true);
    m_wake.setSingleShot(true);
    m_wake.setTimerType(Qt::PreciseTimer);
    connect(&m_wake, &QTimer::timeout, this, &HalvanaJSONPluginLakeDigitRoll::wake);
}

HalvanaJSONPluginLakeDigitRoll::~HalvanaJSONPluginLakeDigitRoll()
{
    setModel(nullptr);
    qDeleteAll(std::exchange(m_springs, {}));
}

void HalvanaJSONPluginLakeDigitRoll::setNode(HalvanaJSONPluginLakeNode* node)
{
    if (m_node == node)
        return;
    m_node = node;
    m_cells.setNode(node);
    emit nodeChanged();
}

void HalvanaJSONPluginLakeDigitRoll::setAnimation(const TessaroAnimation& animation)
{
    if (m_animation == animation)
        return;
    m_animation = animation;
    emit animationChanged();
}

double HalvanaJSONPluginLakeDigitRoll::rollValue(std::size_t cell) const
{
    const TessaroAnimatedReal* spring = cell < m_cellSprings.size() ? m_cellSprings[cell] : nullptr;
    return spring && cellRolls(cell) ? std::clamp(spring->value(), 0.0, 1.0) : 1.0;
}

// A cell that rolls again mid-roll starts over from 0, as the first did.
void HalvanaJSONPluginLakeDigitRoll::beginRoll(std::size_t cell)
{
    if (m_cellSprings.size() < std::size_t(cellCount()))
        m_cellSprings.resize(std::size_t(cellCount()), nullptr);
    m_cellSprings[cell] = startingSpring();
}

// The spring of the cells that begin to roll now: one started this turn and
// not yet moved by the clock, else a resting one, else a new one.
TessaroAnimatedReal* HalvanaJSONPluginLakeDigitRoll::startingSpring()
{
    if (m_starting && m_starting->isAnimating())
        return m_starting;
    auto resting = std::find_if(m_springs.begin(), m_springs.end(), [](auto* s) { return !s->isAnimating(); });
    TessaroAnimatedReal* spring = nullptr;
    if (!m_windowClock)
        m_windowClock = TessaroAnimationClock::of(this);
    if (resting != m_springs.end()) {
        spring = *resting;
        // One that rested while it waited goes back to the window's clock.
        if (m_windowClock && spring->clock() != m_windowClock)
            spring->setClock(*m_windowClock);
    } else {
        spring = m_windowClock ? new TessaroAnimatedReal(*m_windowClock, 1, nullptr) : new TessaroAnimatedReal(1, nullptr);
        m_springs.push_back(spring);
        connect(spring, &TessaroAnimatedReal::valueChanged, this, [this, spring] { springMoved(spring); });
        connect(spring, &TessaroAnimatedReal::isAnimatingChanged, this, [this, spring] {
            if (!spring->isAnimating())
                springRested(spring);
        });
    }
    // It rests by where it is: once the glyphs have less than half a device
    // pixel to go (the roll drawn arrives there), however fast it still goes.
    // Critically damped, that is about half the spring's settling time.
    spring->setRestPrecision(restShortfall(), std::numeric_limits<double>::infinity());
    spring->setValue(0);
    spring->animateTo(1, m_animation);
    // One frame in: the frame after a tick is drawn before the clock moves
    // the spring, and at 0 it showed the text as it stood (a frame of each
    // tick's roll that showed nothing new).
    spring->step(frameSeconds());
    m_starting = spring;
    return spring;
}

double HalvanaJSONPluginLakeDigitRoll::frameSeconds() const
{
    const QScreen* screen = window() ? window()->screen() : nullptr;
    return 1 / (screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0);
}

void HalvanaJSONPluginLakeDigitRoll::springMoved(TessaroAnimatedReal* spring)
{
    if (spring == m_starting)
        m_starting = nullptr;
    // A spring no cell rolls on any more has nothing to draw (its rest drew
    // the last frame).
    if (std::find(m_cellSprings.begin(), m_cellSprings.end(), spring) == m_cellSprings.end())
        return;
    if (spring == m_rejoined && m_windowClock && m_windowClock->isAdvancing())
        rejoined();
    rollMoved();
    // A frame of the window's clock: if the next frames would show nothing
    // new, wait for the one that does. Only with every rolling cell on this
    // spring (one wait for the text), and never on a clock a test moves.
    if (!m_windowClock || m_windowClock->isManual() || spring->clock() != m_windowClock ||
        !m_windowClock->isAdvancing() || !spring->isAnimating())
        return;
    for (TessaroAnimatedReal* other : m_cellSprings)
        if (other && other != spring)
            return;
    const int frames = framesToNextStep(*spring);
    if (frames > 1)
        park(spring, frames);
}

// The first frame after a change shows nothing new (the glyphs have not yet
// moved half a pixel), yet the window draws every frame of its running clock:
// the roll starts off it and is woken for the frame that first shows it moved.
void HalvanaJSONPluginLakeDigitRoll::parkStarting()
{
    TessaroAnimatedReal* spring = m_starting;
    if (!spring || spring == m_parked || !spring->isAnimating() || !m_windowClock || m_windowClock->isManual() ||
        spring->clock() != m_windowClock)
        return;
    for (TessaroAnimatedReal* other : m_cellSprings)
        if (other && other != spring)
            return;
    park(spring, framesToNextStep(*spring));
}

// In how many frames the spring's glyphs are next drawn somewhere new: half
// a device pixel from where the coming frame draws them, or at rest.
int HalvanaJSONPluginLakeDigitRoll::framesToNextStep(const TessaroAnimatedReal& spring) const
{
    // Where the coming frame leaves each of its cells (one that rolled again
    // this turn may stand elsewhere than the rest).
    const double now = stretched(std::clamp(spring.value(), 0.0, 1.0));
    std::vector<double> drawn;
    for (std::size_t cell = 0; cell < m_cellSprings.size(); ++cell)
        if (m_cellSprings[cell] == &spring)
            drawn.push_back(showsMore(now, shown(cell)) ? now : shown(cell));
    if (drawn.empty())
        return 1;
    const double frame = frameSeconds();
    constexpr int kLongest = 60;
    for (int frames = 1; frames < kLongest; ++frames) {
        const TessaroSpringState state =
            tessaroSpringEvaluate(m_animation.mass(), m_animation.stiffness(), m_animation.damping(),
                                  spring.value() - spring.target(), spring.velocity(), frames * frame);
        const double value = spring.target() + state.displacement;
        if (!std::isfinite(value))
            return frames;
        const double later = stretched(std::clamp(value, 0.0, 1.0));
        if (std::any_of(drawn.begin(), drawn.end(), [&](double at) { return showsMore(later, at); }))
            return frames;
    }
    return kLongest;
}

// Off the window's clock for those frames, then moved on by the time gone
// (a clock's value is a frame ahead: the frame after it draws it) and drawn.
void HalvanaJSONPluginLakeDigitRoll::park(TessaroAnimatedReal* spring, int frames)
{
    // One waits at a time: one no cell shows any more rests at once.
    if (m_parked && m_parked != spring)
        m_parked->setValue(m_parked->target());
    spring->setClock(m_waiting);
    m_parked = spring;
    m_parkedFor = frames * frameSeconds();
    m_parkedSince.start();
    m_wake.start(int(std::ceil(m_parkedFor * 1000)));
}

void HalvanaJSONPluginLakeDigitRoll::wake()
{
    TessaroAnimatedReal* spring = m_parked;
    m_parked = nullptr;
    if (!spring || !spring->isAnimating())
        return;
    if (std::find(m_cellSprings.begin(), m_cellSprings.end(), spring) == m_cellSprings.end()) {
        spring->setValue(spring->target()); // no cell shows it any more
        return;
    }
    spring->step(std::max(m_parkedFor, m_parkedSince.nsecsElapsed() / 1e9));
    if (!spring->isAnimating())
        return;
    const int frames = framesToNextStep(*spring);
    if (frames > 1)
        park(spring, frames);
    else if (m_windowClock)
        rejoin(spring);
}

// Back on the window's clock for the frames that each show a step. A clock
// that starts moves nothing in its first frame, and the window would draw the
// frame after this one as it stood: if the clock has not moved the spring by
// then, it is moved that frame on before the frame is drawn.
void HalvanaJSONPluginLakeDigitRoll::rejoin(TessaroAnimatedReal* spring)
{
    spring->setClock(*m_windowClock);
    rejoined();
    if (!window())
        return;
    m_rejoined = spring;
    m_rejoinFrames = 0;
    m_rejoinWatch = connect(window(), &QQuickWindow::afterAnimating, this, [this] {
        // The first is the frame that draws the wake.
        if (++m_rejoinFrames < 2)
            return;
        TessaroAnimatedReal* spring = m_rejoined;
        rejoined();
        if (spring && spring->isAnimating() && spring->clock() == m_windowClock)
            spring->step(frameSeconds());
    });
}

void HalvanaJSONPluginLakeDigitRoll::rejoined()
{
    m_rejoined = nullptr;
    disconnect(std::exchange(m_rejoinWatch, {}));
}

void HalvanaJSONPluginLakeDigitRoll::springRested(TessaroAnimatedReal* spring)
{
    std::replace(m_cellSprings.begin(), m_cellSprings.end(), spring, static_cast<TessaroAnimatedReal*>(nullptr));
    rollMoved();
}
