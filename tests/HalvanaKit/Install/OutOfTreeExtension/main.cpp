// Started by hand it names its bundle (what it would post its activity
// under); started by the application it would serve its scenes.
#include "HalvanaKit/ExtensionKit/HalvanaActivityPoster.h"
#include "HalvanaKit/ExtensionKit/Scenes/HalvanaExtensionSceneServer.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (HalvanaExtensionSceneServer::hostChannelDescriptor() >= 0)
        return 0;
    QCoreApplication app(argc, argv);
    const std::string bundle = HalvanaActivityPoster::mainBundleIdentifier();
    std::printf("%s\n", bundle.c_str());
    return bundle.empty() ? 1 : 0;
}
