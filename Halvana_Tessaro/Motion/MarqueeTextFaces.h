#pragma once

// What the marquee controller decides, by job: where the copies sit
// (geometry), where the pass stands (phase) and how the badge and the fade
// mask look (appearance). Values; the controller works them out.

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

struct MarqueeTextGeometry {
    Q_GADGET
    QML_VALUE_TYPE(marqueeTextGeometry)
    Q_PROPERTY(double textWidth MEMBER textWidth CONSTANT)
    Q_PROPERTY(double contentWidth MEMBER contentWidth CONSTANT)
    Q_PROPERTY(double loopWidth MEMBER loopWidth CONSTANT)
    Q_PROPERTY(bool isOverflowing MEMBER isOverflowing CONSTANT)
    Q_PROPERTY(double firstCopyX MEMBER firstCopyX CONSTANT)
    Q_PROPERTY(bool secondCopyVisible MEMBER secondCopyVisible CONSTANT)
    // How many layouts restarted the motion (a layout that moves nothing is none).
    Q_PROPERTY(int layoutCount MEMBER layoutCount CONSTANT)
public:
    double textWidth = 0;
    double contentWidth = 0;
    double loopWidth = 0;
    bool isOverflowing = false;
    double firstCopyX = 0;
    bool secondCopyVisible = false;
    int layoutCount = 0;
    bool operator==(const MarqueeTextGeometry&) const = default;
};

// The pass is moving once its delay is over: the item slides both copies by
// -loopWidth over passDuration seconds and then reports the pass finished.
struct MarqueeTextPhase {
    Q_GADGET
    QML_VALUE_TYPE(marqueeTextPhase)
    Q_PROPERTY(bool isAnimating MEMBER isAnimating CONSTANT)
    Q_PROPERTY(bool isScrolling MEMBER isScrolling CONSTANT)
    Q_PROPERTY(int passNumber MEMBER passNumber CONSTANT)
    Q_PROPERTY(double passDuration MEMBER passDuration CONSTANT)
    Q_PROPERTY(int passDurationMilliseconds MEMBER passDurationMilliseconds CONSTANT)
public:
    bool isAnimating = false;
    bool isScrolling = false;
    int passNumber = 0;
    double passDuration = 0;
    int passDurationMilliseconds = 0;
    bool operator==(const MarqueeTextPhase&) const = default;
};

// The badge square (the text colour at 80 % of its opacity) and the fade
// mask: fraction f of the width, which edges fade, and where the fully shown
// middle begins and ends (0...1).
struct MarqueeTextAppearance {
    Q_GADGET
    QML_VALUE_TYPE(marqueeTextAppearance)
    Q_PROPERTY(double badgeX MEMBER badgeX CONSTANT)
    Q_PROPERTY(double badgeY MEMBER badgeY CONSTANT)
    Q_PROPERTY(bool badgeVisible MEMBER badgeVisible CONSTANT)
    Q_PROPERTY(QColor badgeColor MEMBER badgeColor CONSTANT)
    Q_PROPERTY(double fadeFraction MEMBER fadeFraction CONSTANT)
    Q_PROPERTY(bool fadesLeadingEdge MEMBER fadesLeadingEdge CONSTANT)
    Q_PROPERTY(bool fadesTrailingEdge MEMBER fadesTrailingEdge CONSTANT)
    Q_PROPERTY(double fadeInnerStart MEMBER fadeInnerStart CONSTANT)
    Q_PROPERTY(double fadeInnerEnd MEMBER fadeInnerEnd CONSTANT)
public:
    static constexpr double badgeWidth = 10;
    static constexpr double badgeGap = 4;
    static constexpr double badgeYOffset = -0.5;

    double badgeX = 0;
    double badgeY = 0;
    bool badgeVisible = false;
    QColor badgeColor;
    double fadeFraction = 0;
    bool fadesLeadingEdge = false;
    bool fadesTrailingEdge = false;
    double fadeInnerStart = 0;
    double fadeInnerEnd = 1;
    bool operator==(const MarqueeTextAppearance&) const = default;
};
