#pragma once

// Which rows of a lake scroll list are made: those in view and a fade past
// either end at once, the rest in order as the view (or a turn of the wheel)
// nears them, so a long list costs its opening only what it shows. A row not
// made takes no room; the made rows' length is the area's content length.
// Main thread.

#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeScrollModel.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <limits>
#include <vector>

class HalvanaJSONPluginLakeRowMaker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(HalvanaJSONPluginLakeScrollModel* area READ area WRITE setArea NOTIFY areaChanged)
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
    // The list's own length along its axis (0: not laid out yet).
    Q_PROPERTY(double viewLength READ viewLength WRITE setViewLength NOTIFY viewLengthChanged)
    // Where the view of the list starts.
    Q_PROPERTY(double offset READ offset WRITE setOffset NOTIFY offsetChanged)
    // How many places the list has (its repeater's count).
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)
    Q_PROPERTY(int madeRows READ madeRows NOTIFY madeRowsChanged)

public:
    using QObject::QObject;

    HalvanaJSONPluginLakeScrollModel* area() const { return m_area; }
    void setArea(HalvanaJSONPluginLakeScrollModel* area);
    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);
    double viewLength() const { return m_viewLength; }
    void setViewLength(double length);
    double offset() const { return m_offset; }
    void setOffset(double offset);
    int count() const { return m_count; }
    void setCount(int count);
    int madeRows() const { return m_madeRows; }

    // The list is ready for rows: its own length bounds the view once it has
    // one (the lake's layout gives it), and until then `list`'s nearest
    // clipping item; the rows in view are made.
    Q_INVOKABLE void start(QQuickItem* list);
    // A repeater made a place; its row is made at once when it follows made
    // rows.
    Q_INVOKABLE void rowAdded(int index, QQuickItem* row);
    // A repeater removed a place (by its item: the list's old repeater may
    // still be removing when the other one of a new axis adds); a new list
    // starts again from its first row.
    Q_INVOKABLE void rowRemoved(QQuickItem* row);
    // Makes the rows the view shows, and a fade past its ends.
    Q_INVOKABLE void makeRowsInView();
    // Where a turn of the wheel takes the list, the rows it reaches made
    // first: a turn is not stopped at the end of the rows made so far.
    Q_INVOKABLE double wheelTarget(double angleDelta, double pixelDelta);

    // The length of the nearest clipping item around `item` (none: no bound).
    static double clippedLength(const QQuickItem& item, bool horizontal);

signals:
    void areaChanged();
    void spacingChanged();
    void viewLengthChanged();
    void offsetChanged();
    void countChanged();
    void madeRowsChanged();

private:
    bool horizontal() const;
    double rowsReach(double offset) const;
    // Makes rows in order while the made ones end before `reach`; true when
    // every row is made.
    bool makeRowsUntil(double reach);
    void setMadeRows(int made);

    QPointer<HalvanaJSONPluginLakeScrollModel> m_area;
    double m_spacing = 0;
    double m_viewLength = 0;
    double m_viewBound = std::numeric_limits<double>::infinity();
    double m_offset = 0;
    int m_count = 0;
    int m_madeRows = 0;
    bool m_started = false;
    std::vector<QPointer<QQuickItem>> m_rows;
};
