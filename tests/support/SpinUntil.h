#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace HalvanaTest {

// Spins the event loop until `done` holds, `milliseconds` at most; whether it held.
inline bool spinUntil(const std::function<bool()>& done, int milliseconds = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace HalvanaTest
