#pragma once

// A numeric text drawn as one cell per character: when a new text has as many
// characters as the old one, only the cells whose character changed roll
// (upwards when the number grew, downwards when it shrank); any other change
// replaces every cell at once. Digits sit in cells of one fixed width, so a
// changing number never jitters (the font has no tabular-digit switch here).

#include "HalvanaKit/SlotViews/NumericTextRules.h"
#include "Platform/Interfaces/TextMeasurer.h"

#include <QAbstractListModel>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The cells of one numeric text for a Repeater. Rows are cells; a roll
// changes only the rows that changed (dataChanged: the new and the leaving
// character, the direction and the cell's roll count); a rebuild resets the
// model.
class HalvanaJSONPluginNumericTextModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool inWindow READ inWindow WRITE setInWindow NOTIFY inWindowChanged)
    Q_PROPERTY(qreal viewWidth READ viewWidth WRITE setViewWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal viewHeight READ viewHeight WRITE setViewHeight NOTIFY layoutChanged)
    Q_PROPERTY(qreal contentWidth READ contentWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal glyphHeight READ glyphHeight CONSTANT)
    Q_PROPERTY(qreal originX READ originX NOTIFY layoutChanged)
    Q_PROPERTY(qreal originY READ originY NOTIFY layoutChanged)
    Q_PROPERTY(qreal rollOffset READ rollOffset CONSTANT)
    // How long a roll takes.
    Q_PROPERTY(int rollMilliseconds READ rollMilliseconds CONSTANT)
    Q_PROPERTY(qreal fontSize READ fontSize CONSTANT)
    Q_PROPERTY(int rebuildCount READ rebuildCount NOTIFY layoutChanged)

public:
    enum Role {
        CharacterRole = Qt::UserRole + 1,
        CellXRole,
        CellWidthRole,
        PreviousCharacterRole,
        RollsUpRole,
        RollSerialRole
    };
    Q_ENUM(Role)

    explicit HalvanaJSONPluginNumericTextModel(QObject* parent = nullptr);
    HalvanaJSONPluginNumericTextModel(const Platform::TextMeasurer& measurer, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString text() const { return m_text; }
    void setText(const QString& text);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    // Applies text and colour together, as one change.
    Q_INVOKABLE void apply(const QString& text, const QColor& color);
    bool inWindow() const { return m_inWindow; }
    void setInWindow(bool inWindow);
    qreal viewWidth() const { return m_viewWidth; }
    void setViewWidth(qreal width);
    qreal viewHeight() const { return m_viewHeight; }
    void setViewHeight(qreal height);

    qreal contentWidth() const;
    qreal glyphHeight() const { return m_glyphHeight; }
    qreal originX() const;
    qreal originY() const;
    qreal rollOffset() const { return m_glyphHeight * 0.7; }
    int rollMilliseconds() const { return 300; }
    qreal fontSize() const;
    int rebuildCount() const { return m_rebuildCount; }
    QStringList characters() const { return m_characters; }

signals:
    void textChanged();
    void colorChanged();
    void inWindowChanged();
    void layoutChanged();

private:
    void applyChange(const QString& text, const QColor& color);
    void relayout();

    const Platform::TextMeasurer* m_measurer = nullptr;
    QString m_text;
    QColor m_color = QColor(255, 255, 255);
    bool m_inWindow = false;
    qreal m_viewWidth = 0;
    qreal m_viewHeight = 0;
    qreal m_glyphHeight = 0;
    QStringList m_characters;
    std::vector<double> m_widths;
    std::vector<double> m_offsets;
    QStringList m_previous;
    std::vector<int> m_rollSerials;
    bool m_rollsUp = true;
    int m_rebuildCount = 0;
};
