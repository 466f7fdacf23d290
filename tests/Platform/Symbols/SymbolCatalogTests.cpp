/*
 * Checks how a symbol name becomes a picture. SymbolCatalog turns the dotted name into an SVG file
 * of the installed set and renders it tinted, with a visible fallback for unknown names;
 * SymbolImageProvider serves such pictures under addresses that carry colour and name. The shared
 * name table is checked against the same set. App icons take another path: the executable is
 * looked up among desktop entries, whose folders the fixture replaces with a temporary one.
 */
#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginSymbolNames.h"
#include "Platform/Symbols/SymbolCatalog.h"
#include "Platform/Symbols/SymbolImageProvider.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Platform::AppIconLookup;
using Platform::SymbolCatalog;
using Platform::SymbolImageProvider;

namespace {

struct NameCase {
    const char* symbol;
    const char* file; // empty: the set has no such symbol
};

class SymbolNames : public ::testing::TestWithParam<NameCase> {};

// Only the file name is compared, so the place of the set does not matter. A dotted name can map
// to a quite different file, as photo does to image, and a suffix is no promise: a known name with
// .circle added is refused when the set has no file for it.
TEST_P(SymbolNames, ResolvesToTheSetsFile)
{
    const auto& c = GetParam();
    const auto path = SymbolCatalog::filePath(QString::fromLatin1(c.symbol));
    if (*c.file == 0) {
        EXPECT_FALSE(path.has_value()) << c.symbol << " -> " << path.value_or(QString()).toStdString();
    } else {
        ASSERT_TRUE(path.has_value()) << c.symbol;
        EXPECT_EQ(QFileInfo(*path).fileName().toStdString(), std::string(c.file) + ".svg");
    }
}

// The names the renderer itself asks for, plus the dotted rule and its refusals.
INSTANTIATE_TEST_SUITE_P(Table, SymbolNames,
                         ::testing::Values(NameCase{"play.fill", "play-fill"}, NameCase{"pause.fill", "pause-fill"},
                                           NameCase{"circle.fill", "circle-fill"}, NameCase{"checkmark", "check-lg"},
                                           NameCase{"xmark", "x-lg"}, NameCase{"exclamationmark", "exclamation-lg"},
                                           NameCase{"arrow.trianglehead.2.counterclockwise.rotate.90", "arrow-repeat"},
                                           NameCase{"checkmark.circle", "check-circle"},
                                           NameCase{"checkmark.circle.fill", "check-circle-fill"},
                                           NameCase{"pause.circle", "pause-circle"}, NameCase{"xmark.circle", "x-circle"},
                                           NameCase{"exclamationmark.circle", "exclamation-circle"},
                                           NameCase{"exclamationmark.triangle.fill", "exclamation-triangle-fill"},
                                           NameCase{"app", "app"}, NameCase{"photo", "image"}, NameCase{"timer", "stopwatch"},
                                           NameCase{"puzzlepiece.fill", "puzzle-fill"},
                                           // no such symbol in the set
                                           NameCase{"no.such.symbol", ""},
                                           NameCase{"arrow.trianglehead.2.counterclockwise.rotate.90.circle", ""},
                                           // names that could reach outside the folder never resolve
                                           NameCase{"../svg/play-fill", ""}, NameCase{"play..fill", ""}, NameCase{"", ""},
                                           NameCase{"Play.Fill", ""}));

// The one table the drawing and the package checks share: every name in it
// draws from a file of the installed set, so a name a package may use never
// draws the "?" fallback.
TEST(SymbolTable, EveryNameDrawsFromTheSet)
{
    // Failures are recorded without stopping, so one run lists all the names that lack a file.
    std::size_t missing = 0;
    for (const auto& entry : HalvanaJSONPluginSymbolNames::all()) {
        const QString name = QString::fromLatin1(entry.name.data(), qsizetype(entry.name.size()));
        if (!SymbolCatalog::filePath(name)) {
            ADD_FAILURE() << std::string(entry.name) << " -> " << std::string(entry.icon) << ".svg is not in the set";
            ++missing;
        }
    }
    EXPECT_EQ(missing, 0u);
    // Without this lower bound an empty table would pass the loop.
    EXPECT_GT(HalvanaJSONPluginSymbolNames::all().size(), 500u) << "the common symbols of every kind";
}

TEST(SymbolTable, CommonNamesOfEveryKindAreKnown)
{
    for (const char* name : {"hammer.fill", "waveform", "flame.fill", "hourglass", "play.fill", "forward.fill", "bell.badge",
                             "checkmark.circle.fill", "exclamationmark.triangle.fill", "clock", "timer", "calendar",
                             "cloud.rain.fill", "sun.max.fill", "wifi", "battery.100", "lock.fill", "envelope.fill",
                             "person.2.fill", "doc.text", "folder.fill", "trash", "wrench.and.screwdriver.fill",
                             "terminal", "cart.fill", "chart.bar.fill", "house.fill", "mappin", "lightbulb.fill",
                             "gearshape.fill", "magnifyingglass", "arrow.clockwise", "chevron.right", "1.circle.fill"}) {
        EXPECT_TRUE(HalvanaJSONPluginSymbolNames::contains(name)) << name;
        EXPECT_TRUE(SymbolCatalog::filePath(QString::fromLatin1(name))) << name;
    }
    // play-fill is the name of a file, not of a symbol, and case counts in Play.Fill, so neither
    // is accepted.
    for (const char* name : {"no.such.symbol", "Play.Fill", "play-fill", "bootstrap", ""})
        EXPECT_FALSE(HalvanaJSONPluginSymbolNames::contains(name)) << name;
}

// Only a fully opaque pixel shows the tint exactly; the smoothed edge is partly transparent.
// Without one the result is an invalid colour whose red is 0, so the caller's check fails.
QColor pixelNearCentre(const QImage& image)
{
    // The first opaque pixel on the middle row.
    const int y = image.height() / 2;
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.alpha() == 255)
            return c;
    }
    return {};
}

