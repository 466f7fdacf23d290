/*
 * Drives the content scale, halo scale and halo opacity of a pressable button through press,
 * release and cancel. A held flag pairs the calls: release and cancel do nothing without a press
 * before them. After a release the values return to 1 only when a single-shot timer fires, whereas
 * cancel returns them at once.
 */
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginPressMotion.h"

#include "Halvana_Tessaro/Motion/TessaroViewAnimations.h"

using Anim = TessaroViewAnimations;

HalvanaJSONPluginPressMotion::HalvanaJSONPluginPressMotion(QObject* parent) : QObject(parent)
{
    for (auto* value : {&m_content, &m_haloScale, &m_haloOpacity})
        connect(value, &TessaroAnimatedReal::valueChanged, this, &HalvanaJSONPluginPressMotion::motionChanged);
    m_springBack.setSingleShot(true);
    m_springBack.setInterval(springBackDelayMilliseconds);
    connect(&m_springBack, &QTimer::timeout, this, &HalvanaJSONPluginPressMotion::springBack);
}

void HalvanaJSONPluginPressMotion::setRoundedRect(bool roundedRect)
{
    if (m_roundedRect == roundedRect)
        return;
    // Read only when a press starts, so a change during a hold leaves the current scale target
    // alone.
    m_roundedRect = roundedRect;
    emit roundedRectChanged();
}

bool HalvanaJSONPluginPressMotion::press()
{
    if (m_held)
        return false;
    m_held = true;
    // Stops the timer of an earlier release, which would otherwise spring the content back during
    // this hold.
    m_springBack.stop();
    m_content.animateTo(m_roundedRect ? roundedRectPressedScale : circlePressedScale, Anim::pluginButtonPress());
    m_haloScale.animateTo(heldHaloScale, Anim::pluginButtonPress());
    return true;
}

bool HalvanaJSONPluginPressMotion::release()
{
    if (!m_held)
        return false;
    m_held = false;
    const auto fade = Anim::pluginButtonHaloFade();
    m_haloScale.animateTo(releasedHaloScale, fade);
    m_haloOpacity.animateTo(releasedHaloOpacity, fade);
    // Until this fires, the content keeps heading for its pressed scale while the halo fades.
    m_springBack.start();
    return true;
}

void HalvanaJSONPluginPressMotion::cancel()
{
    if (!m_held)
        return;
    m_held = false;
    m_springBack.stop();
    springBack();
}

void HalvanaJSONPluginPressMotion::springBack()
{
    m_content.animateTo(1, Anim::pluginButtonPress());
    m_haloScale.animateTo(1, Anim::pluginButtonPress());
    m_haloOpacity.animateTo(1, Anim::pluginButtonPress());
}

