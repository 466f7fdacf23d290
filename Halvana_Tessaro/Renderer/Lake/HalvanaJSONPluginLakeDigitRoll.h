#pragma once

// A lake text's digit cells drawn by one item: the cells of the node's text,
// each changed character rolling up into place on the lake's text spring
// while the one it replaces rolls out above. Cells that change together
// share one spring, so a timer's tick moves one value however many of its
// cells roll, and the text is redrawn once a frame as one node tree.

#include "HalvanaKit/SlotViews/LiveActivityDigitRoll.h"
#include "Halvana_Tessaro/Motion/TessaroAnimatedValue.h"
#include "Halvana_Tessaro/Motion/TessaroAnimation.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeNode.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The cells of a lake node's text in the roles the digit roll reads; a
// changed character the node hands over as a roll grows its cell's serial.
class HalvanaJSONPluginLakeDigitCells : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setNode(HalvanaJSONPluginLakeNode* node);
    double contentWidth() const { return m_contentWidth; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void contentWidthChanged();

private:
    void sync();

    QPointer<HalvanaJSONPluginLakeNode> m_node;
    QStringList m_characters;
    QList<qreal> m_widths;
    std::vector<double> m_offsets;
    QStringList m_previous;
    std::vector<int> m_serials;
    double m_contentWidth = 0;
};

class HalvanaJSONPluginLakeDigitRoll : public LiveActivityDigitRoll {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(HalvanaJSONPluginLakeNode* node READ node WRITE setNode NOTIFY nodeChanged)
    Q_PROPERTY(TessaroAnimation animation READ animation WRITE setAnimation NOTIFY animationChanged)

public:
    explicit HalvanaJSONPluginLakeDigitRoll(QQuickItem* parent = nullptr);
    ~HalvanaJSONPluginLakeDigitRoll() override;

    HalvanaJSONPluginLakeNode* node() const { return m_node; }
    void setNode(HalvanaJSONPluginLakeNode* node);
    TessaroAnimation animation() const { return m_animation; }
    void setAnimation(const TessaroAnimation& animation);

signals:
    void nodeChanged();
    void animationChanged();

protected:
    double rollValue(std::size_t cell) const override;
    void beginRoll(std::size_t cell) override;

private:
    TessaroAnimatedReal* startingSpring();
    void springMoved(TessaroAnimatedReal* spring);
    void springRested(TessaroAnimatedReal* spring);
    double frameSeconds() const;
    int framesToNextStep(const TessaroAnimatedReal& spring) const;
    void parkStarting();
    void park(TessaroAnimatedReal* spring, int frames);
    void wake();
    void rejoin(TessaroAnimatedReal* spring);
    void rejoined();

    QPointer<HalvanaJSONPluginLakeNode> m_node;
    TessaroAnimation m_animation;
    HalvanaJSONPluginLakeDigitCells m_cells;
    // The spring each cell rolls on (none at rest), and every spring made:
    // a resting one is used again by the next roll.
    std::vector<TessaroAnimatedReal*> m_cellSprings;
    std::vector<TessaroAnimatedReal*> m_springs;
    // The spring started this turn, until the clock first moves it.
    TessaroAnimatedReal* m_starting = nullptr;
    // While its glyphs would stay within half a device pixel for frames on
    // end, a roll's spring waits off the window's clock (whose every frame
    // the window draws) and is moved on at the frame that shows again.
    QPointer<TessaroAnimationClock> m_windowClock;
    TessaroAnimationClock m_waiting;
    QPointer<TessaroAnimatedReal> m_parked;
    QElapsedTimer m_parkedSince;
    double m_parkedFor = 0;
    QTimer m_wake;
    // A spring just back on the window's clock, until the clock first moves it.
    QPointer<TessaroAnimatedReal> m_rejoined;
    int m_rejoinFrames = 0;
    QMetaObject::Connection m_rejoinWatch;
};
