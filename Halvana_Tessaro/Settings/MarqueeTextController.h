#pragma once

// The timing and layout of the marquee text: one line that, when wider than
// its view, scrolls left in one seamless pass (two copies one loop apart),
// a moment after it is laid out, at once when the pointer enters, or when the
// caller reports an outside hover. The QML item draws and animates what this
// object decides; every delay runs on the main scheduler.

#include "Platform/Dispatch/OwnedTask.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cmath>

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

    // Outputs.
    Q_PROPERTY(double textWidth READ textWidth NOTIFY stateChanged)
    Q_PROPERTY(double contentWidth READ contentWidth NOTIFY stateChanged)
    Q_PROPERTY(double loopWidth READ loopWidth NOTIFY stateChanged)
    Q_PROPERTY(bool isOverflowing READ isOverflowing NOTIFY stateChanged)
    Q_PROPERTY(bool isAnimating READ isAnimating NOTIFY stateChanged)
    // The pass is moving (its delay is over): the item slides both copies by
    // -loopWidth over passDuration seconds and then calls passFinished.
    Q_PROPERTY(bool isScrolling READ isScrolling NOTIFY stateChanged)
    Q_PROPERTY(int passNumber READ passNumber NOTIFY stateChanged)
    Q_PROPERTY(double passDuration READ passDuration NOTIFY stateChanged)
    Q_PROPERTY(double firstCopyX READ firstCopyX NOTIFY stateChanged)
    Q_PROPERTY(bool secondCopyVisible READ secondCopyVisible NOTIFY stateChanged)
    Q_PROPERTY(double badgeX READ badgeX NOTIFY stateChanged)
    Q_PROPERTY(double badgeY READ badgeY NOTIFY stateChanged)
    Q_PROPERTY(bool badgeVisible READ badgeVisible NOTIFY stateChanged)
    // The badge square: the text colour at 80 % of its opacity.
    Q_PROPERTY(QColor badgeColor READ badgeColor NOTIFY inputsChanged)
    // The fade mask: fraction f of the width, and which edges fade.
    Q_PROPERTY(double fadeFraction READ fadeFraction NOTIFY stateChanged)
    Q_PROPERTY(bool fadesLeadingEdge READ fadesLeadingEdge NOTIFY stateChanged)
    Q_PROPERTY(bool fadesTrailingEdge READ fadesTrailingEdge NOTIFY stateChanged)
    // Where the fully shown middle of the mask begins and ends (0...1).
    Q_PROPERTY(double fadeInnerStart READ fadeInnerStart NOTIFY stateChanged)
    Q_PROPERTY(double fadeInnerEnd READ fadeInnerEnd NOTIFY stateChanged)
    Q_PROPERTY(int passDurationMilliseconds READ passDurationMilliseconds NOTIFY stateChanged)
    Q_PROPERTY(int layoutCount READ layoutCount NOTIFY stateChanged)

public:
    static constexpr double badgeWidth = 10;
    static constexpr double badgeGap = 4;
    static constexpr double badgeYOffset = -0.5;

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

    double textWidth() const { return m_textWidth; }
    double contentWidth() const;
    double loopWidth() const { return m_loopWidth; }
    bool isOverflowing() const { return m_isOverflowing; }
    bool isAnimating() const { return m_isAnimating; }
    bool isScrolling() const { return m_isScrolling; }
    int passNumber() const { return m_passNumber; }
    double passDuration() const;
    double firstCopyX() const { return m_firstCopyX; }
    bool secondCopyVisible() const { return m_isOverflowing; }
    double badgeX() const { return m_textWidth + badgeGap; }
    double badgeY() const { return (m_viewHeight - badgeWidth) / 2 + badgeYOffset; }
    bool badgeVisible() const { return m_isExplicit; }
    QColor badgeColor() const;
    double fadeFraction() const;
    bool fadesLeadingEdge() const { return m_isOverflowing && m_fadeScrolling; }
    bool fadesTrailingEdge() const { return m_isOverflowing; }
    double fadeInnerStart() const { return fadesLeadingEdge() ? fadeFraction() : 0; }
    double fadeInnerEnd() const { return fadesTrailingEdge() ? 1 - fadeFraction() : 1; }
    int passDurationMilliseconds() const { return static_cast<int>(std::round(passDuration() * 1000)); }
    int layoutCount() const { return m_layoutCount; }

    // A font's text height: the ceiling of its ascender plus its descender.
    Q_INVOKABLE static double textHeight(double ascent, double descent);
    // The pointer entered the view.
    Q_INVOKABLE void pointerEntered();
    // The item's slide of pass `passNumber` ran to its end.
    Q_INVOKABLE void passFinished(int passNumber);

signals:
    void inputsChanged();
    void stateChanged();

private:
    template <typename V>
    void setCompared(V& field, const V& value);
    template <typename V>
    void setUncompared(V& field, const V& value);
    void comparedInputChanged();
    void layout();
    void stopPass();
    void startScrollPass(bool immediate);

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
