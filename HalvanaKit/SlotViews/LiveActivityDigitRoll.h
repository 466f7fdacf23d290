#pragma once

// Draws the cells of a numeric text (a list model with the roles character,
// cellX, cellWidth, previousCharacter, rollsUp and rollSerial) and rolls the
// cells whose roll count grows: the leaving character slides out and fades
// while the new one slides in, 0.7 line heights in rollMilliseconds with an
// out-quad curve (a subclass may move its cells another way). A roll ends
// where less than half a device pixel of its travel is left: the frames after
// it would show nothing new. Along the roll, too, a frame is asked for only
// once the glyphs would be drawn half a device pixel from where the last
// frame drew them (and always where the roll arrives). Every rolling
// cell of a text runs on one clock, so a roll
// costs only the cells it touches: no item, binding or animation per cell.
// A hidden text rolls nothing: it shows its newest cells at once when shown.
// Each distinct character is drawn once into a texture and reused by every
// cell of the window's texts that shows it in the same look.

#include <QAbstractAnimation>
#include <QAbstractItemModel>
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

class LiveActivityDigitRoll : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY lookChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    // The scale the cells are shown at, so glyphs are drawn at the size they appear.
    Q_PROPERTY(double glyphScale READ glyphScale WRITE setGlyphScale NOTIFY lookChanged)
    Q_PROPERTY(double rollOffset READ rollOffset WRITE setRollOffset NOTIFY lookChanged)
    Q_PROPERTY(int rollMilliseconds READ rollMilliseconds WRITE setRollMilliseconds NOTIFY lookChanged)

public:
    explicit LiveActivityDigitRoll(QQuickItem* parent = nullptr);
    ~LiveActivityDigitRoll() override;

    QAbstractItemModel* model() const { return m_model; }
    void setModel(QAbstractItemModel* model);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    double glyphScale() const { return m_glyphScale; }
    void setGlyphScale(double scale);
    double rollOffset() const { return m_rollOffset; }
    void setRollOffset(double offset);
    int rollMilliseconds() const { return m_rollMilliseconds; }
    void setRollMilliseconds(int milliseconds);

    // What one glyph of a cell shows at the clock's present time.
    struct Glyph {
        QString character;
        double y = 0;
        double opacity = 0;
    };
    int cellCount() const { return int(m_cells.size()); }
    Glyph arriving(int cell) const;
    // The character that left the cell last ("" until the cell first rolls).
    Glyph leaving(int cell) const;
    bool rolling() const;
    // How many glyph images texts have drawn (for checks).
    static int glyphsDrawn();
    // How many frames have given this text's nodes their places (for checks).
    int framesDrawn() const { return m_framesDrawn; }

signals:
    void modelChanged();
    void lookChanged();

protected:
    // How far a cell's roll has come: 0 as it begins, 1 at rest (and for a
    // cell that does not roll). Read on the main thread at each sync.
    virtual double rollValue(std::size_t cell) const;
    // A cell's roll begins now; its leaving character and direction are set.
    virtual void beginRoll(std::size_t cell);
    // How much of a roll (as rollValue counts it) is left when it ends: the
    // last half device pixel of its travel.
    double restShortfall() const;
    bool cellRolls(std::size_t cell) const { return cell < m_cells.size() && m_cells[cell].rolling; }
    // The roll moved on: asks for a frame if that now shows.
    void rollMoved();
    // A roll value as drawn: stretched to reach 1 where the roll ends.
    double stretched(double value) const;
    // Where a cell's nodes were last put, as drawn.
    double shown(std::size_t cell) const { return m_cells[cell].shown; }
    // Whether glyphs drawn at `drawn` show what they did not at `shown`: half
    // a device pixel of travel (without one, half a colour level), or arrival.
    bool showsMore(double drawn, double shown) const;

    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    // The one clock of this text: runs while any cell rolls.
    class Clock : public QAbstractAnimation {
    public:
        explicit Clock(LiveActivityDigitRoll& owner) : m_owner(owner) { }
        int duration() const override { return -1; }

    protected:
        void updateCurrentTime(int time) override { m_owner.tick(time); }

    private:
        LiveActivityDigitRoll& m_owner;
    };

    struct Cell {
        QString character;
        QString leaving;
        double x = 0;
        double width = 0;
        bool up = true;
        int serial = 0;
        int rollStart = 0; // clock time the roll began
        bool rolling = false;
        bool dirty = true; // its nodes need another look
        double shown = 1; // the roll, as drawn, its nodes were last given
    };

    void tick(int time);
    int frameMilliseconds() const;
    void reload();
    void onDataChanged(const QModelIndex& first, const QModelIndex& last, const QList<int>& roles);
    void readRoles();
    Cell readCell(int row) const;
    void markDirty(std::size_t cell);
    void queue(std::size_t cell);
    double progress(const Cell& cell) const;
    // A cell's roll as drawn: rollValue stretched to reach 1 where the roll ends.
    double drawnValue(std::size_t cell) const;
    template <typename V>
    void setLook(V& field, const V& value, bool redraws);
    void redraw();

    QPointer<QAbstractItemModel> m_model;
    QList<QMetaObject::Connection> m_connections;
    int m_characterRole = -1;
    int m_xRole = -1;
    int m_widthRole = -1;
    int m_previousRole = -1;
    int m_upRole = -1;
    int m_serialRole = -1;
    QFont m_font;
    QColor m_color = Qt::white;
    double m_glyphScale = 1;
    double m_rollOffset = 0;
    int m_rollMilliseconds = 300;

    std::vector<Cell> m_cells;
    std::vector<std::size_t> m_dirty; // cells whose nodes change at the next sync
    int m_now = 0;
    int m_lastStart = 0;
    bool m_rebuild = true; // every cell's nodes again
    bool m_stale = false; // the cells changed while hidden: read them when shown
    int m_look = 0; // grows when glyphs must be drawn again
    int m_framesDrawn = 0;
    Clock m_clock;
};
