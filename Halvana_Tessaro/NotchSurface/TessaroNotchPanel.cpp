#include "Halvana_Tessaro/NotchSurface/TessaroNotchPanel.h"

#include "Halvana_Tessaro/Notch/TessaroNotchModel.h"
#include "Halvana_Tessaro/Notch/TessaroNotchScrollHandler.h"
#include "Halvana_Tessaro/NotchSurface/TessaroFramePacer.h"
#include "Halvana_Tessaro/NotchSurface/TessaroNotchWarmUp.h"
#include "Halvana_Tessaro/NotchSurface/TessaroSurfaceLog.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeLayout.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRendererServices.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginViewModels.h"
#include "Platform/PanelWindow/PanelWindow.h"
#include "Platform/Screens/QtScreenProvider.h"
#include "Platform/Screens/ScreenConversion.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QSurfaceFormat>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>
#include <utility>

void TessaroNotchPanel::prepareSoftwareRendering()
{
    if (!qEnvironmentVariableIsSet("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS", QByteArray::number(softwareRasterizerThreads));
}

TessaroNotchPanel::TessaroNotchPanel(const Services& services, const Platform::ScreenInfo& screen, QQmlEngine& engine,
                                     Actions actions)
    : m_model(services.surface.model), m_scroll(services.surface.scrollHandler),
      m_state(std::make_unique<TessaroNotchSurfaceState>(services.surface)), m_actions(std::move(actions)),
      m_release(services.release)
{
    setTitle(QStringLiteral("Halvana Tessaro"));
    setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus |
             Qt::NoDropShadowWindowHint);
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setAlphaBufferSize(8);
    setFormat(format);
    setColor(Qt::transparent);
    resize(width, height);
    auto* pacer = new TessaroFramePacer(*this);
    // A plug-in's lake content, whatever it changed (texts, rows, images,
    // progress), is drawn in the next frame, not behind the pace of the
    // lake's own motion (its timers roll once a second).
    if (HalvanaJSONPluginLakeManager* lakes = HalvanaJSONPluginRendererServices::of(&engine)->lakes())
        connect(lakes, &HalvanaJSONPluginLakeManager::contentsChanged, pacer, [this, pacer] {
            if (m_shownLayer == TessaroNotchSurfaceContent::Layer::pluginLake)
                pacer->promptNext();
        });

    std::weak_ptr<bool> alive = m_alive;
    m_model.cursorInsideVisualNotch = [this, alive] { return !alive.expired() && isMouseInsideVisualNotch(); };

    // Plug-in drawing follows the notch's glass style.
    HalvanaJSONPluginAppearance* appearance = &services.appearance;
    auto syncAppearance = [this, appearance] {
        appearance->setLiquidGlass(m_model.preferences().glassStyle.value() == TessaroNotchGlassStyle::liquidGlass);
    };
    syncAppearance();
    connect(&m_model.preferences().glassStyle, &TessaroSetting::valueChanged, this, syncAppearance);
    // Plug-in panels are sized by the notch's target screen and pill mode.
    connect(&m_model, &TessaroNotchModel::targetPanelChanged, HalvanaJSONPluginRendererServices::of(&engine),
            &HalvanaJSONPluginRendererServices::notchPanelDidChange);

    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tessaro/NotchSurface/TessaroNotchSurface.qml")));
    QObject* object = nullptr;
    if (component.isError())
        surfaceConsoleLine("[Halvana Tessaro][Notch] surface failed to load: " + component.errorString().toStdString());
    else
        object = component.createWithInitialProperties({{QStringLiteral("surface"), QVariant::fromValue(m_state.get())}});
    m_root = qobject_cast<QQuickItem*>(object);
    if (!m_root) {
        delete object;
    } else {
        m_root->setParentItem(contentItem());
        m_root->setParent(this);
    }

    Platform::PanelWindow::prepareBeforeMap(this);
    if (Platform::PanelWindow::isX11()) {
        // With a compositor only the input shape is set (the grown hit area);
        // without one the window's shape is the drawn notch itself, so that
        // nothing around it shows black. A compositor that starts or stops
        // while the notch is up switches between the two.
        using Mode = Platform::InputShapeFollower::Mode;
        auto* compositor = new Platform::CompositorWatch(this);
        m_shape = new Platform::InputShapeFollower(
            this,
            [this] {
                return m_shape && m_shape->mode() == Mode::windowMask ? m_state->drawnRegion() : m_state->inputRegion();
            },
            compositor->isRunning() ? Mode::inputShape : Mode::windowMask, this);
        connect(m_state.get(), &TessaroNotchSurfaceState::regionsChanged, m_shape, &Platform::InputShapeFollower::invalidate);
        connect(compositor, &Platform::CompositorWatch::changed, m_shape,
                [shape = m_shape](bool running) { shape->setMode(running ? Mode::inputShape : Mode::windowMask); });
        // The panel stays above the application's other windows (settings,
        // alerts), which the window manager stacks on the same layer.
        new Platform::StackingGuard(this, this);
    }

    // What the start-up built and dropped goes back once the first frame is out.
    connect(this, &QQuickWindow::frameSwapped, this, &TessaroNotchPanel::releaseAtRest,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    // The first hover finds its shadow's programs built; what the warm-up
    // made and dropped goes back too (on an empty shader cache it may finish
    // under a lake: then the lake's closing gives it back).
    m_warmUp = std::make_unique<TessaroNotchWarmUp>(TessaroNotchWarmUp::Services{*this, engine, *m_state, services.scheduler});
    connect(m_warmUp.get(), &TessaroNotchWarmUp::finished, this, &TessaroNotchPanel::releaseAtRest);
    connect(m_state->content(), &TessaroNotchSurfaceContent::changed, this, [this] {
        const bool lakeWasShown = isLake(std::exchange(m_shownLayer, m_state->content()->layer()));
        // Given back once the notch rests again, not under a lake opened
        // meanwhile; what closed under the lake goes then too.
        m_release.setHeld(isLake(m_shownLayer));
        if (lakeWasShown && !isLake(m_shownLayer))
            m_release.releaseSoon();
    });

    place(screen, false);
    if (m_shape)
        m_shape->applyNow();
    orderFront();
}

bool TessaroNotchPanel::isLake(TessaroNotchSurfaceContent::Layer layer)
{
    using Layer = TessaroNotchSurfaceContent::Layer;
    return layer == Layer::pluginLake || layer == Layer::musicLake;
}

// The release is held while a lake shows: an ask made under one runs once it closes.
void TessaroNotchPanel::releaseAtRest() { m_release.releaseSoon(); }

TessaroNotchPanel::~TessaroNotchPanel()
{
    *m_alive = false;
    m_model.cursorInsideVisualNotch = nullptr;
    // A panel gone (under a lake too) gives back what it held.
    m_release.setHeld(false);
    m_release.releaseSoon();
    // The views bind to the state: they go before it does.
    m_warmUp.reset();
    delete m_root;
    m_root = nullptr;
    delete m_menu;
}

QRect TessaroNotchPanel::frameFor(const Platform::ScreenInfo& screen)
{
    // System coordinates (y up): left = mid x - 494, bottom = top - 518.
    const Platform::Rect frame = screen.frame;
    const Platform::Rect system{frame.x + frame.width / 2 - width / 2.0, frame.maxY() - (height - 6.0), double(width),
                                double(height)};
    const Platform::Rect qt = Platform::toQtCoordinates(system, Platform::QtScreenProvider::primaryQtGeometry());
    return QRect(int(std::lround(qt.x)), int(std::lround(qt.y)), width, height);
}

void TessaroNotchPanel::place(const Platform::ScreenInfo& screen, bool animated)
{
    const auto& previous = m_state->screen();
    const bool otherScreen =
        previous && (previous->connectorName != screen.connectorName || previous->frame != screen.frame);
    m_state->setScreen(screen);
    const QRect target = frameFor(screen);
    if (m_move)
        m_move->stop();
    if (!animated || !QQuickWindow::isVisible()) {
        // The frame drawn for the old screen is not shown on the new one.
        if (otherScreen && m_shape && QQuickWindow::isVisible())
            m_shape->hideUntilNextFrame();
        setGeometry(target);
    } else {
        if (!m_move) {
            m_move = new QVariantAnimation(this);
            m_move->setDuration(250);
            m_move->setEasingCurve(QEasingCurve::OutCubic);
            connect(m_move, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
                setPosition(Platform::PanelWindow::topLeftHangingFrom(Platform::PanelWindow::scaledScreens(),
                                                                      value.toPointF(), size(), m_moveOverlap));
            });
            connect(m_move, &QVariantAnimation::finished, this, [this] { setPosition(m_moveTarget); });
        }
        // The move runs along the top edges in device pixels, where screens
        // of other scales meet without a jump; the panel keeps hanging from
        // the edge of the screen its middle is over.
        const QScreen* now = QQuickWindow::screen();
        const QScreen* next = Platform::QtScreenProvider::qtScreen(screen);
        const QRect nowScreen = now ? now->geometry() : geometry();
        const QRect nextScreen = next ? next->geometry() : target;
        const QPointF topNow(QRectF(geometry()).center().x(), nowScreen.top());
        const QPointF topNext(QRectF(target).center().x(), nextScreen.top());
        m_moveTarget = target.topLeft();
        m_moveOverlap = nextScreen.top() - target.top();
        m_move->setStartValue(now ? Platform::PanelWindow::scaledScreen(*now).toDevice(topNow) : topNow);
        m_move->setEndValue(next ? Platform::PanelWindow::scaledScreen(*next).toDevice(topNext) : topNext);
        m_move->start();
    }
    if (m_shape)
        m_shape->invalidate();
}

