#pragma once

// Records for the view tests and the screenshot tool: surfaces written as the
// plug-in protocol's JSON.

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginManager.h"
#include "tests/support/ImageBytes.h"

#include <QBuffer>
#include <QImage>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <string>

namespace PluginViewFixtures {

inline HalvanaJSONPluginActivityRecord record(const char* surfacesJSON, LiveActivitySize size = LiveActivitySize::normal,
                                              std::optional<std::string> packagePath = std::nullopt)
{
    HalvanaJSONPluginActivityRecord r;
    r.key.clientID = QUuid::createUuid();
    r.key.clientIdentityID = "plugin.com.example.viewtest";
    r.key.activityIdentifier = "activity-1";
    r.client.id = r.key.clientID;
    r.client.identity.installedPluginIdentifier = "com.example.viewtest";
    r.client.identity.executablePath = "/usr/bin/true";
    r.client.identity.packagePath = std::move(packagePath);
    r.client.identity.processIdentifier = 42;
    r.size = size;
    r.surfaces = nlohmann::json::parse(surfacesJSON).get<HalvanaJSONPluginSurfaces>();
    return r;
}

// A small PNG as base64 text, for inline image components.
inline std::string base64Png(QSize size, QColor a, QColor b)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, (x + y) % 8 < 4 ? a : b);
    return HalvanaTest::pngBytes(image).toBase64().toStdString();
}

} // namespace PluginViewFixtures
