#pragma once

#include "Platform/Dispatch/Scheduler.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

// The two triangles of a previous or next button and the step that slides
// them one place on every release: a new one enters at the back, the front
// one leaves 0.2 s later. A step that finds other than two triangles (one
// still running) does nothing. The delays are not cancelled by later presses.
class TessaroTransportTriangles : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool forward READ forward WRITE setForward NOTIFY forwardChanged)
    // Each a map of id, opacity, xOffset and scale.
    Q_PROPERTY(QVariantList triangles READ triangleList NOTIFY trianglesChanged)
public:
    struct Triangle {
        int id = 0;
        double opacity = 1;
        double xOffset = 0;
        double scale = 1;
        bool operator==(const Triangle&) const = default;
    };

    explicit TessaroTransportTriangles(QObject* parent = nullptr);
    bool forward() const { return m_forward; }
    void setForward(bool forward);
    const std::vector<Triangle>& triangles() const { return m_triangles; }
    QVariantList triangleList() const;
    int nextTriangleID() const { return m_nextID; }

    // A press ended: the step follows 0.1 s later.
    Q_INVOKABLE void released();
    void step();

signals:
    void forwardChanged();
    void trianglesChanged();

private:
    Triangle* find(int id);
    bool m_forward = true;
    std::vector<Triangle> m_triangles{{0, 1, -7, 1}, {1, 1, 7, 1}};
    int m_nextID = 2;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
