#pragma once

// The lake's draggable progress bar. Main thread.

#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeClock.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeLayout.h"
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginRenderer.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The draggable progress bar: its fraction, labels, and one commit per release.
class HalvanaJSONPluginLakeProgressBarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the lake nodes")
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(bool dragging READ dragging NOTIFY changed)
    Q_PROPERTY(double thickness READ thickness NOTIFY changed)
    Q_PROPERTY(bool takesDrags READ takesDrags NOTIFY changed)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY changed)
    Q_PROPERTY(bool hasElapsedText READ hasElapsedText NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(bool hasTotalText READ hasTotalText NOTIFY changed)
    Q_PROPERTY(QColor labelColor READ labelColor NOTIFY changed)
    // The labels a character a cell, digits of one width (10-point text).
    Q_PROPERTY(QStringList elapsedCharacters READ elapsedCharacters NOTIFY changed)
    Q_PROPERTY(QList<qreal> elapsedCellWidths READ elapsedCellWidths NOTIFY changed)
    Q_PROPERTY(QStringList totalCharacters READ totalCharacters NOTIFY changed)
    Q_PROPERTY(QList<qreal> totalCellWidths READ totalCellWidths NOTIFY changed)
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY changed)
    Q_PROPERTY(QColor trackColor READ trackColor CONSTANT)
public:
    explicit HalvanaJSONPluginLakeProgressBarModel(HalvanaJSONPluginLakeClock& clock, QObject* parent = nullptr);
    ~HalvanaJSONPluginLakeProgressBarModel() override;

    void setComponent(const HalvanaJSONPluginComponent& component);
    // Its node left the lake: the time it shows stays.
    void stopTicking();
    void setOnCommit(std::function<void(double)> onCommit) { m_onCommit = std::move(onCommit); }

    double fraction() const;
    bool dragging() const { return m_dragValue.has_value(); }
    double thickness() const { return lakeProgressBarThickness(dragging()); }
    bool takesDrags() const { return lakeProgressBarTakesDrags(m_component); }
    QString elapsedText() const;
    bool hasElapsedText() const;
    QString totalText() const;
    bool hasTotalText() const;
    QColor labelColor() const;
    QStringList elapsedCharacters() const;
    QList<qreal> elapsedCellWidths() const;
    QStringList totalCharacters() const;
    QList<qreal> totalCellWidths() const;
    QColor fillColor() const;
    QColor trackColor() const { return QColor::fromRgbF(1, 1, 1, 0.13); }

    // The pointer at x over a bar of width w, while pressed and when released.
    Q_INVOKABLE void dragMoved(double x, double width);
    Q_INVOKABLE void dragEnded(double x, double width);
    // The press was taken away (nothing is sent).
    Q_INVOKABLE void dragCancelled();
    // Reads the clock again (the shared tick, for date ranges).
    void refreshTime();

signals:
    void changed();

private:
    HalvanaJSONPluginComponent m_component;
    bool m_hasComponent = false;
    std::optional<double> m_dragValue;
    std::optional<double> m_committedValue;
    std::function<void(double)> m_onCommit;
    PluginTimePoint m_now;
    QPointer<HalvanaJSONPluginLakeClock> m_clock;
    bool m_ticking = false;
};