TEST(SymbolRendering, IsTintedToTheRequestedColour)
{
    const QImage image = SymbolCatalog::render(QStringLiteral("circle.fill"), QSize(24, 24), QColor(255, 0, 0));
    ASSERT_EQ(image.size(), QSize(24, 24));
    const QColor c = pixelNearCentre(image);
    EXPECT_EQ(c.red(), 255);
    EXPECT_EQ(c.green(), 0);
    EXPECT_EQ(c.blue(), 0);
}

TEST(SymbolRendering, UnknownNameDrawsAVisibleFallback)
{
    const QImage image = SymbolCatalog::render(QStringLiteral("no.such.symbol"), QSize(24, 24), Qt::white);
    // Counts the pixels that are not fully transparent. More than 20 of the 576 rules out an empty
    // image without fixing the shape of the fallback.
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += image.pixelColor(x, y).alpha() > 0;
    EXPECT_GT(painted, 20);
}

// The address names the colour as eight lower-case hex digits (red, green,
// blue, alpha) and the symbol by its UTF-8 bytes in hex.
TEST(SymbolProvider, UrlsSpellTheColourAndNameInHex)
{
    EXPECT_EQ(SymbolImageProvider::symbolUrl(QStringLiteral("play.fill"), QColor(0, 0, 255, 128)),
              QStringLiteral("image://symbol/s/0000ff80/706c61792e66696c6c"));
    // An alpha of 0.84 is 0.84 * 255 = 214.2, rounded to 214 or d6. The empty name leaves nothing
    // behind the last slash.
    EXPECT_EQ(SymbolImageProvider::symbolUrl(QString(), QColor::fromRgbF(1, 1, 1, 0.84)),
              QStringLiteral("image://symbol/s/ffffffd6/"));
    // An HSV colour is written by its RGB value: full green at 171, which is ab. The é takes two
    // bytes in UTF-8, c3 and a9.
    EXPECT_EQ(SymbolImageProvider::symbolUrl(QStringLiteral("é"), QColor::fromHsv(120, 255, 171)),
              QStringLiteral("image://symbol/s/00ab00ff/c3a9"));
}

