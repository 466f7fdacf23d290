/*
 * Converts a LiveActivityColor to a QColor, casting each component to the float fromRgbF takes.
 */
#include "HalvanaKit/Views/LiveActivityViewColor.h"

QColor viewColor(const LiveActivityColor& color)
{
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue),
                            static_cast<float>(color.opacity));
}
