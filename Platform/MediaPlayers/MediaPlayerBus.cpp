#include "Platform/MediaPlayers/MediaPlayerBus.h"

namespace Platform {

bool isShownPlayerProperty(const QString& name)
{
    static const QStringList shown = {QStringLiteral("PlaybackStatus"), QStringLiteral("Metadata"),
                                      QStringLiteral("Shuffle"), QStringLiteral("LoopStatus"),
                                      QStringLiteral("CanSeek")};
    return shown.contains(name);
}

} // namespace Platform
