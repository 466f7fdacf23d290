/*
 * Checks how pictures supplied by a plug-in become image URLs or are refused. A package file is
 * found by the component's file name and inline bytes are read by their MIME type; the cache hands
 * out a URL whose last part is the key to the decoded picture, and its decode count shows when
 * real work was done. The fixture gives a test a package folder, a second folder outside it and an
 * empty cache. Other tests cover the lake's plug-in icon, the scaling of large pictures, and the
 * symbol a component falls back to when there is no bitmap.
 */
#include "Halvana_Tessaro/Renderer/HalvanaJSONPluginImage.h"

#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginClientIdentity.h"
#include "Platform/Symbols/SymbolCatalog.h"
#include "Halvana_Tessaro/Renderer/Lake/HalvanaJSONPluginLakeImages.h"
#include "tests/support/HostileIcons.h"
#include "tests/support/ImageBytes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using HalvanaTest::solidPng;

// A nullopt name leaves the field unset, which the table of names below tests apart from an empty
// string.
HalvanaJSONPluginComponent packageImage(std::optional<std::string> fileName)
{
    HalvanaJSONPluginComponent c;
    c.type = HalvanaJSONPluginComponentType::image;
    c.source = HalvanaJSONPluginImageSource::packageFile;
    c.fileName = std::move(fileName);
    return c;
}

// GoogleTest makes a new fixture object for each test, so folders, files and the cache's decode
// count start afresh, and QTemporaryDir removes its folder when destroyed.
class PackageFiles : public ::testing::Test {
protected:
    // A fatal failure raised directly in here keeps the test body from running, so no test works
    // in a folder that could not be made.
    void SetUp() override
    {
        ASSERT_TRUE(package.isValid());
        ASSERT_TRUE(outside.isValid());
        write(package.filePath(QStringLiteral("icon.png")), solidPng({8, 4}, Qt::red));
        // A readable picture on purpose: a link to it can then be refused only for where it leads,
        // not for what it holds.
        write(outside.filePath(QStringLiteral("secret.png")), solidPng({8, 4}, Qt::blue));
        write(package.filePath(QStringLiteral("notes.txt")), "not an image");
    }
    // Returns void because the ASSERT macros leave the function with a bare return. Opening for
    // writing truncates, so a second write to the same path replaces the content, and the file is
    // flushed and closed when it goes out of scope.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    std::optional<std::string> packagePath() const { return package.path().toStdString(); }
    QTemporaryDir package;
    QTemporaryDir outside;
    HalvanaJSONPluginImageCache images;
};

