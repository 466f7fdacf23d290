#pragma once

#include "Halvana_Tessaro/Documentation/TessaroLiveActivitySizeRow.h"
#include "Platform/Memory/MemoryRelease.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQmlEngine;

// The rows as the sizes window binds them, measured again when the screens change.
class TessaroLiveActivitySizesView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the sizes window controller")
    Q_PROPERTY(QList<TessaroLiveActivitySizeRow> rows READ rows NOTIFY rowsChanged)
public:
    explicit TessaroLiveActivitySizesView(std::vector<TessaroLiveActivitySizeRow> rows, QObject* parent = nullptr)
        : QObject(parent), m_rows(rows.begin(), rows.end())
    {
    }
    QList<TessaroLiveActivitySizeRow> rows() const { return m_rows; }
    void setRows(std::vector<TessaroLiveActivitySizeRow> rows);

signals:
    void rowsChanged();

private:
    QList<TessaroLiveActivitySizeRow> m_rows;
};

// "Documentation > Live Activity Sizes Preview": one 760 x 420 window with
// a sample music activity in each size.
class TessaroLiveActivitySizesWindowController : public QObject {
    Q_OBJECT
public:
    // `release` (the process's one, asked when the window closes) outlives it.
    TessaroLiveActivitySizesWindowController(QQmlEngine& engine,
                                             std::function<std::optional<Platform::ScreenInfo>()> mainScreen,
                                             Platform::MemoryRelease& release, QObject* parent = nullptr);
    ~TessaroLiveActivitySizesWindowController() override;

    // Asks for the focus every time; builds the window once, centred.
    void show();
    QQuickWindow* window() const { return m_window; }
    TessaroLiveActivitySizesView* view() const { return m_view; }
    // The screens changed: the open window's rows follow the main screen.
    void screenParametersDidChange();

private:
    std::vector<TessaroLiveActivitySizeRow> currentRows() const;

    QQmlEngine& m_engine;
    std::function<std::optional<Platform::ScreenInfo>()> m_mainScreen;
    Platform::MemoryRelease& m_release;
    QPointer<QQuickWindow> m_window;
    QPointer<TessaroLiveActivitySizesView> m_view;
};
