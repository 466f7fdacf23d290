/*
 * Decides when text too wide for its view scrolls, and hands out geometry, phase and appearance
 * snapshots for drawing. Setters lead to layout(), which tests for overflow and starts a pass; the
 * pass waits out the delay and is then marked as scrolling. The controller does not move the text
 * itself: a pass lasts until passFinished() reports its number or a layout or changed input stops
 * it. Hovering can start a pass without the delay.
 */
#include "Halvana_Tessaro/Motion/MarqueeTextController.h"

#include <algorithm>
#include <cmath>

MarqueeTextController::MarqueeTextController(QObject* parent) : QObject(parent)
{
    // appearance() is computed from inputs and state alike, so either signal makes an earlier
    // snapshot stale.
    connect(this, &MarqueeTextController::inputsChanged, this, &MarqueeTextController::appearanceChanged);
    connect(this, &MarqueeTextController::stateChanged, this, &MarqueeTextController::appearanceChanged);
}

// For inputs that restart the marquee: a changed value stops the current pass and lays out again.
// setUncompared() leaves the pass running.
template <typename V>
void MarqueeTextController::setCompared(V& field, const V& value)
{
    if (field == value)
        return;
    field = value;
    emit inputsChanged();
    comparedInputChanged();
}

template <typename V>
void MarqueeTextController::setUncompared(V& field, const V& value)
{
    if (field == value)
        return;
    field = value;
    emit inputsChanged();
}

void MarqueeTextController::setText(const QString& v) { setCompared(m_text, v); }
void MarqueeTextController::setFontKey(const QString& v) { setCompared(m_fontKey, v); }
void MarqueeTextController::setColor(const QColor& v) { setCompared(m_color, v); }
void MarqueeTextController::setSpeed(double v) { setCompared(m_speed, v); }
void MarqueeTextController::setSpacing(double v) { setCompared(m_spacing, v); }
void MarqueeTextController::setIsExplicit(bool v) { setCompared(m_isExplicit, v); }
void MarqueeTextController::setCentersWhenFits(bool v) { setCompared(m_centersWhenFits, v); }

// Read when a pass starts, so a wait already under way keeps its old length.
void MarqueeTextController::setDelay(double v) { setUncompared(m_delay, v); }

void MarqueeTextController::setFadeWidth(double v)
{
    setUncompared(m_fadeWidth, v);
    emit stateChanged();
}

void MarqueeTextController::setExternalHover(bool v)
{
    // The test below runs even when the value is unchanged, so setting true again after a pass has
    // finished starts another.
    setUncompared(m_externalHover, v);
    if (m_externalHover && m_isOverflowing && !m_isAnimating)
        startScrollPass(true);
}

void MarqueeTextController::setMeasuredTextWidth(double v)
{
    if (m_measuredTextWidth == v)
        return;
    m_measuredTextWidth = v;
    emit inputsChanged();
    layout();
}

void MarqueeTextController::setViewWidth(double v)
{
    if (m_viewWidth == v)
        return;
    m_viewWidth = v;
    emit inputsChanged();
    layout();
}

void MarqueeTextController::setViewHeight(double v)
{
    if (m_viewHeight == v)
        return;
    m_viewHeight = v;
    emit inputsChanged();
    // The height only places the badge, so no layout is needed and a running pass goes on.
    emit stateChanged();
}

void MarqueeTextController::setBackingScale(double v)
{
    if (m_backingScale == v)
        return;
    m_backingScale = v;
    emit inputsChanged();
    layout();
}

void MarqueeTextController::setInWindow(bool v)
{
    if (m_inWindow == v)
        return;
    m_inWindow = v;
    emit inputsChanged();
    // A new window may have another scale: lay out afresh.
    m_lastLayoutViewWidth = -1;
    layout();
}

using Appearance = MarqueeTextAppearance;

double MarqueeTextController::contentWidth() const
{
    return m_isExplicit ? m_textWidth + Appearance::badgeGap + Appearance::badgeWidth : m_textWidth;
}

double MarqueeTextController::fadeFraction() const
{
    // Written as a negation so that a NaN width also gives 0. The cap of 0.5 below keeps the two
    // fades from crossing: a fade of 30 in a view of 40 would be 0.75 and becomes 0.5.
    if (!(m_viewWidth > 0))
        return 0;
    return std::min(0.5, std::max(0.0, m_fadeWidth / m_viewWidth));
}

MarqueeTextGeometry MarqueeTextController::geometry() const
{
    MarqueeTextGeometry g;
    g.textWidth = m_textWidth;
    g.contentWidth = contentWidth();
    g.loopWidth = m_loopWidth;
    g.isOverflowing = m_isOverflowing;
    g.firstCopyX = m_firstCopyX;
    g.secondCopyVisible = m_isOverflowing;
    g.layoutCount = m_layoutCount;
    return g;
}

