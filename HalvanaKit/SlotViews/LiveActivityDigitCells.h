#pragma once

// The cells a compact text with a numeric transition is drawn in: one per
// user-perceived character, every digit in a cell of the widest digit, so a
// ticking timer keeps its edges still. When the new text has as many
// characters as the old one, the changed cells roll: downwards for a text
// that counts down, upwards otherwise; any other change replaces the cells
// at once. The cells shrink with the text down to the minimum scale; text
// that would need to shrink further is drawn as plain, truncated text.
// A plug-in's numeric text is drawn in the same cells, centred, rolling with
// the number it reads as, and replaced at once by a new colour.

#include "Platform/Interfaces/TextMeasurer.h"

#include <QAbstractListModel>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <vector>

class LiveActivityDigitCells : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY layoutChanged)
    Q_PROPERTY(int weight READ weight WRITE setWeight NOTIFY layoutChanged)
    Q_PROPERTY(bool countsDown READ countsDown WRITE setCountsDown NOTIFY layoutChanged)
    Q_PROPERTY(bool inWindow READ inWindow WRITE setInWindow NOTIFY layoutChanged)
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY layoutChanged)
    Q_PROPERTY(double minimumScale READ minimumScale WRITE setMinimumScale NOTIFY layoutChanged)
    // Cells sit against the trailing (right) edge instead of the leading one.
    Q_PROPERTY(bool trailing READ trailing WRITE setTrailing NOTIFY layoutChanged)
    // Cells sit in the middle of the view, on a whole point (trailing then has no say).
    Q_PROPERTY(bool centered READ centered WRITE setCentered NOTIFY layoutChanged)
    // The direction comes from the number the text reads as: up when it grew
    // or stayed, down when it shrank (countsDown then has no say).
    Q_PROPERTY(bool rollsWithValue READ rollsWithValue WRITE setRollsWithValue NOTIFY layoutChanged)
    // A new colour replaces the cells at once: a roll never ends in another colour.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double viewHeight READ viewHeight WRITE setViewHeight NOTIFY layoutChanged)
    Q_PROPERTY(double contentWidth READ contentWidth NOTIFY layoutChanged)
    Q_PROPERTY(double scale READ scale NOTIFY layoutChanged)
    Q_PROPERTY(double originX READ originX NOTIFY layoutChanged)
    // The line's height (rounded up), and its top when centred in viewHeight.
    Q_PROPERTY(double lineHeight READ lineHeight NOTIFY lineHeightChanged)
    Q_PROPERTY(double originY READ originY NOTIFY layoutChanged)
    Q_PROPERTY(bool fits READ fits NOTIFY layoutChanged)
    // The roll: how far a glyph travels (0.7 line heights) and for how long.
    Q_PROPERTY(double rollOffset READ rollOffset NOTIFY lineHeightChanged)
    Q_PROPERTY(int rollMilliseconds READ rollMilliseconds CONSTANT)

public:
    // A cell learns of its own roll through its row: rollSerial grows by one
    // each time it rolls, with the character that leaves and the direction.
    enum Role {
        CharacterRole = Qt::UserRole + 1,
        CellXRole,
        CellWidthRole,
        PreviousCharacterRole,
        RollsUpRole,
        RollSerialRole
    };
    Q_ENUM(Role)

    explicit LiveActivityDigitCells(QObject* parent = nullptr);
    LiveActivityDigitCells(const Platform::TextMeasurer& measurer, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString text() const { return m_text; }
    void setText(const QString& text);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size);
    int weight() const { return m_weight; }
    void setWeight(int weight);
    bool countsDown() const { return m_countsDown; }
    void setCountsDown(bool countsDown);
    bool inWindow() const { return m_inWindow; }
    void setInWindow(bool inWindow);
    double viewWidth() const { return m_viewWidth; }
    void setViewWidth(double width);
    double minimumScale() const { return m_minimumScale; }
    void setMinimumScale(double scale);
    bool trailing() const { return m_trailing; }
    void setTrailing(bool trailing);
    bool centered() const { return m_centered; }
    void setCentered(bool centered);
    bool rollsWithValue() const { return m_rollsWithValue; }
    void setRollsWithValue(bool rollsWithValue);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    // Text and colour as one change: both new at once replace the cells.
    Q_INVOKABLE void apply(const QString& text, const QColor& color);
    double viewHeight() const { return m_viewHeight; }
    void setViewHeight(double height);

    double contentWidth() const { return m_contentWidth; }
    double scale() const;
    double originX() const;
    double lineHeight() const { return m_lineHeight; }
    double originY() const;
    bool fits() const;
    double rollOffset() const { return m_lineHeight * 0.7; }
    int rollMilliseconds() const { return 300; }
    QStringList characters() const { return m_characters; }

signals:
    void textChanged();
    void colorChanged();
    void layoutChanged();
    // Apart from the layout: a view sized by its line height would otherwise
    // be told again each time its own size reaches the cells.
    void lineHeightChanged();

private:
    template <typename V>
    void setLayoutInput(V& field, const V& value);
    void relayout();
    void change(const QString& text, const QColor& color);

    const Platform::TextMeasurer* m_measurer;
    QString m_text;
    double m_fontSize = 12;
    int m_weight = 600;
    bool m_countsDown = false;
    bool m_inWindow = false;
    double m_viewWidth = 0;
    double m_minimumScale = 1;
    bool m_trailing = false;
    bool m_centered = false;
    bool m_rollsWithValue = false;
    bool m_rollsUp = true; // the last roll's direction, when it follows the value
    QColor m_color = QColor(255, 255, 255);
    double m_viewHeight = 0;
    QStringList m_characters;
    std::vector<double> m_widths;
    std::vector<double> m_offsets;
    QStringList m_previous;
    std::vector<int> m_rollSerials;
    double m_contentWidth = 0;
    double m_lineHeight = 0;
};
