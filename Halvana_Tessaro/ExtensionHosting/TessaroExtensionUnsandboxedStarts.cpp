#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionUnsandboxedStarts.h"

#include "Platform/Defaults/DefaultsStore.h"

#include <QCryptographicHash>
#include <QFile>

#include <nlohmann/json.hpp>

namespace {

nlohmann::json stored(const Platform::DefaultsStore& defaults)
{
    if (const auto data = defaults.dataValue(TessaroExtensionUnsandboxedStarts::defaultsKey)) {
        auto value = nlohmann::json::parse(*data, nullptr, false);
        if (value.is_object())
            return value;
    }
    return nlohmann::json::object();
}

} // namespace

bool TessaroExtensionUnsandboxedStarts::isAllowed(const std::string& bundleIdentifier,
                                                  const std::string& executableSHA256) const
{
    const auto allowed = stored(m_defaults);
    const auto it = allowed.find(bundleIdentifier);
    return !executableSHA256.empty() && it != allowed.end() && it->is_string() &&
           it->get<std::string>() == executableSHA256;
}

void TessaroExtensionUnsandboxedStarts::allow(const std::string& bundleIdentifier, const std::string& executableSHA256)
{
    auto allowed = stored(m_defaults);
    allowed[bundleIdentifier] = executableSHA256;
    m_defaults.setData(defaultsKey, allowed.dump());
}

std::optional<std::string> TessaroExtensionUnsandboxedStarts::fileSHA256(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return std::nullopt;
    return hash.result().toHex().toStdString();
}
