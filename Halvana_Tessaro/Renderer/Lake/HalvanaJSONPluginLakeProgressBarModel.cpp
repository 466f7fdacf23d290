/*
 * Works out what the draggable bar shows: its fraction, time labels and colours. The fraction
 * comes from the drag in progress, else from the last released value, else from the component at
 * the stored time. Getters compute on every read, and one shared signal tells the views to read
 * again. While the component is a date range the model holds one retain on the shared clock, and
 * each tick refreshes the stored time.
 */
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeProgressBarModel.h"

#include "HalvanaKit/SlotViews/NumericTextRules.h"
#include "Platform/Dispatch/Scheduler.h"

HalvanaJSONPluginLakeProgressBarModel::HalvanaJSONPluginLakeProgressBarModel(HalvanaJSONPluginLakeClock& clock, QObject* parent)
    : QObject(parent), m_now(clock.wallNow()), m_clock(&clock)
{
}

HalvanaJSONPluginLakeProgressBarModel::~HalvanaJSONPluginLakeProgressBarModel()
{
    // m_ticking stands for one outstanding retain. The guarded pointer is null if the clock went
    // first, and then there is nothing to give back.
    if (m_ticking && m_clock)
        m_clock->release();
}

void HalvanaJSONPluginLakeProgressBarModel::setComponent(const HalvanaJSONPluginComponent& component)
{
    // An equal component changes nothing, so after a release at 0.4 a patch that repeats the old
    // component leaves the bar at 0.4. The flag lets the first component through even if it equals
    // a default one.
    if (m_hasComponent && component == m_component)
        return;
    m_hasComponent = true;
    m_component = component;
    m_committedValue.reset(); // the plug-in's own progress again
    const bool ticking = isDateRangeProgress(component);
    // Acts only on a change of state, so going from one date range to another keeps a single
    // retain and a single connection.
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
    // Without ticks the stored time may be old, so it is read again for the new component.
    m_now = m_clock ? m_clock->wallNow() : Platform::WallClock::now();
    emit changed();
}

void HalvanaJSONPluginLakeProgressBarModel::stopTicking()
{
    if (!m_ticking)
        return;
    // Cleared so that the destructor does not release a second time.
    m_ticking = false;
    if (m_clock) {
        m_clock->release();
        disconnect(m_clock, nullptr, this, nullptr);
    }
}

void HalvanaJSONPluginLakeProgressBarModel::refreshTime()
{
    m_now = m_clock ? m_clock->wallNow() : Platform::WallClock::now();
    emit changed();
}

double HalvanaJSONPluginLakeProgressBarModel::fraction() const
{
    // With 0.4 committed and a drag at 0.7 this gives 0.7; cancelling the drag brings back 0.4.
    if (m_dragValue)
        return *m_dragValue;
    if (m_committedValue)
        return *m_committedValue;
    return ::progressFraction(m_component, m_now);
}

QString HalvanaJSONPluginLakeProgressBarModel::elapsedText() const
{
    // Follows the stored time and not the drag, so the label does not move with the pointer.
    return QString::fromStdString(progressElapsedText(m_component, m_now).value_or(""));
}
bool HalvanaJSONPluginLakeProgressBarModel::hasElapsedText() const { return progressElapsedText(m_component, m_now).has_value(); }
QString HalvanaJSONPluginLakeProgressBarModel::totalText() const
{
    return QString::fromStdString(progressTotalText(m_component).value_or(""));
}
bool HalvanaJSONPluginLakeProgressBarModel::hasTotalText() const { return progressTotalText(m_component).has_value(); }

QColor HalvanaJSONPluginLakeProgressBarModel::labelColor() const
{
    return dragging() ? QColor(Qt::white) : pluginColorWithAlpha(QColor(142, 142, 147), 0.9);
}

namespace {
// Splits the text the same way as the character lists, so widths and characters line up. The views
// have to draw at this size and weight for the cells to fit.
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
    return m_component.tint ? pluginTintColor(m_component.tint) : pluginColorWithAlpha(QColor(142, 142, 147), 0.95);
}

void HalvanaJSONPluginLakeProgressBarModel::dragMoved(double x, double width)
{
    if (!takesDrags())
        return;
    m_dragValue = lakeProgressDragFraction(x, width);
    emit changed();
}

void HalvanaJSONPluginLakeProgressBarModel::dragEnded(double x, double width)
{
    if (!takesDrags())
        return;
    const double v = lakeProgressDragFraction(x, width);
    // Stored before the callback runs: if the callback brings in a changed component,
    // setComponent() drops this value and the plug-in's progress shows. The drag value holds the
    // bar still until the callback returns.
    m_committedValue = v;
    if (m_onCommit)
        m_onCommit(v);
    m_dragValue.reset();
    emit changed();
}

void HalvanaJSONPluginLakeProgressBarModel::dragCancelled()
{
    // Without a drag there is nothing to undo, so no signal goes out.
    if (!m_dragValue)
        return;
    m_dragValue.reset();
    emit changed();
}