MarqueeTextPhase MarqueeTextController::phase() const
{
    MarqueeTextPhase p;
    p.isAnimating = m_isAnimating;
    p.isScrolling = m_isScrolling;
    p.passNumber = m_passNumber;
    // A pass travels one loop width: 240 at a speed of 30 takes 8 s, reported as 8000 ms.
    p.passDuration = m_speed > 0 ? m_loopWidth / m_speed : 0;
    p.passDurationMilliseconds = static_cast<int>(std::round(p.passDuration * 1000));
    return p;
}

MarqueeTextAppearance MarqueeTextController::appearance() const
{
    Appearance a;
    a.badgeX = m_textWidth + Appearance::badgeGap;
    a.badgeY = (m_viewHeight - Appearance::badgeWidth) / 2 + Appearance::badgeYOffset;
    a.badgeVisible = m_isExplicit;
    a.badgeColor = m_color;
    a.badgeColor.setAlphaF(m_color.alphaF() * 0.8);
    a.fadeFraction = fadeFraction();
    // The leading edge fades from the start of a pass, delay included, until it finishes; the
    // trailing edge fades whenever the text overflows.
    a.fadesLeadingEdge = m_isOverflowing && m_fadeScrolling;
    a.fadesTrailingEdge = m_isOverflowing;
    a.fadeInnerStart = a.fadesLeadingEdge ? a.fadeFraction : 0;
    a.fadeInnerEnd = a.fadesTrailingEdge ? 1 - a.fadeFraction : 1;
    return a;
}

void MarqueeTextController::comparedInputChanged()
{
    // Must come before layout(), which could otherwise take an early return and keep the old pass.
    stopPass();
    m_lastLayoutViewWidth = -1;
    layout();
}

void MarqueeTextController::stopPass()
{
    m_isAnimating = false;
    m_isScrolling = false;
    m_passStart.cancel();
}

void MarqueeTextController::layout()
{
    const double w = m_viewWidth;
    if (!(w > 0))
        return;
    const double s = m_backingScale > 0 ? m_backingScale : 1;
    // Rounds up to a whole device pixel so the text is not laid out narrower than measured: 100.3
    // at scale 2 becomes 201 / 2 = 100.5.
    m_textWidth = std::ceil(m_measuredTextWidth * s) / s;
    const double content = contentWidth();
    // Content exactly as wide as the view counts as fitting.
    m_isOverflowing = content > w;
    // A layout that changes nothing leaves a running pass alone.
    if (m_isAnimating && w == m_lastLayoutViewWidth && content == m_lastLayoutContentWidth) {
        emit stateChanged();
        return;
    }
    // A view that is still growing into place (the sneak peek opening) keeps
    // the pass it has marked: its delay counts from when the text first
    // overflowed, not from the last frame of the opening.
    if (m_isAnimating && !m_isScrolling && m_isOverflowing) {
        // Recording the sizes lets an identical layout take the return above. The loop width must
        // follow too, since the waiting pass will travel it.
        m_lastLayoutViewWidth = w;
        m_lastLayoutContentWidth = content;
        m_loopWidth = content + m_spacing;
        emit stateChanged();
        return;
    }
    m_lastLayoutViewWidth = w;
    m_lastLayoutContentWidth = content;
    // Counts full layouts only; the early returns above leave it unchanged.
    ++m_layoutCount;
    m_fadeScrolling = false;
    stopPass();
    if (m_isOverflowing) {
        m_loopWidth = content + m_spacing;
        m_firstCopyX = 0;
        emit stateChanged();
        startScrollPass(false);
        return;
    }
    // Rounded to a whole unit: content of 151 in a view of 200 starts at 25, from 24.5.
    m_firstCopyX = m_centersWhenFits ? std::round((w - content) / 2) : 0;
    emit stateChanged();
}

void MarqueeTextController::startScrollPass(bool immediate)
{
    // Refusing while a pass is marked keeps passes from overlapping, so a hover during the delay
    // does not cut it short.
    if (!m_inWindow || m_isAnimating || !m_isOverflowing || !(m_speed > 0))
        return;
    m_isAnimating = true;
    m_fadeScrolling = true;
    // A fresh number per pass lets the delayed start and passFinished() ignore calls that belong
    // to an earlier one.
    const int pass = ++m_passNumber;
    if (immediate) {
        m_isScrolling = true;
        emit stateChanged();
        return;
    }
    emit stateChanged();
    m_passStart.start(Platform::seconds(std::max(0.0, m_delay)), [this, pass] {
        if (!m_isAnimating || pass != m_passNumber)
            return;
        m_isScrolling = true;
        emit stateChanged();
    });
}

double MarqueeTextController::textHeight(double ascent, double descent)
{
    // Magnitudes are added so a descent of either sign works: 12.3 and -3.4 give 16.
    return std::ceil(std::abs(ascent) + std::abs(descent));
}

void MarqueeTextController::pointerEntered()
{
    if (m_isOverflowing && !m_isAnimating)
        startScrollPass(true);
}

// The caller passes back the number it read from phase(). Afterwards the text rests until a hover
// or a new layout starts another pass.
void MarqueeTextController::passFinished(int passNumber)
{
    if (!m_isAnimating || passNumber != m_passNumber)
        return;
    m_isAnimating = false;
    m_isScrolling = false;
    m_fadeScrolling = false;
    emit stateChanged();
}
