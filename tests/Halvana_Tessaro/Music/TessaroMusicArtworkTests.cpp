// Covers from a player's artUrl: local files, data: images and downloads,
// each refused when it is not what it claims or is too big, and the model
// never showing an old cover on a new track.
#include "Halvana_Tessaro/Music/TessaroMusicArtworkFetcher.h"
#include "Halvana_Tessaro/Music/TessaroMusicModel.h"
#include "Platform/Defaults/DefaultsStore.h"
#include "Platform/Dispatch/ManualScheduler.h"
#include "Platform/MediaPlayers/DBusMediaPlayerBus.h"
#include "Platform/MediaPlayers/FakeMprisPlayer.h"
#include "Platform/MediaPlayers/PrivateSessionBus.h"
#include "tests/support/PrivateBusEnvironment.h"
#include "Halvana_Tessaro/Music/TessaroMusicArtworkStore.h"
#include "tests/support/ImageBytes.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QQmlEngine>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <vector>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Platform;

namespace {

// 262144 bytes. The fixture's fetcher and the direct file reads share this limit, so the oversized
// inputs below are sized from it: cap + 1 for the file, cap + 10 for the data: address.
constexpr qint64 cap = 256 * 1024;

// One flat colour, so a single sampled pixel tells which cover is showing.
QByteArray png(QColor color, int side = 16) { return HalvanaTest::solidPng({side, side}, color, QImage::Format_RGB32); }

// A loopback web server with a few fixed answers.
class Server : public QTcpServer {
public:
    Server()
    {
        // No port is given, so the system picks a free one and url() reads it back through
        // serverPort(). Listening therefore has to start before an address is asked for.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
        });
    }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }

private:
    void answer(QTcpSocket* s)
    {
        // The path is the second word of the request line: "GET /red.png HTTP/1.1" gives
        // "/red.png". With no second word value(1) is empty, and the request ends in the 500
        // answer.
        const QByteArray request = s->readAll();
        const QByteArray path = request.split(' ').value(1);
        // A negative length means the body's true size is announced and the connection closed once
        // it is written. An explicit length announces that number and leaves the connection open:
        // /huge.png promises 20971520 bytes, 80 times the cap, but sends 1024, so the announced
        // size is what gives it away.
        auto send = [s](const QByteArray& status, const QByteArray& body, qint64 length = -1) {
            s->write("HTTP/1.1 " + status + "\r\nContent-Type: image/png\r\nContent-Length: "
                     + QByteArray::number(length < 0 ? body.size() : length) + "\r\nConnection: close\r\n\r\n" + body);
            if (length < 0)
                s->disconnectFromHost();
        };
        if (path == "/red.png")
            send("200 OK", png(Qt::red));
        else if (path == "/missing.png")
            send("404 Not Found", png(Qt::red)); // an image, but not the answer asked for
        else if (path == "/huge.png")
            send("200 OK", QByteArray(1024, 'x'), 20 * 1024 * 1024);
        else if (path == "/endless") {
            // No Content-Length here, so the size can't be known from the header and only counting
            // the received bytes can stop the download.
            s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\n");
            // The timer is a child of the socket and stops with it. At 64 KiB a tick, four ticks
            // reach the cap exactly and the fifth passes it.
            auto* t = new QTimer(s);
            connect(t, &QTimer::timeout, s, [s] { s->write(QByteArray(64 * 1024, 'x')); });
            t->start(5);
        } else if (path == "/slow.png")
            QTimer::singleShot(400, s, [send] { send("200 OK", png(Qt::blue)); });
        else
            send("500 Internal Server Error", {});
    }
};