TEST(SymbolProvider, ServesTheUrlsItHandsOut)
{
    SymbolImageProvider provider;
    const QString url = SymbolImageProvider::symbolUrl(QStringLiteral("play.fill"), QColor(0, 0, 255, 128));
    ASSERT_TRUE(url.startsWith(QStringLiteral("image://symbol/")));
    QSize size;
    // Qt hands a provider the address without the scheme and provider name, so the test cuts them
    // off as well.
    const QImage image = provider.requestImage(url.mid(QStringLiteral("image://symbol/").size()), &size, QSize(20, 20));
    EXPECT_EQ(size, QSize(20, 20));
    bool anyBlue = false;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const QColor c = image.pixelColor(x, y);
            // The bounds are loose because the colour is half transparent: alpha is about 128 at
            // most, and storing it premultiplied can shift the channels by rounding.
            anyBlue |= c.alpha() > 100 && c.blue() > 200 && c.red() < 10;
        }
    EXPECT_TRUE(anyBlue);
}

// The folder list is state of AppIconLookup itself, shared by the tests, so SetUp points it at the
// temporary folder and TearDown resets it with an empty list.
class AppIcons : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        AppIconLookup::setApplicationFoldersForTesting({dir.path()});
    }
    void TearDown() override { AppIconLookup::setApplicationFoldersForTesting({}); }
    void write(const QString& name, const QByteArray& text)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir dir;
};

// Exec is compared by its first word, without quotes, arguments or codes such as %U. A bare word
// matches by file name, so /usr/local/bin/bare finds Exec=bare. Its Icon comes from the main
// group; the one under Desktop Action must not replace it.
TEST_F(AppIcons, FindsTheEntryThatLaunchesTheExecutable)
{
    write(QStringLiteral("other.desktop"), "[Desktop Entry]\nExec=/usr/bin/other %U\nIcon=other-icon\n");
    write(QStringLiteral("tool.desktop"), "[Desktop Entry]\nExec=\"/opt/tool/bin/tool\" --flag\nIcon=tool-icon\n");
    write(QStringLiteral("bare.desktop"), "[Desktop Entry]\nExec=bare %F\nIcon=bare-icon\n[Desktop Action x]\nIcon=wrong\n");
    struct Case {
        const char* executable;
        const char* icon;
    } cases[] = {{"/opt/tool/bin/tool", "tool-icon"}, {"/usr/local/bin/bare", "bare-icon"}, {"/usr/bin/other", "other-icon"}};
    for (const auto& c : cases)
        EXPECT_EQ(AppIconLookup::iconNameForExecutable(QString::fromLatin1(c.executable)).value_or(QString()).toStdString(),
                  c.icon)
            << c.executable;
    EXPECT_FALSE(AppIconLookup::iconNameForExecutable(QStringLiteral("/usr/bin/unknown")).has_value());
    EXPECT_FALSE(AppIconLookup::iconNameForExecutable(QString()).has_value());
}

TEST_F(AppIcons, AnAbsoluteIconPathIsLoadedAndAMissingIconGivesNone)
{
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir.filePath(QStringLiteral("red.png"))));
    // The icon is given as a full path, so no icon theme is needed. The 8 by 8 image is all red,
    // so pixel 4,4 is red at the requested size too.
    write(QStringLiteral("a.desktop"), "[Desktop Entry]\nExec=/opt/a\nIcon=" + dir.filePath(QStringLiteral("red.png")).toUtf8() + "\n");
    write(QStringLiteral("b.desktop"), "[Desktop Entry]\nExec=/opt/b\nIcon=no-such-icon-anywhere\n");
    const auto icon = AppIconLookup::icon(QStringLiteral("/opt/a"), QSize(16, 16));
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->pixelColor(4, 4), QColor(Qt::red));
    // This entry does match; only its icon cannot be found, and the result is none and not a
    // placeholder.
    EXPECT_FALSE(AppIconLookup::icon(QStringLiteral("/opt/b"), QSize(16, 16)).has_value());
}

} // namespace
