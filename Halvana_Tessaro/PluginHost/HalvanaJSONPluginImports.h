#pragma once

// The framework types the plug-in host builds on.
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginCommand.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginOutbound.h"
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginProtocol.h"
#include "HalvanaKit/LiveActivity/LiveActivityPriority.h"
#include "HalvanaKit/LiveActivity/LiveActivitySize.h"
