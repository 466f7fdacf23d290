#include "Halvana_Tessaro/PluginPackages/HalvanaJSONPluginSymbols.h"

#include <set>

bool isKnownSystemSymbolName(const std::string& name)
{
    static const std::set<std::string> names = {
        "bell", "bell.fill", "bolt", "bolt.fill", "bookmark", "bookmark.fill", "calendar", "camera", "camera.fill",
        "chart.bar", "chart.bar.fill", "checkmark", "checkmark.circle", "checkmark.circle.fill", "clock", "clock.fill",
        "cloud", "cloud.fill", "cpu", "doc", "doc.fill", "envelope", "envelope.fill", "exclamationmark.triangle",
        "exclamationmark.triangle.fill", "eye", "eye.fill", "flag", "flag.fill", "folder", "folder.fill", "gear",
        "gearshape", "gearshape.fill", "globe", "heart", "heart.fill", "house", "house.fill", "info.circle",
        "info.circle.fill", "lightbulb", "lightbulb.fill", "link", "list.bullet", "lock", "lock.fill", "magnifyingglass",
        "mic", "mic.fill", "moon", "moon.fill", "music.note", "paperplane", "paperplane.fill", "pause", "pause.fill",
        "pencil", "person", "person.fill", "play", "play.fill", "plus", "puzzlepiece", "puzzlepiece.fill", "sparkles",
        "star", "star.fill", "stop", "stop.fill", "sun.max", "sun.max.fill", "terminal", "terminal.fill", "timer",
        "trash", "trash.fill", "wifi", "xmark", "xmark.circle", "xmark.circle.fill",
    };
    return names.contains(name);
}
