// A hostile media player for the desktop tests: it takes an MPRIS name and
// plays a track with a title of `--title-bytes` characters and `--artists`
// artists, announces a change `--rate` times a second, and leaves after
// `--seconds`. Prints "ready" once it owns its name and "sent N" at the end.
#include "Platform/MediaPlayers/FakeMprisPlayer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption name("name", "bus name", "name", "org.mpris.MediaPlayer2.hostile");
    const QCommandLineOption titleBytes("title-bytes", "title length", "n", "5");
    const QCommandLineOption artists("artists", "artist count", "n", "1");
    const QCommandLineOption rate("rate", "changes a second", "n", "0");
    const QCommandLineOption seconds("seconds", "time on the bus", "s", "3");
    parser.addOptions({name, titleBytes, artists, rate, seconds});
    parser.process(app);

    Platform::FakeMprisPlayer player(parser.value(name));
    if (!player.isRegistered())
        return 2;
    player.status = QStringLiteral("Playing");
    player.title = QString(parser.value(titleBytes).toInt(), QLatin1Char('t'));
    player.artists.clear();
    for (int i = 0; i < parser.value(artists).toInt(); ++i)
        player.artists << QStringLiteral("Artist %1").arg(i);
    player.announce();
    std::printf("ready\n");
    std::fflush(stdout);

    const qint64 perSecond = parser.value(rate).toLongLong();
    const qint64 lifetimeMs = qint64(parser.value(seconds).toDouble() * 1000);
    QElapsedTimer clock;
    clock.start();
    qint64 sent = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        const qint64 elapsed = clock.elapsed();
        for (const qint64 due = elapsed * perSecond / 1000; sent < due; ++sent)
            player.announce({QStringLiteral("PlaybackStatus")});
        if (elapsed < lifetimeMs)
            return;
        tick.stop();
        player.quit();
        std::printf("sent %lld\n", static_cast<long long>(sent));
        std::fflush(stdout);
        app.quit();
    });
    tick.start();
    return app.exec();
}