void TessaroNotchPanel::orderFront()
{
    show();
    raise();
}

bool TessaroNotchPanel::isPointInsideVisualNotch(QPointF p) const { return m_state->isPointInsideVisualNotch(p); }

bool TessaroNotchPanel::isMouseInsideVisualNotch() const
{
    return isPointInsideVisualNotch(mapFromGlobal(QCursor::pos()));
}

QString TessaroNotchPanel::contextMenuTitle(const QString& version)
{
    return version.isEmpty() ? QStringLiteral("Halvana Tessaro") : QStringLiteral("Halvana Tessaro ") + version;
}

QString TessaroNotchPanel::contextMenuTitle() const { return contextMenuTitle(QCoreApplication::applicationVersion()); }

void TessaroNotchPanel::wheelEvent(QWheelEvent* event)
{
    auto& handler = m_scroll;
    const QPointF point = event->position();
    if (m_model.contentState() == TessaroNotchContentState::pluginLake) {
        const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
        // The lake's scroll area under the pointer scrolls along its own axis.
        if (lakeWheelReachesScrollArea(hoveredLakeScrollAxis(), delta.x(), delta.y())) {
            QQuickWindow::wheelEvent(event);
            return;
        }
    }
    if (isPointInsideVisualNotch(point)) {
        handler.handleScrollEvent(TessaroScrollEvent::fromWheelEvent(*event), m_model);
        if (!isMouseInsideVisualNotch() && m_model.isHovering()) {
            handler.resetGesture();
            m_model.endHover();
        }
        event->accept();
        return;
    }
    if (m_model.isHovering()) {
        handler.resetGesture();
        m_model.endHover();
    }
    QQuickWindow::wheelEvent(event);
}

void TessaroNotchPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && m_model.contentState() != TessaroNotchContentState::pluginLake &&
        isPointInsideVisualNotch(event->position())) {
        event->accept();
        showContextMenu(event->globalPosition().toPoint());
        return;
    }
    QQuickWindow::mousePressEvent(event);
}

void TessaroNotchPanel::showContextMenu(const QPoint& globalPos)
{
    if (!contentItem())
        return;
    delete m_menu;
    m_menu = new QMenu();
    m_menu->setObjectName(QStringLiteral("notchContextMenu"));
    m_menu->setTitle(contextMenuTitle());
    m_menu->setWindowTitle(QStringLiteral("Halvana Tessaro Menu"));
    QAction* title = m_menu->addAction(contextMenuTitle());
    title->setEnabled(false);
    m_menu->addSeparator();
    QAction* settings = m_menu->addAction(QStringLiteral("Settings"));
    connect(settings, &QAction::triggered, this, [this] {
        if (m_actions.openSettings)
            m_actions.openSettings();
    });
    QAction* docs = m_menu->addAction(QStringLiteral("Documentation"));
    connect(docs, &QAction::triggered, this, [this] {
        if (m_actions.openDocumentation)
            m_actions.openDocumentation();
    });
    QAction* quit = m_menu->addAction(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(quit, &QAction::triggered, this, [this] {
        if (m_actions.quit)
            m_actions.quit();
        else
            QCoreApplication::quit();
    });
    m_menu->popup(globalPos);
}
