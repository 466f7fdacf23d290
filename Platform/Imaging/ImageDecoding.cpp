/*
 * Decodes image bytes and icon files with QImageReader, taking the format from a declared type or
 * a file name and not from the content. readIconFile runs the longest path: name to format, a
 * size-limited read of a regular file, then either the SVG check and a drawing at the wanted size,
 * or decodeImage for PNG and JPEG. A failure on the way ends as an empty optional without a
 * reason. The functions share no state; each decode has its own buffer and reader.
 */
#include "Platform/Imaging/ImageDecoding.h"

#include "Platform/Files/BoundedFileRead.h"

#include <QBuffer>
#include <QImageReader>
#include <QXmlStreamReader>

#include <string>

namespace Platform::Imaging {

QByteArray declaredImageFormat(std::string_view declared)
{
    std::string lowered(declared);
    // Lowers ASCII letters by hand, so the result does not depend on the locale: 'P' (80) becomes
    // 'p' (112).
    for (char& c : lowered)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    if (lowered == "image/png" || lowered == "png")
        return QByteArrayLiteral("png");
    if (lowered == "image/jpeg" || lowered == "jpeg" || lowered == "jpg")
        return QByteArrayLiteral("jpeg");
    return {};
}

void readOnly(QImageReader& reader, const QByteArray& format)
{
    // The reader picks its decoder at the first size() or read(), so these settings have to be
    // made before either call.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setFormat(format);
}

std::optional<QImage> decodeImage(const QByteArray& bytes, int maxSide, const QByteArray& format)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    if (!format.isEmpty())
        readOnly(reader, format);
    // size() reports the stored size, before the orientation is applied. Since both sides have the
    // same limit, a quarter turn cannot break it.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // With a maxSide of 256, a 4000x3000 photo is decoded at 256x192. An image already within the
    // limit is not enlarged.
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

QByteArray declaredIconFormat(std::string_view fileName)
{
    // The folders are cut off first, so that the dot in "a.d/icon" is not taken for the start of
    // an extension.
    const auto slash = fileName.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const auto dot = base.rfind('.');
    // A leading dot marks a hidden file, not an extension: ".png" declares nothing, "a.png"
    // declares PNG.
    if (dot == std::string_view::npos || dot == 0)
        return {};
    const std::string_view extension = base.substr(dot + 1);
    if (extension.size() == 3 && (extension[0] | 0x20) == 's' && (extension[1] | 0x20) == 'v' && (extension[2] | 0x20) == 'g')
        return QByteArrayLiteral("svg");
    return declaredImageFormat(extension);
}

namespace {
// A reference to the document's own element: "#id", or url(#id) in a style.
bool refersToItself(QStringView value)
{
    value = value.trimmed();
    return value.startsWith(u'#');
}

bool stylesAreSelfContained(QStringView text)
{
    if (text.contains(u"@import", Qt::CaseInsensitive))
        return false;
    // Looks at each "url(" in turn, skipping spaces and one opening quote: url("#a") passes, while
    // url(b.png) ends the search with false.
    for (qsizetype at = text.indexOf(u"url(", 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(u"url(", at + 4, Qt::CaseInsensitive)) {
        QStringView rest = text.mid(at + 4).trimmed();
        if (rest.startsWith(u'"') || rest.startsWith(u'\''))
            rest = rest.mid(1);
        if (!rest.startsWith(u'#'))
            return false;
    }
    return true;
}
} // namespace

bool isSelfContainedSvg(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    bool sawRoot = false;
    // Stops at the first forbidden token. Malformed or cut-off XML ends the loop too, and
    // hasError() then refuses it; empty input fails because no root was seen.
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
        case QXmlStreamReader::ProcessingInstruction:
            return false;
        case QXmlStreamReader::StartElement: {
            // name() leaves out the namespace prefix, so "svg:image" is compared as "image".
            const QStringView name = xml.name();
            if (!sawRoot && name != u"svg")
                return false;
            sawRoot = true;
            for (const char16_t* loads : {u"image", u"feImage", u"script", u"foreignObject", u"font-face-uri"}) {
                if (name.compare(QStringView(loads), Qt::CaseInsensitive) == 0)
                    return false;
            }
            for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                // The second test also catches prefixed names such as "xlink:href". An empty href
                // is refused, as it does not begin with '#'.
                const bool href = attribute.name().compare(u"href", Qt::CaseInsensitive) == 0 ||
                                  attribute.qualifiedName().endsWith(u"href", Qt::CaseInsensitive);
                if (href && !refersToItself(attribute.value()))
                    return false;
                if (!stylesAreSelfContained(attribute.value()))
                    return false;
            }
            break;
        }
        // The content of a style element arrives here as plain characters.
        case QXmlStreamReader::Characters:
            if (!stylesAreSelfContained(xml.text()))
                return false;
            break;
        default: break;
        }
    }
    return sawRoot && !xml.hasError();
}

std::optional<QImage> readIconFile(const std::string& path, int maxSide, std::uint64_t maxBytes)
{
    // The name decides before anything is opened.
    const QByteArray format = declaredIconFormat(path);
    if (format.isEmpty() || maxSide <= 0)
        return std::nullopt;
    // The limit is given twice because the file may grow between opening and reading.
    auto file = Files::openRegularFile(path, {.maxBytes = maxBytes});
    if (!file)
        return std::nullopt;
    const auto read = file.value().readAll(maxBytes);
    if (!read)
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromStdString(read.value());
    if (format == "svg") {
        if (!isSelfContainedSvg(bytes))
            return std::nullopt;
        QBuffer buffer;
        buffer.setData(bytes);
        if (!buffer.open(QIODevice::ReadOnly))
            return std::nullopt;
        QImageReader reader(&buffer);
        readOnly(reader, format);
        // Drawn at the size it is shown at, not its own small one.
        const QSize size = reader.size();
        // Unlike decodeImage, this also enlarges: with a maxSide of 256, a 48x24 drawing becomes
        // 256x128. Without a usable size of its own it fills the square.
        reader.setScaledSize(size.isValid() && !size.isEmpty() ? size.scaled(maxSide, maxSide, Qt::KeepAspectRatio)
                                                               : QSize(maxSide, maxSide));
        QImage image = reader.read();
        if (image.isNull())
            return std::nullopt;
        return image;
    }
    return decodeImage(bytes, maxSide, format);
}

} // namespace Platform::Imaging
