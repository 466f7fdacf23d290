#pragma once

#include "Halvana_Tessaro/Documentation/TessaroLiveActivitySizeRow.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQmlEngine;

// The rows as the sizes window binds them, measured when the window opens.
class TessaroLiveActivitySizesView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the sizes window controller")
    Q_PROPERTY(QList<TessaroLiveActivitySizeRow> rows READ rows CONSTANT)
public:
    explicit TessaroLiveActivitySizesView(std::vector<TessaroLiveActivitySizeRow> rows, QObject* parent = nullptr)
        : QObject(parent), m_rows(rows.begin(), rows.end())
    {
    }
    QList<TessaroLiveActivitySizeRow> rows() const { return m_rows; }

private:
    QList<TessaroLiveActivitySizeRow> m_rows;
};

// "Documentation > Live Activity Sizes Preview": one 760 x 420 window with
// a sample music activity in each size.
class TessaroLiveActivitySizesWindowController : public QObject {
    Q_OBJECT
public:
    TessaroLiveActivitySizesWindowController(QQmlEngine& engine,
                                             std::function<std::optional<Platform::ScreenInfo>()> mainScreen,
                                             QObject* parent = nullptr);
    ~TessaroLiveActivitySizesWindowController() override;

    // Asks for the focus every time; builds the window once.
    void show();
    QQuickWindow* window() const { return m_window; }

private:
    QQmlEngine& m_engine;
    std::function<std::optional<Platform::ScreenInfo>()> m_mainScreen;
    QPointer<QQuickWindow> m_window;
};
