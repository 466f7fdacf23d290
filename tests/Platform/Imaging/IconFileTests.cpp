// Icons of packages and bundles: decoded only as their names declare, from
// regular files only, and an SVG only when it draws from itself alone.
#include "Platform/Imaging/ImageDecoding.h"

#include "tests/support/HostileIcons.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Platform::Imaging::declaredIconFormat;
using Platform::Imaging::isSelfContainedSvg;
using Platform::Imaging::readIconFile;

// An icon must fail in two ways at once: no image comes back, and the record of opened files stays
// empty. A decoder that opened the named file and then gave up would pass the first check and fail
// the second.
TEST(IconFiles, EachHostileIconIsRefusedWithoutOpeningWhatItNames)
{
    for (const auto& icon : HalvanaTest::HostileIconFolder::hostile()) {
        SCOPED_TRACE(icon.name);
        // Fresh folders for each icon, so that what the record shows was opened on account of this
        // icon alone.
        QTemporaryDir dir;
        HalvanaTest::HostileIconFolder icons(dir.filePath("package").toStdString(), dir.filePath("host").toStdString());
        EXPECT_FALSE(readIconFile(icons.path(icon.fileName), 64).has_value());
        EXPECT_EQ(icons.whatOpened(), "") << "opened";
    }
    // The counterpart to the loop above: a reader that refused everything would pass there and
    // fail here.
    for (const auto& icon : HalvanaTest::HostileIconFolder::honest()) {
        SCOPED_TRACE(icon.name);
        QTemporaryDir dir;
        HalvanaTest::HostileIconFolder icons(dir.filePath("package").toStdString(), dir.filePath("host").toStdString());
        const auto image = readIconFile(icons.path(icon.fileName), 64);
        ASSERT_TRUE(image.has_value());
        // The PNG keeps its 16 pixels; the SVG is drawn at the size asked for.
        EXPECT_EQ(image->width(), icon.fileName == "honest.svg" ? 64 : 16);
    }
}

// The last suffix of the file name decides, whatever its case. A name that is nothing but a suffix
// declares no format, nor does a dot in a folder's name, and "icon.png.txt" is not a png. The
// empty string stands for no accepted format.
TEST(IconFiles, TheNameDeclaresTheFormat)
{
    const struct {
        const char* name;
        const char* format;
    } rows[] = {
        {"icon.png", "png"},        {"ICON.PNG", "png"},     {"icon.jpg", "jpeg"}, {"icon.jpeg", "jpeg"},
        {"Resources/icon.svg", "svg"}, {"icon.SVG", "svg"},  {"icon", ""},         {".png", ""},
        {"icon.gif", ""},           {"icon.bmp", ""},        {"icon.svgz", ""},    {"icon.png.txt", ""},
        {"folder.png/icon", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(declaredIconFormat(row.name), QByteArray(row.format)) << row.name;
}

// References are accepted in the rows where they begin with # and so stay within the document.
// Inline data is refused along with paths and other files, and so is a style import even when its
// address begins with #.
TEST(IconFiles, AnSvgIsDrawnOnlyWhenItDrawsFromItselfAlone)
{
    // The x in the raw string's delimiter is needed: rows such as the gradient contain a closing
    // bracket followed by a quote, which would end a plain raw string early.
    const QByteArray open = R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">)x";
    const struct {
        const char* name;
        QByteArray text;
        bool selfContained;
    } rows[] = {
        {"a path", open + R"x(<path d="M0 0h4v4z"/></svg>)x", true},
        {"a gradient of its own", open + R"x(<defs><linearGradient id="g"/></defs><rect fill="url(#g)"/></svg>)x", true},
        {"a use of its own element", open + R"x(<use xlink:href="#a"/></svg>)x", true},
        {"an image naming a path", open + R"x(<image xlink:href="/etc/hostname"/></svg>)x", false},
        {"an image of inline data", open + R"x(<image xlink:href="data:image/png;base64,AAAA"/></svg>)x", false},
        {"a use of another file", open + R"x(<use xlink:href="other.svg#a"/></svg>)x", false},
        {"a plain href", open + R"x(<a href="file:///etc/hostname"><path d="M0 0"/></a></svg>)x", false},
        {"a fill from another file", open + R"x(<rect fill="url(other.svg#g)"/></svg>)x", false},
        {"a style import", open + R"x(<style>@import url(#x);</style></svg>)x", false},
        {"an entity", QByteArray(R"x(<!DOCTYPE svg [<!ENTITY e SYSTEM "/etc/hostname">]>)x") + open + "&e;</svg>", false},
        {"a script", open + R"x(<script>x</script></svg>)x", false},
        {"a foreign object", open + R"x(<foreignObject/></svg>)x", false},
        {"not an svg", "<html/>", false},
        {"broken", open + "<path", false},
        {"empty", "", false},
    };
    // Text that stops inside a tag, text with another root element and empty text count as not
    // self-contained, so a caller needs no separate check for them.
    for (const auto& row : rows)
        EXPECT_EQ(isSelfContainedSvg(row.text), row.selfContained) << row.name;
}

} // namespace
