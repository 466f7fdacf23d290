/*
 * The default trust source answers a refresh at once with "unchanged".
 */
#include "Halvana_Tessaro/Settings/Window/TessaroExtensionTrustSource.h"

void TessaroNoExtensionTrust::refreshTrustedRegistry(std::function<void(bool)> done)
{
    if (done)
        done(false);
}
