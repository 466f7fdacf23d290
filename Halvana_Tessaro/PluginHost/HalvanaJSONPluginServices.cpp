/*
 * Gives outside code a lasting pointer view of the process runtime, and attaches late parts to
 * both.
 */
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginServices.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginRuntime.h"

namespace HalvanaJSONPluginHost {
namespace {
HalvanaJSONPluginServices& view()
{
    static HalvanaJSONPluginServices services = HalvanaJSONPluginRuntime::process().services();
    return services;
}
} // namespace

HalvanaJSONPluginServices& processServices() { return view(); }

void setInstalledPluginSource(HalvanaJSONPluginInstalledPluginSource* source)
{
    // The view is filled once, on first use, so a later attachment must be written into it as well
    // as the runtime.
    HalvanaJSONPluginRuntime::process().attachInstalledPlugins(source);
    view().installedPlugins = source;
}

void setNotchHost(HalvanaJSONPluginNotchHost* notch)
{
    HalvanaJSONPluginRuntime::process().attachNotch(notch);
    view().notch = notch;
}

} // namespace HalvanaJSONPluginHost
