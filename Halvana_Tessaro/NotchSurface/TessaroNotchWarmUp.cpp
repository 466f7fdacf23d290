#include "Halvana_Tessaro/NotchSurface/TessaroNotchWarmUp.h"

#include "Halvana_Tessaro/NotchSurface/TessaroNotchSurfaceState.h"
#include "Halvana_Tessaro/NotchSurface/TessaroSurfaceLog.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

TessaroNotchWarmUp::TessaroNotchWarmUp(const Services& services, QObject* parent)
    : QObject(parent), m_window(services.window), m_engine(services.engine), m_surface(services.surface),
      m_start(services.scheduler)
{
    connect(&m_window, &QQuickWindow::frameSwapped, this,
            [this] { m_start.start(std::chrono::milliseconds(delayMs), [this] { begin(); }); },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

TessaroNotchWarmUp::~TessaroNotchWarmUp() { delete m_item; }

void TessaroNotchWarmUp::begin()
{
    if (m_stage != Stage::waiting)
        return;
    QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Tessaro/NotchSurface/TessaroNotchWarmUp.qml")));
    QObject* object = component.isError()
                          ? nullptr
                          : component.createWithInitialProperties({{QStringLiteral("surface"), QVariant::fromValue(&m_surface)}});
    m_item = qobject_cast<QQuickItem*>(object);
    if (!m_item) {
        surfaceConsoleLine("[Halvana Tessaro][Notch] warm-up failed to load: " + component.errorString().toStdString());
        delete object;
        end();
        return;
    }
    m_item->setParent(this);
    m_item->setParentItem(m_window.contentItem());
    // Left of the window by more than its width: no pixel of it reaches the window.
    m_item->setPosition(QPointF(-2.0 * std::max(m_window.width(), int(m_item->width())), 0));
    m_item->setZ(-1000);
    m_steps = m_item->property("steps").toInt();
    m_stage = Stage::drawing;
    m_frames = connect(&m_window, &QQuickWindow::frameSwapped, this, &TessaroNotchWarmUp::frameDrawn, Qt::QueuedConnection);
    m_window.update();
}

void TessaroNotchWarmUp::frameDrawn()
{
    if (m_stage != Stage::drawing || ++m_framesOfStep < framesPerStep) {
        m_window.update();
        return;
    }
    m_framesOfStep = 0;
    if (++m_step >= m_steps) {
        end();
        return;
    }
    m_item->setProperty("step", m_step);
    m_window.update();
}

void TessaroNotchWarmUp::end()
{
    disconnect(m_frames);
    m_stage = Stage::done;
    if (m_item) {
        m_item->setParentItem(nullptr);
        m_item->deleteLater();
    }
    m_window.update();
    emit finished();
}
