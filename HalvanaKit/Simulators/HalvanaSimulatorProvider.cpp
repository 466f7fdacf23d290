/*
 * Converts the properties an author sets in QML into the core configuration, built afresh at each
 * call.
 */
#include "HalvanaKit/Simulators/HalvanaSimulatorProvider.h"

#include <cmath>

HalvanaSimulatorProvider::HalvanaSimulatorProvider(QObject* parent) : QObject(parent) {}

HalvanaLiveActivityConfiguration HalvanaSimulatorProvider::configuration() const
{
    std::optional<Halvana::Size> panelSize;
    // QSizeF counts as empty when either side is 0 or less, so 100 x 0 is ignored like the
    // default.
    if (!m_customPanelSize.isEmpty())
        panelSize = Halvana::Size{m_customPanelSize.width(), m_customPanelSize.height()};
    std::optional<double> radius;
    // Zero is a real radius, for square corners; NaN and infinity count as unset.
    if (std::isfinite(m_customPanelRadius) && m_customPanelRadius >= 0)
        radius = m_customPanelRadius;
    const LiveActivityColor glassText{m_liquidGlassTextColor.redF(), m_liquidGlassTextColor.greenF(),
                                      m_liquidGlassTextColor.blueF(), m_liquidGlassTextColor.alphaF()};
    // The size class is cast by number, so both enums must keep the same order.
    return HalvanaLiveActivityConfiguration(m_activityID.toStdString(), LiveActivityPriority::normal,
                                            LiveActivitySize(LiveActivitySize::Value(int(m_size))), glassText,
                                            m_supportsSneakPeek, panelSize, radius, m_leftPadding, m_rightPadding);
}
