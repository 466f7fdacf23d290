#pragma once

#include "HalvanaKit/LiveActivity/LiveActivityColor.h"

#include <QColor>

// The colour for views: sRGB with the components passed through unchanged
// (components outside 0...1 give an extended-range colour).
QColor viewColor(const LiveActivityColor& color);
