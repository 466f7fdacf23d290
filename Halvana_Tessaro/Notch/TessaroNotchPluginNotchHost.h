/*
 * Declares the adapter through which the plug-in runtime reaches the notch; it holds no state but
 * a reference to the model.
 */
#pragma once

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginHostInterfaces.h"

class TessaroNotchModel;

// The notch model as the plug-in runtime's notch.
class TessaroNotchPluginNotchHost final : public HalvanaJSONPluginNotchHost {
public:
    explicit TessaroNotchPluginNotchHost(TessaroNotchModel& model) : m_model(model) {}

    bool presentJSONPluginSneakPeek(const HalvanaJSONPluginActivityKey& key, double seconds) override;
    bool isShowingPluginLake() const override;
    void presentPluginLake(double width, double height, double cornerRadius) override;
    void close(bool suppress) override;
    bool isPillMode() const override;
    QSizeF liveActivityPanelSize(LiveActivitySize size) const override;
    double liveActivityPanelRadius(bool pill, LiveActivitySize size) const override;

private:
    // Must outlive this host; the notch model keeps its own host in a unique_ptr, so they end
    // together.
    TessaroNotchModel& m_model;
};
