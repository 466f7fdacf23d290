#pragma once

// One lake scroll area: what it measured, its fades, and its claim on the
// hovered scroll axis. Main thread.

#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeLayout.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class HalvanaJSONPluginLakeScrollModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the lake nodes")
    Q_PROPERTY(bool horizontal READ horizontal NOTIFY changed)
    Q_PROPERTY(double contentLength READ contentLength WRITE setContentLength NOTIFY changed)
    Q_PROPERTY(double visibleLength READ visibleLength WRITE setVisibleLength NOTIFY changed)
    Q_PROPERTY(double offset READ offset WRITE setOffset NOTIFY changed)
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY changed)
    Q_PROPERTY(bool scrollable READ scrollable NOTIFY changed)
    Q_PROPERTY(bool showsTopFade READ showsTopFade NOTIFY changed)
    Q_PROPERTY(bool showsBottomFade READ showsBottomFade NOTIFY changed)
    Q_PROPERTY(double fadeLength READ fadeLength CONSTANT)
public:
    explicit HalvanaJSONPluginLakeScrollModel(LakeScrollAxis axis, QObject* parent = nullptr);
    ~HalvanaJSONPluginLakeScrollModel() override;

    // A new area of that axis (none: no scroll area), unscrolled and
    // unhovered; the same axis keeps what it has.
    void reset(LakeScrollAxis axis);
    void setSoftFade(std::optional<HalvanaJSONPluginSoftFade> fade);
    bool horizontal() const { return m_area.axis == LakeScrollAxis::horizontal; }
    double contentLength() const { return m_area.contentLength; }
    void setContentLength(double length);
    double visibleLength() const { return m_area.visibleLength; }
    void setVisibleLength(double length);
    double offset() const { return m_area.offset; }
    void setOffset(double offset);
    bool hovering() const { return m_area.isHovering; }
    void setHovering(bool hovering);
    bool scrollable() const { return m_area.isScrollable(); }
    bool showsTopFade() const { return m_area.showsTopFade(); }
    bool showsBottomFade() const { return m_area.showsBottomFade(); }
    double fadeLength() const { return 18; }
    const LakeScrollArea& area() const { return m_area; }

    // Where one wheel step leaves the offset.
    Q_INVOKABLE double wheelTarget(double angleDelta, double pixelDelta) const;
    // The area leaves the screen: it gives up its claim.
    Q_INVOKABLE void disappear();

signals:
    void changed();

private:
    void apply(const std::function<void(LakeScrollArea&)>& change);
    LakeScrollArea m_area;
    bool m_gone = false;
};
