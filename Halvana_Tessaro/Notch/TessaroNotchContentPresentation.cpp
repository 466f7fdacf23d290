/*
 * Keeps what the notch shows; the two animated setters record the running animation before they
 * store their value.
 */
#include "Halvana_Tessaro/Notch/TessaroNotchContentPresentation.h"

void TessaroNotchContentPresentation::noteContentAnimation()
{
    m_contentAnimation = TessaroTransaction::current().value_or(TessaroAnimation());
}

void TessaroNotchContentPresentation::setContentState(TessaroNotchContentState state)
{
    // Noted first: assigning the state emits its signal, and a handler that reads contentAnimation
    // must find this change's animation.
    noteContentAnimation();
    m_contentState = state;
}

void TessaroNotchContentPresentation::setIsContentPresented(bool presented)
{
    noteContentAnimation();
    m_isContentPresented = presented;
}

void TessaroNotchContentPresentation::setPluginLake(QSizeF size, double radius)
{
    m_pluginLakeSize = size;
    m_pluginLakeRadius = radius;
    m_pluginLakeBottomHeight = 0;
}
