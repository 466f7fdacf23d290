#pragma once

#include <QDBusConnection>

#include <functional>

class QObject;

// Kit-internal: the one session-bus connection of the kit, shared by the
// posters and every state reader. Qt's default session connection never
// comes back once its daemon ends; this one watches for its end and, on the
// main thread's event loop, connects again after 0.5 s, then after twice as
// long each time up to 30 s. A process that never reached a bus does not
// keep looking (a sandboxed extension has none).
namespace HalvanaExtensionKitBus {

inline constexpr double firstRetrySeconds = 0.5;
inline constexpr double longestRetrySeconds = 30;

// The current connection; a disconnected one while the bus is away. Any thread.
QDBusConnection connection();
// Runs `joined` on the main thread each time a new connection is up, while
// `context` lives (for the kit's whole life when it is null).
void whenJoined(QObject* context, std::function<void()> joined);
// Runs `postAgain` on the main thread at each join and, for a while after
// it, shortly after each new peer on the bus: the host finds the new bus on
// its own schedule, and what was posted there before it listened is lost.
void whenToPostAgain(QObject* context, std::function<void()> postAgain);

} // namespace HalvanaExtensionKitBus
