/*
 * Holds the presentation values of the notch as bindable Qt properties, so QML and C++ observers
 * follow them through change signals. Two of the values travel with an animation: setting the
 * content state or the presented flag also stores the animation of the running transaction, which
 * a view reads to choose its transition. The rendered content is set on its own and can lag behind
 * the content state while closing content is still on screen.
 */
#pragma once

#include "Halvana_Tessaro/Design/TessaroDesignSizes.h"
#include "Halvana_Tessaro/Motion/TessaroAnimation.h"
#include "Halvana_Tessaro/Notch/TessaroNotchContentState.h"

#include <QObject>
#include <QProperty>
#include <QSizeF>

// What the panel shows and whether it is presented, with the animation the
// last change ran in, and the open plug-in lake's size. Values only; the
// notch model decides the transitions.
class TessaroNotchContentPresentation : public QObject {
    Q_OBJECT
    Q_PROPERTY(TessaroNotchTypes::TessaroNotchContentState contentState READ contentState NOTIFY contentStateChanged)
    Q_PROPERTY(TessaroNotchTypes::TessaroNotchContentState renderedContent READ renderedContent NOTIFY renderedContentChanged)
    Q_PROPERTY(bool isContentPresented READ isContentPresented NOTIFY isContentPresentedChanged)
    Q_PROPERTY(QSizeF pluginLakeSize READ pluginLakeSize NOTIFY pluginLakeSizeChanged)
    Q_PROPERTY(double pluginLakeBottomHeight READ pluginLakeBottomHeight NOTIFY pluginLakeBottomHeightChanged)
    // The animation the last change of the content state or the presentation
    // flag ran in (none when it jumped); the surface's transitions use it.
    Q_PROPERTY(TessaroAnimation contentAnimation READ contentAnimation NOTIFY contentAnimationChanged)

public:
    explicit TessaroNotchContentPresentation(QObject* parent = nullptr) : QObject(parent) {}

    TessaroNotchContentState contentState() const { return m_contentState; }
    TessaroNotchContentState renderedContent() const { return m_renderedContent; }
    bool isContentPresented() const { return m_isContentPresented; }
    QSizeF pluginLakeSize() const { return m_pluginLakeSize; }
    double pluginLakeBottomHeight() const { return m_pluginLakeBottomHeight; }
    // No Q_PROPERTY and no signal stand behind the radius, so a view cannot bind to it; the notch
    // model reads it when the lake's bottom height changes.
    double pluginLakeRadius() const { return m_pluginLakeRadius; }
    TessaroAnimation contentAnimation() const { return m_contentAnimation; }

    // Both note the current transaction's animation.
    void setContentState(TessaroNotchContentState state);
    void setIsContentPresented(bool presented);
    // Leaves contentAnimation as it is, so swapping the drawn content does not replace the
    // animation noted for the state or the presented flag.
    void setRenderedContent(TessaroNotchContentState content) { m_renderedContent = content; }
    // A new lake starts without a bottom section.
    void setPluginLake(QSizeF size, double radius);
    // The height is kept apart from pluginLakeSize: a lake 200 high with a bottom of 60 still
    // reports 200, and the caller adds the two for the shape.
    void setPluginLakeBottomHeight(double height) { m_pluginLakeBottomHeight = height; }

signals:
    // The bindable fields below emit these when their value changes. Setting a bottom height of 0
    // while it is already 0 emits nothing.
    void contentStateChanged();
    void renderedContentChanged();
    void isContentPresentedChanged();
    void pluginLakeSizeChanged();
    void pluginLakeBottomHeightChanged();
    void contentAnimationChanged();

private:
    // Must run before the value is assigned, inside the same transaction, or the change is
    // announced with the animation of an earlier one.
    void noteContentAnimation();

    // Macro arguments are the class, the type, the field, its first value and its signal. The
    // notch starts idle and not presented.
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchContentPresentation, TessaroNotchContentState, m_contentState,
                                         TessaroNotchContentState::idle,
                                         &TessaroNotchContentPresentation::contentStateChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchContentPresentation, TessaroNotchContentState, m_renderedContent,
                                         TessaroNotchContentState::idle,
                                         &TessaroNotchContentPresentation::renderedContentChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchContentPresentation, bool, m_isContentPresented, false,
                                         &TessaroNotchContentPresentation::isContentPresentedChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchContentPresentation, QSizeF, m_pluginLakeSize,
                                         QSizeF(TessaroDesignSizes::pluginLakeNormal.width, TessaroDesignSizes::pluginLakeNormal.height),
                                         &TessaroNotchContentPresentation::pluginLakeSizeChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(TessaroNotchContentPresentation, double, m_pluginLakeBottomHeight, 0,
                                         &TessaroNotchContentPresentation::pluginLakeBottomHeightChanged)
    Q_OBJECT_BINDABLE_PROPERTY(TessaroNotchContentPresentation, TessaroAnimation, m_contentAnimation,
                               &TessaroNotchContentPresentation::contentAnimationChanged)
    double m_pluginLakeRadius = TessaroDesignSizes::pluginLakeNormal.bottomRadius;
};
