#include "Halvana_Tessaro/Settings/Window/TessaroExtensionTrustSource.h"

namespace {

class NoExtensionTrust final : public TessaroExtensionTrustSource {
public:
    std::optional<TessaroExtensionTrustBadge> trustStatus(const std::optional<std::string>&, const std::string&) override
    {
        return std::nullopt;
    }
    void clearCaches() override {}
    void refreshTrustedRegistry(std::function<void(bool)> done) override
    {
        if (done)
            done(false);
    }
};

} // namespace

TessaroExtensionTrustSource& TessaroExtensionTrustSource::none()
{
    static NoExtensionTrust source;
    return source;
}