// Each test gets a fresh folder, server and fetcher. The fetcher is declared last, so it is
// destroyed before the server it may still be talking to.
class Artwork : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Server server;
    TessaroMusicArtworkFetcher fetcher{TessaroMusicArtworkFetcher::Limits{cap, 2000, true}};

    QString file(const QString& name, const QByteArray& bytes)
    {
        // Opening for writing truncates, so a reused name replaces the old content. The QFile
        // closes on return, which puts the bytes on disk before the caller uses the path.
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
    std::optional<QImage> fetch(TessaroMusicArtworkFetcher& f, const QString& url)
    {
        // Turns the fetcher's callback into a plain return value. The wait has to run the event
        // loop, because the server answers on this same thread. No callback in time fails the
        // test, and the result stays empty.
        bool done = false;
        std::optional<QImage> result;
        f.fetch(url, [&](std::optional<QImage> image) {
            result = image;
            done = true;
        });
        // Only the first 80 characters go into the message, since the oversized data: address is
        // about 350000 long.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 8000)) << url.left(80).toStdString();
        return result;
    }
};

// Each store keeps its own covers (two models of one process do not see each
// other's), and an engine serves the covers of the store installed on it.
TEST(ArtworkStore, StoresStayApartAndAnEngineServesItsOwn)
{
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    TessaroMusicArtworkStore first;
    TessaroMusicArtworkStore second;
    const QString address = first.put(red);
    ASSERT_TRUE(address.startsWith(QStringLiteral("image://tessaroMusicArtwork/")));
    EXPECT_TRUE(first.image(address));
    EXPECT_FALSE(second.image(address)) << "the other store never saw it";
    EXPECT_TRUE(second.put(QImage()).isEmpty());

    // Declared after the stores, so the engine and the provider installed in it are destroyed
    // before the stores are.
    QQmlEngine engine;
    EXPECT_EQ(TessaroMusicArtworkProvider::storeOf(&engine), nullptr);
    TessaroMusicArtworkProvider::install(engine, first);
    TessaroMusicArtworkProvider::install(engine, second); // the first stays
    ASSERT_EQ(TessaroMusicArtworkProvider::storeOf(&engine), &first);
    // The engine hands back the base provider type, and requestImage() belongs to
    // QQuickImageProvider.
    auto* provider = static_cast<QQuickImageProvider*>(engine.imageProvider(QLatin1String(TessaroMusicArtworkStore::providerName)));
    QSize size;
    // A provider receives only the id, without scheme and provider name, so the part after the
    // last slash is passed. The empty requested size asks for no scaling, hence the reported 8 by
    // 8.
    EXPECT_EQ(provider->requestImage(address.mid(address.lastIndexOf('/') + 1), &size, QSize()).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(size, QSize(8, 8));

    first.remove(address);
    EXPECT_FALSE(first.image(address));
}

TEST_F(Artwork, OnlyRegularFilesWithinTheCapAreRead)
{
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // An ordinary open for reading blocks on a fifo that has no writer, which is why the loop
    // below also measures the time.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString small = file(QStringLiteral("small.png"), png(Qt::red));
    const QString big = file(QStringLiteral("big.png"), QByteArray(cap + 1, 'x'));
    const QString link = dir.filePath(QStringLiteral("link.png"));
    // The target is small.png, which is read under its own path, so a refusal here is due to the
    // link itself.
    ASSERT_EQ(::symlink(small.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
    const struct {
        QString path;
        bool read;
    } cases[] = {{small, true}, {big, false}, {fifo, false}, {QStringLiteral("/dev/zero"), false},
                 {link, false}, {dir.path(), false}, {dir.filePath(QStringLiteral("absent")), false}};
    for (const auto& c : cases) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(TessaroMusicArtworkFetcher::readRegularFile(c.path, cap).has_value(), c.read) << c.path.toStdString();
        EXPECT_LT(clock.elapsed(), 500) << "never waits on " << c.path.toStdString();
    }
}

TEST_F(Artwork, AddressesGiveACoverOrNothing)
{
    const QString cover = file(QStringLiteral("cover.png"), png(Qt::green));
    const QString notImage = file(QStringLiteral("notes.txt"), "just text");
    const QString data = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png(Qt::green).toBase64());
    const QString bigData = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(QByteArray(cap + 10, 'x').toBase64());
    const struct {
        QString url;
        bool shown;
    } cases[] = {
        {QUrl::fromLocalFile(cover).toString(), true},
        {QUrl::fromLocalFile(notImage).toString(), false},
        {QStringLiteral("file:///dev/zero"), false},
        {data, true},
        {QStringLiteral("data:text/plain;base64,aGVsbG8="), false},
        {QStringLiteral("data:image/png;base64,@@@not base64@@@"), false},
        {bigData, false},
        {server.url(QStringLiteral("/red.png")), true},
        {server.url(QStringLiteral("/missing.png")), false},
        {server.url(QStringLiteral("/huge.png")), false},
        {server.url(QStringLiteral("/endless")), false},
        {QStringLiteral("ftp://example.org/cover.png"), false},
        {QStringLiteral("relative/cover.png"), false},
    };
    // One fetcher takes all the cases in turn, so a refused address must leave it able to serve
    // the next one.
    for (const auto& c : cases) {
        const auto image = fetch(fetcher, c.url);
        EXPECT_EQ(image.has_value(), c.shown) << c.url.left(80).toStdString();
    }
}

TEST_F(Artwork, PlainHttpIsRefusedOutsideTests)
{
    // Built with the default limits, unlike the fixture's fetcher, which accepts this same
    // address.
    TessaroMusicArtworkFetcher real;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(fetch(real, server.url(QStringLiteral("/red.png"))));
    EXPECT_LT(clock.elapsed(), 500) << "refused without a download";
}

// The model with a fake player whose artUrl the test sets.
class ModelArtwork : public Artwork {
protected:
    // The bus and the model both run on this manual clock, so their scheduled work waits until a
    // test calls runReady().
    ManualScheduler clock;
    ScopedMainScheduler useClock{clock};
    TessaroMusicArtworkStore artworks;
    DefaultsStore defaults{dir.filePath(QStringLiteral("defaults.conf"))};
    std::unique_ptr<DBusMediaPlayerBus> bus;
    std::unique_ptr<FakeMprisPlayer> player;
    std::unique_ptr<TessaroMusicModel> model;

    void SetUp() override
    {
        bus = std::make_unique<DBusMediaPlayerBus>(QDBusConnection::sessionBus(), clock);
        player = std::make_unique<FakeMprisPlayer>(QStringLiteral("org.mpris.MediaPlayer2.fakeplayer"));
        player->status = QStringLiteral("Playing");
        // The model is created only after the bus has seen the player, so its first read already
        // finds one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !bus->playerNames().isEmpty(); }, 3000));
    }
    void TearDown() override
    {
        // The model goes first, because it holds a raw pointer to the bus; the bus itself lives
        // until the fixture is destroyed.
        model.reset();
        player.reset();
    }
    bool waitFor(const std::function<bool()>& condition, int ms = 3000)
    {
        // qWaitFor handles Qt events, and runReady() the work queued on the manual clock. A cover
        // may need both, so tests that use a plain qWait call runReady() themselves afterwards.
        return QTest::qWaitFor([&] {
            clock.runReady();
            return condition();
        }, ms);
    }
    void show(const QString& title, const QString& artUrl)
    {
        player->title = title;
        player->artUrl = artUrl;
        // The first call creates the model with the track already set; later calls refresh it.
        // Either way this returns once the title has arrived, which may be before the cover has,
        // so callers wait for the cover separately.
        if (!model) {
            model = std::make_unique<TessaroMusicModel>(TessaroMusicModel::Environment{bus.get(), nullptr, &fetcher, [this] { return &defaults; }}, clock, artworks);
        } else {
            model->refresh();
        }
        ASSERT_TRUE(waitFor([&] { return !model->isRefreshing() && model->songName() == title; }));
    }
    // Without a cover this is an invalid QColor, which equals none of the colours the tests
    // compare with.
    QColor shownColor() const { return model->artwork().isNull() ? QColor() : model->artwork().pixelColor(4, 4); }
};

TEST_F(ModelArtwork, ANewTrackWithAFailingCoverShowsThePlaceholder)
{
    show(QStringLiteral("First"), server.url(QStringLiteral("/red.png")));
    ASSERT_TRUE(waitFor([&] { return shownColor() == QColor(Qt::red); }));
    for (const QString& failing : {server.url(QStringLiteral("/missing.png")), QStringLiteral("http://example.org/x.png")}) {
        // The address is part of the title, so each pass waits for a title of its own.
        show(QStringLiteral("Second ") + failing, failing);
        EXPECT_TRUE(waitFor([&] { return model->artwork().isNull(); })) << "the old cover stays on the new track";
        // Gives a late answer time to arrive, to show that the cover stays empty and wasn't just
        // empty for a moment.
        QTest::qWait(200);
        clock.runReady();
        EXPECT_TRUE(model->artwork().isNull());
        EXPECT_TRUE(model->artworkSource().isEmpty());
        // Brings a cover back, so the next failing address again has an old one to clear.
        show(QStringLiteral("First"), server.url(QStringLiteral("/red.png")));
        ASSERT_TRUE(waitFor([&] { return shownColor() == QColor(Qt::red); }));
    }
}

// Between two covers the old one stays while the new one loads: never the
// placeholder, which flashed for the length of a load.
TEST_F(ModelArtwork, ANewTrackKeepsTheShownCoverUntilItsOwnArrives)
{
    show(QStringLiteral("First"), server.url(QStringLiteral("/red.png")));
    ASSERT_TRUE(waitFor([&] { return shownColor() == QColor(Qt::red); }));
    // What each change of the cover showed.
    std::vector<bool> placeholders;
    // Connected once red is showing, so only the second track's changes are recorded.
    QObject::connect(model.get(), &TessaroMusicModel::artworkChanged, model.get(),
                     [&] { placeholders.push_back(model->artworkSource().isEmpty()); });
    show(QStringLiteral("Second"), server.url(QStringLiteral("/slow.png")));
    // The server holds this answer back for 400 ms, so the new title is in place while its cover
    // is still loading.
    EXPECT_EQ(shownColor(), QColor(Qt::red));
    ASSERT_TRUE(waitFor([&] { return shownColor() == QColor(Qt::blue); }));
    // Exactly one change, straight to a cover. A detour through the placeholder would record true,
    // then false.
    EXPECT_EQ(placeholders, std::vector<bool>{false}) << "the cover went through the placeholder";
}

TEST_F(ModelArtwork, ALateCoverOfAnEarlierTrackIsDropped)
{
    show(QStringLiteral("Slow"), server.url(QStringLiteral("/slow.png")));
    const QString cover = file(QStringLiteral("green.png"), png(Qt::green));
    // Replaces the track while the slow request is still unanswered.
    show(QStringLiteral("Fast"), QUrl::fromLocalFile(cover).toString());
    ASSERT_TRUE(waitFor([&] { return shownColor() == QColor(Qt::green); }));
    QTest::qWait(600); // the slow answer arrives meanwhile
    clock.runReady();
    EXPECT_EQ(shownColor(), QColor(Qt::green));
}

TEST_F(ModelArtwork, AnUnchangedCoverIsNotFetchedAgain)
{
    show(QStringLiteral("Song"), server.url(QStringLiteral("/red.png")));
    ASSERT_TRUE(waitFor([&] { return shownColor() == QColor(Qt::red); }));
    // The address is compared because a second download of the same picture would show the same
    // red.
    const QString source = model->artworkSource();
    show(QStringLiteral("Song"), server.url(QStringLiteral("/red.png")));
    QTest::qWait(100);
    clock.runReady();
    EXPECT_EQ(model->artworkSource(), source);
}

} // namespace
