#include "Halvana_Tessaro/Documentation/TessaroLiveActivitySizesWindowController.h"

#include "Halvana_Tessaro/Log/Logi.h"
#include "Platform/PanelWindow/DialogPlacement.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>

void TessaroLiveActivitySizesView::setRows(std::vector<TessaroLiveActivitySizeRow> rows)
{
    QList<TessaroLiveActivitySizeRow> list(rows.begin(), rows.end());
    // The rows are drawn afresh on a change: only a real one counts.
    if (list == m_rows)
        return;
    m_rows = std::move(list);
    emit rowsChanged();
}

TessaroLiveActivitySizesWindowController::TessaroLiveActivitySizesWindowController(
    QQmlEngine& engine, std::function<std::optional<Platform::ScreenInfo>()> mainScreen, Platform::MemoryRelease& release,
    QObject* parent)
    : QObject(parent), m_engine(engine), m_mainScreen(std::move(mainScreen)), m_release(release)
{
}

TessaroLiveActivitySizesWindowController::~TessaroLiveActivitySizesWindowController()
{
    delete m_window.data();
}

void TessaroLiveActivitySizesWindowController::show()
{
    if (m_window) {
        Platform::DialogPlacement::open(*m_window, Platform::DialogPlacement::currentOwner());
        return;
    }
    auto* view = new TessaroLiveActivitySizesView(currentRows());
    QQmlComponent component(&m_engine,
                            QUrl(QStringLiteral("qrc:/qt/qml/Tessaro/Documentation/TessaroLiveActivitySizesWindow.qml")));
    QObject* object = component.createWithInitialProperties({{QStringLiteral("view"), QVariant::fromValue(view)}});
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        consoleLine("[Halvana Tessaro] sizes window failed: " + component.errorString().toStdString());
        delete object;
        delete view;
        return;
    }
    view->setParent(window);
    m_window = window;
    m_view = view;
    if (QScreen* screen = window->screen()) {
        const QRect available = screen->availableGeometry();
        window->setPosition(available.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    // Closed: forgotten, and the next show builds a fresh window.
    connect(window, &QWindow::visibleChanged, this, [this, window](bool visible) {
        if (!visible && m_window == window) {
            m_window = nullptr;
            window->deleteLater();
            m_release.releaseSoon();
        }
    });
    Platform::DialogPlacement::open(*window, Platform::DialogPlacement::currentOwner());
}

std::vector<TessaroLiveActivitySizeRow> TessaroLiveActivitySizesWindowController::currentRows() const
{
    return tessaroLiveActivitySizeRows(m_mainScreen ? m_mainScreen() : std::nullopt);
}

void TessaroLiveActivitySizesWindowController::screenParametersDidChange()
{
    if (m_view)
        m_view->setRows(currentRows());
}