TEST_F(PackageFiles, OnlyRegularFilesInsideThePackageAreRead)
{
    // The link carries an accepted extension and sits inside the package, so its name gives no
    // ground for refusal.
    ASSERT_EQ(::symlink(outside.filePath(QStringLiteral("secret.png")).toLocal8Bit().constData(),
                        package.filePath(QStringLiteral("link.png")).toLocal8Bit().constData()),
              0);
    // A plain open of a FIFO for reading waits until some writer opens it, so a loader that opened
    // before looking at the file type would hang here rather than fail.
    ASSERT_EQ(::mkfifo(package.filePath(QStringLiteral("pipe.png")).toLocal8Bit().constData(), 0600), 0);
    QFile big(package.filePath(QStringLiteral("big.png")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(solidPng({8, 4}, Qt::red));
    // A real PNG stretched to one byte past the limit, so the size alone decides. It is closed
    // before the table runs, so the loader sees the final length.
    ASSERT_TRUE(big.resize(pluginPackageImageMaxBytes + 1));
    big.close();

    struct Case {
        const char* name;
        std::optional<std::string> fileName;
        bool image;
    } cases[] = {
        {"plain name", "icon.png", true},
        {"slash", "sub/icon.png", false},
        {"backslash", "sub\\icon.png", false},
        {"two dots before the extension", "icon..png", false},
        {"parent folder", "../secret.png", false},
        {"absent", std::nullopt, false},
        {"empty", "", false},
        {"missing file", "nothing.png", false},
        {"not an image", "notes.txt", false},
        {"link out of the package", "link.png", false},
        {"FIFO (would block a reader)", "pipe.png", false},
        {"larger than the cap", "big.png", false},
    };
    for (const auto& c : cases) {
        // The direct loader and the cache are given the same name and must agree: the cache hands
        // out a URL just where the loader finds an image.
        const auto image = pluginPackageFileImage(packagePath(), packageImage(c.fileName));
        EXPECT_EQ(image.has_value(), c.image) << c.name;
        EXPECT_EQ(images.packageFileUrl(packagePath(), packageImage(c.fileName)).has_value(),
                  c.image)
            << c.name;
    }
    EXPECT_FALSE(pluginPackageFileImage(std::nullopt, packageImage("icon.png")).has_value()) << "no package path";
}

TEST_F(PackageFiles, AFileIsReadOnceUntilItChanges)
{
    auto& cache = images;
    const auto first = cache.packageFileUrl(packagePath(), packageImage("icon.png"));
    const auto again = cache.packageFileUrl(packagePath(), packageImage("icon.png"));
    ASSERT_TRUE(first.has_value());
    // Equal URLs with a single decode show that the second call was answered from the cache.
    EXPECT_EQ(first, again);
    EXPECT_EQ(cache.decodeCount(), 1);

    // A new content (new size and change time) is read again.
    write(package.filePath(QStringLiteral("icon.png")), solidPng({16, 4}, Qt::green));
    const auto changed = cache.packageFileUrl(packagePath(), packageImage("icon.png"));
    ASSERT_TRUE(changed.has_value());
    // The URL has to change with the content, because a QML Image whose source stays equal does
    // not load again.
    EXPECT_NE(changed, first);
    EXPECT_EQ(cache.decodeCount(), 2);
    // The cache looks pictures up by the bare key, so the provider prefix is cut off first.
    const QString key = changed->mid(QStringLiteral("image://pluginimage/").size());
    EXPECT_EQ(cache.image(key)->size(), QSize(16, 4));
}

TEST(InlineImages, DecodedOnceAndRefusedWhenNotAnImage)
{
    HalvanaJSONPluginImageCache cache;
    const std::optional<std::string> declaredPNG = "image/png";
    const QByteArray png = solidPng({4, 4}, Qt::red);
    const HalvanaJSONPluginBytes bytes(png.begin(), png.end());
    const auto url = cache.inlineDataUrl(bytes, declaredPNG);
    ASSERT_TRUE(url.has_value());
    // Together with the call above, six requests for the same bytes cost one decode.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(cache.inlineDataUrl(bytes, declaredPNG), url);
    EXPECT_EQ(cache.decodeCount(), 1);

    const HalvanaJSONPluginBytes junk = {1, 2, 3, 4};
    // The first refusal raises the decode count from 1 to 2; the second must leave it there.
    EXPECT_FALSE(cache.inlineDataUrl(junk, declaredPNG).has_value());
    EXPECT_FALSE(cache.inlineDataUrl(junk, declaredPNG).has_value());
    EXPECT_EQ(cache.decodeCount(), 2) << "a refusal is remembered too";
    EXPECT_FALSE(cache.inlineDataUrl({}, declaredPNG).has_value());
}

// Inline bytes and package files are decoded as the format their MIME type or
// file name declares, never as one guessed from the content.
TEST_F(PackageFiles, InlineBytesAndPackageFilesAreDecodedOnlyAsDeclared)
{
    // Each sample is offered under both labels, so a PNG has to pass as PNG and be refused as
    // JPEG, although its bytes are readable in both cases.
    const std::pair<const char*, const char*> labels[] = {{"image/png", "png"}, {"image/jpeg", "jpg"}};
    for (const auto& sample : HalvanaTest::imageFormatSamples()) {
        // Guards the test itself: a sample Qt could not read at all would be refused for another
        // reason than its label.
        ASSERT_FALSE(QImage::fromData(sample.bytes).isNull()) << sample.name << " is readable when guessed";
        const HalvanaJSONPluginBytes bytes(sample.bytes.begin(), sample.bytes.end());
        for (const auto& [mimeType, extension] : labels) {
            // A sample may have no MIME type, and then both labels expect a refusal. The null
            // check comes first because a std::string cannot be built from a null pointer.
            const bool declared = sample.mimeType && std::string(sample.mimeType) == mimeType;
            const std::string what = std::string(sample.name) + " as " + mimeType;
            EXPECT_EQ(images.inlineDataUrl(bytes, std::string(mimeType)).has_value(), declared) << what;
            const std::string fileName = std::string("sample-") + sample.name + "." + extension;
            write(package.filePath(QString::fromStdString(fileName)), sample.bytes);
            EXPECT_EQ(pluginPackageFileImage(packagePath(), packageImage(fileName)).has_value(), declared) << what;
        }
    }
    // No declared type, no image.
    const QByteArray png = HalvanaTest::solidPng({4, 4}, Qt::red);
    EXPECT_FALSE(images.inlineDataUrl(HalvanaJSONPluginBytes(png.begin(), png.end()), std::nullopt).has_value());
}

// The lake's header shows the plug-in's icon as the install window does: as
// its name declares, from a regular file only, so nothing a hostile icon
// names is opened and the lake falls back to its symbol.
TEST(LakeIcon, ThePluginsIconIsReadOnlyAsItsNameDeclares)
{
    for (const auto& row : HalvanaTest::HostileIconFolder::everyIcon()) {
        SCOPED_TRACE(row.icon.name);
        // A new folder for each icon keeps the files of one row out of the next.
        QTemporaryDir dir;
        const std::string package = dir.filePath(QStringLiteral("Probe.halvanaplugin")).toStdString();
        HalvanaTest::HostileIconFolder icons(package, dir.filePath(QStringLiteral("host")).toStdString());
        HalvanaJSONPluginInstalledPluginInfo plugin;
        plugin.identifier = "com.example.probe";
        plugin.packagePath = package;
        plugin.executableRelativePath = "bin/run";
        plugin.iconRelativePath = row.icon.fileName;
        HalvanaJSONPluginRendererServices services;
        const auto url = lakePluginIconUrl(services, plugin);
        EXPECT_EQ(url.has_value(), row.drawn);
        // Asked of drawn icons as well as refused ones, since a picture can render and still have
        // opened another file on the way.
        EXPECT_EQ(icons.whatOpened(), "") << "opened";
        // Testing the URL as well keeps a failed expectation above from leading to a read of an
        // empty optional.
        if (url && row.drawn) {
            const auto image = services.images().image(url->mid(QStringLiteral("image://pluginimage/").size()));
            ASSERT_TRUE(image.has_value());
            // A vector icon is drawn large, not at its own 16 points.
            EXPECT_EQ(std::max(image->width(), image->height()), row.icon.fileName == "honest.svg" ? 128 : 16);
        }
    }
}

// A package file or inline image whose name or type declares no format the
// plug-in may send (another extension, none at all) is never decoded, even
// when its bytes are a readable image: nothing is guessed from the content.
TEST_F(PackageFiles, AnImageWithoutADeclaredFormatIsNeverDecoded)
{
    const QByteArray png = solidPng({4, 4}, Qt::red);
    QByteArray gif, bmp;
    // If a sample were not found by its name, its bytes would stay empty and the "readable when
    // guessed" assertion below would stop the test.
    for (const auto& sample : HalvanaTest::imageFormatSamples()) {
        if (std::string(sample.name) == "GIF")
            gif = sample.bytes;
        if (std::string(sample.name) == "BMP")
            bmp = sample.bytes;
    }
    // File name and MIME type in a row declare the same thing, so one set of bytes tests both
    // routes. The last two rows leave the format out, or stop right after the dot and the slash.
    // The SVG row relies on the SVG being the last of the samples.
    const struct {
        const char* name;
        const char* fileName;
        const char* mimeType;
        QByteArray bytes;
    } rows[] = {
        {"GIF as .gif", "sample.gif", "image/gif", gif},
        {"BMP as .bmp", "sample.bmp", "image/bmp", bmp},
        {"PNG as .webp", "sample.webp", "image/webp", png},
        {"SVG as .svg", "sample.svg", "image/svg+xml", HalvanaTest::imageFormatSamples().back().bytes},
        {"PNG with no extension", "sample", "", png},
        {"PNG ending in a dot", "sample.", "image/", png},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(QImage::fromData(row.bytes).isNull()) << "readable when guessed";
        write(package.filePath(QString::fromLatin1(row.fileName)), row.bytes);
        // The same bytes go through the file loader, the cache's file and inline routes, and the
        // decoder itself, so none of the four may guess by itself.
        EXPECT_FALSE(pluginPackageFileImage(packagePath(), packageImage(std::string(row.fileName))).has_value());
        EXPECT_FALSE(images.packageFileUrl(packagePath(), packageImage(std::string(row.fileName))).has_value());
        const HalvanaJSONPluginBytes bytes(row.bytes.begin(), row.bytes.end());
        EXPECT_FALSE(images.inlineDataUrl(bytes, std::string(row.mimeType)).has_value());
        EXPECT_FALSE(decodePluginImage(row.bytes, row.mimeType).has_value());
    }
}

TEST(InlineImages, LargeImagesAreScaledDownWhileDecoding)
{
    const auto image = decodePluginImage(solidPng({4000, 1000}, Qt::red), "image/png");
    ASSERT_TRUE(image.has_value());
    // The longer side comes down from 4000 to 1024, a factor of 0.256, and the shorter one follows
    // from 1000 to 256, so the proportions hold.
    EXPECT_EQ(image->size(), QSize(1024, 256));
}

TEST(ImageSources, FallbacksByTable)
{
    using S = HalvanaJSONPluginImageSource;
    HalvanaJSONPluginClientIdentity identity; // no paths
    auto component = [](std::optional<S> source) {
        HalvanaJSONPluginComponent c;
        c.type = HalvanaJSONPluginComponentType::image;
        c.source = source;
        return c;
    };
    // The components carry no data, file name or symbol name, so each source comes down to its
    // fallback: "app" for an unset source, a symbol or an app icon, "photo" for the sources that
    // stand for a picture. Of these, packageFile alone does not fill.
    struct Case {
        std::optional<S> source;
        const char* symbol;
        bool fills;
    } cases[] = {{std::nullopt, "app", true}, {S::sfSymbol, "app", true},     {S::appIcon, "app", true},
                 {S::inlineData, "photo", true}, {S::packageFile, "photo", false}, {S::asset, "photo", true}};
    for (const auto& c : cases) {
        const auto content = resolvePluginImage(identity, component(c.source), nullptr);
        EXPECT_EQ(content.symbolName.toStdString(), c.symbol);
        EXPECT_FALSE(content.bitmapUrl.has_value());
        EXPECT_EQ(content.fills, c.fills);
    }
    auto named = component(S::sfSymbol);
    // A symbol the component names itself takes the place of the "app" fallback.
    named.systemImage = "bell.fill";
    EXPECT_EQ(resolvePluginImage(identity, named, nullptr).symbolName, QStringLiteral("bell.fill"));
}

TEST(ImageSources, AnAppIconTheThemeLacksFallsBackToTheSymbol)
{
    QTemporaryDir apps;
    ASSERT_TRUE(apps.isValid());
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QString red = apps.filePath(QStringLiteral("red.png"));
    write(red, solidPng({8, 8}, Qt::red));
    // An absolute path in Icon= needs no icon theme, so this entry resolves whatever themes the
    // machine has.
    write(apps.filePath(QStringLiteral("found.desktop")),
                        "[Desktop Entry]\nExec=/opt/found/run\nIcon=" + red.toUtf8() + "\n");
    write(apps.filePath(QStringLiteral("lacking.desktop")),
                        "[Desktop Entry]\nExec=/opt/lacking/run\nIcon=no-such-icon-anywhere\n");
    // The folders are set through a static call and so outlast this test. They are set once the
    // entries are on disk, and reset at the end so that later tests do not look in a folder that
    // is gone.
    Platform::AppIconLookup::setApplicationFoldersForTesting({apps.path()});
    HalvanaJSONPluginComponent c;
    c.type = HalvanaJSONPluginComponentType::image;
    c.source = HalvanaJSONPluginImageSource::appIcon;
    // Two different ways to have no bitmap: "lacking" has a desktop entry whose icon cannot be
    // found, "unlisted" has no entry at all.
    struct Case {
        const char* executable;
        bool bitmap;
    } cases[] = {{"/opt/found/run", true}, {"/opt/lacking/run", false}, {"/opt/unlisted/run", false}};
    for (const auto& k : cases) {
        HalvanaJSONPluginClientIdentity identity;
        identity.executablePath = k.executable;
        const auto content = resolvePluginImage(identity, c, nullptr);
        EXPECT_EQ(content.bitmapUrl.has_value(), k.bitmap) << k.executable;
        // The symbol is filled in for all three rows, also when a bitmap was found.
        EXPECT_EQ(content.symbolName, QStringLiteral("app")) << k.executable;
    }
    Platform::AppIconLookup::setApplicationFoldersForTesting({});
}

} // namespace
