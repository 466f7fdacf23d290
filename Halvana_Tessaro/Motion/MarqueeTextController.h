#pragma once

// The timing and layout of the marquee text: one line that, when wider than
// its view, scrolls left in one seamless pass (two copies one loop apart),
// a moment after it is laid out, at once when the pointer enters, or when the
// caller reports an outside hover. The QML item draws and animates what this
// object decides; every delay runs on the main scheduler.

#include "Halvana_Tessaro/Motion/MarqueeTextFaces.h"
#include "Platform/Dispatch/OwnedTask.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class MarqueeTextController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Inputs. Text, font, colour, speed, spacing, badge and centring restart
    // the motion when they change; delay and fade width take effect later.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY inputsChanged)
    Q_PROPERTY(QString fontKey READ fontKey WRITE setFontKey NOTIFY inputsChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY inputsChanged)
    Q_PROPERTY(double speed READ speed WRITE setSpeed NOTIFY inputsChanged)
    Q_PROPERTY(double delay READ delay WRITE setDelay NOTIFY inputsChanged)
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY inputsChanged)
    Q_PROPERTY(double fadeWidth READ fadeWidth WRITE setFadeWidth NOTIFY inputsChanged)
    Q_PROPERTY(bool isExplicit READ isExplicit WRITE setIsExplicit NOTIFY inputsChanged)
    Q_PROPERTY(bool centersWhenFits READ centersWhenFits WRITE setCentersWhenFits NOTIFY inputsChanged)
    Q_PROPERTY(bool externalHover READ externalHover WRITE setExternalHover NOTIFY inputsChanged)
    // The measured text width, the view's size and the screen's scale, from the item.
    Q_PROPERTY(double measuredTextWidth READ measuredTextWidth WRITE setMeasuredTextWidth NOTIFY inputsChanged)
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY inputsChanged)
    Q_PROPERTY(double viewHeight READ viewHeight WRITE setViewHeight NOTIFY inputsChanged)
    Q_PROPERTY(double backingScale READ backingScale WRITE setBackingScale NOTIFY inputsChanged)
    Q_PROPERTY(bool inWindow READ inWindow WRITE setInWindow NOTIFY inputsChanged)

    // Outputs, by job.
    Q_PROPERTY(MarqueeTextGeometry geometry READ geometry NOTIFY stateChanged)
    Q_PROPERTY(MarqueeTextPhase phase READ phase NOTIFY stateChanged)
    Q_PROPERTY(MarqueeTextAppearance appearance READ appearance NOTIFY appearanceChanged)

public:
    explicit MarqueeTextController(QObject* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& v);
    QString fontKey() const { return m_fontKey; }
    void setFontKey(const QString& v);
    QColor color() const { return m_color; }
    void setColor(const QColor& v);
    double speed() const { return m_speed; }
    void setSpeed(double v);
    double delay() const { return m_delay; }
    void setDelay(double v);
    double spacing() const { return m_spacing; }
    void setSpacing(double v);
    double fadeWidth() const { return m_fadeWidth; }
    void setFadeWidth(double v);
    bool isExplicit() const { return m_isExplicit; }
    void setIsExplicit(bool v);
    bool centersWhenFits() const { return m_centersWhenFits; }
    void setCentersWhenFits(bool v);
    bool externalHover() const { return m_externalHover; }
    void setExternalHover(bool v);
    double measuredTextWidth() const { return m_measuredTextWidth; }
    void setMeasuredTextWidth(double v);
    double viewWidth() const { return m_viewWidth; }
    void setViewWidth(double v);
    double viewHeight() const { return m_viewHeight; }
    void setViewHeight(double v);
    double backingScale() const { return m_backingScale; }
    void setBackingScale(double v);
    bool inWindow() const { return m_inWindow; }
    void setInWindow(bool v);

    MarqueeTextGeometry geometry() const;
    MarqueeTextPhase phase() const;
    MarqueeTextAppearance appearance() const;

    // A font's text height: the ceiling of its ascender plus its descender.
    Q_INVOKABLE static double textHeight(double ascent, double descent);
    // The pointer entered the view.
    Q_INVOKABLE void pointerEntered();
    // The item's slide of pass `passNumber` ran to its end.
    Q_INVOKABLE void passFinished(int passNumber);

signals:
    void inputsChanged();
    void stateChanged();
    // The badge follows the colour as well as the layout.
    void appearanceChanged();

private:
    template <typename V>
    void setCompared(V& field, const V& value);
    template <typename V>
    void setUncompared(V& field, const V& value);
    void comparedInputChanged();
    void layout();
    void stopPass();
    void startScrollPass(bool immediate);
    double contentWidth() const;
    double fadeFraction() const;

    QString m_text;
    QString m_fontKey;
    QColor m_color = QColor(255, 255, 255);
    double m_speed = 40;
    double m_delay = 1.5;
    double m_spacing = 40;
    double m_fadeWidth = 20;
    bool m_isExplicit = false;
    bool m_centersWhenFits = false;
    bool m_externalHover = false;
    double m_measuredTextWidth = 0;
    double m_viewWidth = 0;
    double m_viewHeight = 0;
    double m_backingScale = 1;
    bool m_inWindow = false;

    double m_textWidth = 0;
    double m_loopWidth = 0;
    bool m_isOverflowing = false;
    bool m_isAnimating = false;
    bool m_isScrolling = false;
    bool m_fadeScrolling = false;
    int m_passNumber = 0;
    double m_firstCopyX = 0;
    double m_lastLayoutViewWidth = -1;
    double m_lastLayoutContentWidth = -1;
    int m_layoutCount = 0;
    Platform::OwnedTask m_passStart;
};
