/*
 * Reads XML property lists into a tree of PropertyListValue. Size and the binary signature are
 * checked first; a Parser then walks the stream by recursive descent, with each read method
 * consuming its element through the matching end tag. The methods share the stream position and
 * one error record, and a false return unwinds the whole descent. Callers get either a complete
 * value or an error with a detail text, not a partial tree.
 */
#include "Platform/PropertyList/PropertyList.h"

#include "Platform/Files/BoundedFileRead.h"

#include <QByteArray>
#include <QDateTime>
#include <QXmlStreamReader>

#include <charconv>
#include <cstring>

namespace Platform {

// The pointer refers into this value's own dictionary, so it lasts only as long as that entry
// does.
const PropertyListValue* PropertyListValue::find(const std::string& key) const
{
    const auto* dict = dictionary();
    if (!dict)
        return nullptr;
    const auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
}

namespace {

// Good for one run: the stream moves forward only, and the error record is not cleared.
class Parser {
public:
    // QByteArray copies the bytes, so the view need not outlive the constructor.
    explicit Parser(std::string_view bytes) : m_xml(QByteArray(bytes.data(), qsizetype(bytes.size()))) {}

    PropertyListResult run()
    {
        PropertyListResult result;
        // hasError is asked even after a successful readRoot, so an error the stream reader
        // noticed still discards the value.
        if (!readRoot(result.value) || m_xml.hasError()) {
            result.value.reset();
            result.error = m_error == PropertyListError::none ? PropertyListError::malformed : m_error;
            // The stream reader's own message is used only when no call to fail recorded a detail.
            result.detail = m_detail.empty() ? m_xml.errorString().toStdString() : m_detail;
        }
        return result;
    }

private:
    // Keeps the first failure only. After "unknown entity", for instance, nextElementToken returns
    // Invalid and readArray calls fail again with "an unfinished array"; the first, more exact
    // detail stays. Returns false so that callers can return the call itself.
    bool fail(PropertyListError error, std::string detail)
    {
        if (m_error == PropertyListError::none) {
            m_error = error;
            m_detail = std::move(detail);
        }
        return false;
    }

    // The next start or end element; blank text, comments and processing
    // instructions between elements are skipped, any other text is an error.
    QXmlStreamReader::TokenType nextElementToken()
    {
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            switch (token) {
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
            case QXmlStreamReader::EndDocument:
                return token;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace()) {
                    fail(PropertyListError::malformed, "text outside a value");
                    return QXmlStreamReader::Invalid;
                }
                break;
            case QXmlStreamReader::DTD:
                // Entity declarations could expand without bound; a property list needs none.
                if (!m_xml.entityDeclarations().isEmpty() || !m_xml.notationDeclarations().isEmpty()) {
                    fail(PropertyListError::malformed, "declarations in the document type");
                    return QXmlStreamReader::Invalid;
                }
                break;
            case QXmlStreamReader::EntityReference:
                fail(PropertyListError::malformed, "unknown entity");
                return QXmlStreamReader::Invalid;
            case QXmlStreamReader::Invalid:
                return token;
            // The XML declaration, comments and processing instructions end up here and are
            // skipped.
            default:
                break;
            }
        }
        // atEnd is also true after a stream error, so hasError has to tell the two endings apart.
        return m_xml.hasError() ? QXmlStreamReader::Invalid : QXmlStreamReader::EndDocument;
    }

    // Expects a fixed order of tokens: the plist start, one value, the plist end, the end of the
    // document. An empty plist fails at the second token, which is an end element. The output is
    // filled only after the last check.
    bool readRoot(std::optional<PropertyListValue>& out)
    {
        if (nextElementToken() != QXmlStreamReader::StartElement || m_xml.name() != u"plist")
            return fail(PropertyListError::malformed, "no plist element");
        if (nextElementToken() != QXmlStreamReader::StartElement)
            return fail(PropertyListError::malformed, "a plist holds one value");
        PropertyListValue value;
        // The root value counts as depth 1, so with a maximum of 64 a value inside 63 nested
        // arrays is read and one inside 64 is refused.
        if (!readValue(value, 1))
            return false;
        if (nextElementToken() != QXmlStreamReader::EndElement)
            return fail(PropertyListError::malformed, "a plist holds one value");
        if (nextElementToken() != QXmlStreamReader::EndDocument)
            return fail(PropertyListError::malformed, "content after the plist");
        out = std::move(value);
        return true;
    }

    // The text of a leaf element; an unresolved entity or a child element fails.
    bool readText(std::string& text)
    {
        QString content;
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::Characters:
                // Text may arrive in several pieces, so it is appended: "a", a comment and "b"
                // give "ab".
                content += m_xml.text();
                break;
            case QXmlStreamReader::EndElement:
                text = content.toStdString();
                return true;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            case QXmlStreamReader::EntityReference:
                return fail(PropertyListError::malformed, "unknown entity");
            // Covers a child's start tag as well as Invalid, which the stream reader returns for
            // broken XML.
            default:
                return fail(PropertyListError::malformed, "an element inside a text value");
            }
        }
        return fail(PropertyListError::malformed, "an unfinished text value");
    }

    // At a start element; leaves the reader at its end element.
    bool readValue(PropertyListValue& out, int depth)
    {
        // Checked before any descent, which bounds the recursion and with it the use of the stack.
        if (depth > PropertyList::maximumDepth)
            return fail(PropertyListError::tooDeep, "nested too deeply");
        const auto name = m_xml.name();
        if (name == u"dict")
            return readDictionary(out, depth);
        if (name == u"array")
            return readArray(out, depth);
        std::string text;
        if (name == u"true" || name == u"false") {
            if (!readText(text))
                return false;
            // The text is not trimmed, so even a single blank between the tags is refused.
            if (!text.empty())
                return fail(PropertyListError::malformed, "text in a Boolean");
            out.value = name == u"true";
            return true;
        }
        const std::string kind = name.toString().toStdString();
        // Tested before the text is read, so the message names the unknown element and not what it
        // holds.
        if (kind != "string" && kind != "integer" && kind != "real" && kind != "date" && kind != "data")
            return fail(PropertyListError::malformed, "unknown element " + kind);
        if (!readText(text))
            return false;
        if (kind == "string") {
            out.value = std::move(text);
            return true;
        }
        if (kind == "integer")
            return readInteger(text, out);
        if (kind == "real")
            return readReal(text, out);
        if (kind == "date")
            return readDate(text, out);
        return readData(text, out);
    }

    // Alternates between a key and its value until the end tag. Nested values consume their own
    // end tags, so an end element seen at the top of the loop belongs to this dict.
    bool readDictionary(PropertyListValue& out, int depth)
    {
        PropertyListDictionary dict;
        for (;;) {
            const auto token = nextElementToken();
            if (token == QXmlStreamReader::EndElement)
                break;
            if (token != QXmlStreamReader::StartElement || m_xml.name() != u"key")
                return fail(PropertyListError::malformed, "a dict holds key and value pairs");
            std::string key;
            if (!readText(key))
                return false;
            if (nextElementToken() != QXmlStreamReader::StartElement)
                return fail(PropertyListError::malformed, "a key without a value");
            PropertyListValue value;
            if (!readValue(value, depth + 1))
                return false;
            // When a key occurs twice, the later value replaces the earlier one.
            dict.insert_or_assign(std::move(key), std::move(value));
        }
        out.value = std::move(dict);
        return true;
    }

    // Elements may be of mixed kinds and keep their order. An empty array gives an empty list, not
    // an error.
    bool readArray(PropertyListValue& out, int depth)
    {
        PropertyListArray array;
        for (;;) {
            const auto token = nextElementToken();
            if (token == QXmlStreamReader::EndElement)
                break;
            if (token != QXmlStreamReader::StartElement)
                return fail(PropertyListError::malformed, "an unfinished array");
            PropertyListValue value;
            if (!readValue(value, depth + 1))
                return false;
            array.push_back(std::move(value));
        }
        out.value = std::move(array);
        return true;
    }

    // Returns a view into the caller's text, so that text must outlive the result. Text of blanks
    // only gives an empty view, which the number and date readers refuse.
    static std::string_view trimmed(std::string_view text)
    {
        const auto first = text.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos)
            return {};
        return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    }

    // Takes off the sign, then a hexadecimal prefix, and reads the rest as an unsigned magnitude:
    // "-0x10" becomes negative, base 16, magnitude 16, and so -16. A second sign fails, because
    // from_chars accepts none for an unsigned type.
    bool readInteger(const std::string& raw, PropertyListValue& out)
    {
        std::string_view text = trimmed(raw);
        bool negative = false;
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
            negative = text.front() == '-';
            text.remove_prefix(1);
        }
        int base = 10;
        // Needs at least one character after the prefix. A bare "0x" stays in base 10, where
        // reading stops at the x and the end check below refuses it.
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            text.remove_prefix(2);
        }
        std::uint64_t magnitude = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
        // The end comparison refuses trailing characters: "12a" stops at the a.
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            return fail(PropertyListError::malformed, "not an integer");
        // The negative range reaches one further than the positive: 9223372036854775808 is allowed
        // only after a minus sign.
        const std::uint64_t limit = negative ? std::uint64_t(INT64_MAX) + 1 : std::uint64_t(INT64_MAX);
        if (magnitude > limit)
            return fail(PropertyListError::malformed, "integer out of range");
        // Subtracting in unsigned arithmetic wraps instead of overflowing, so a magnitude of 2^63
        // turns into INT64_MIN.
        out.value = negative ? std::int64_t(0 - magnitude) : std::int64_t(magnitude);
        return true;
    }

    bool readReal(const std::string& raw, PropertyListValue& out)
    {
        std::string_view text = trimmed(raw);
        // from_chars accepts a leading minus but no plus, so the plus is removed here. It also
        // ignores the locale, so the decimal mark is a dot on each system.
        if (!text.empty() && text.front() == '+')
            text.remove_prefix(1);
        double number = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            return fail(PropertyListError::malformed, "not a real number");
        out.value = number;
        return true;
    }

    bool readDate(const std::string& raw, PropertyListValue& out)
    {
        const std::string_view text = trimmed(raw);
        const QDateTime date = QDateTime::fromString(QString::fromUtf8(text.data(), qsizetype(text.size())), Qt::ISODate);
        // The closing Z is required, so a time without a zone, which Qt would take as local time,
        // is refused.
        if (text.empty() || text.back() != 'Z' || !date.isValid())
            return fail(PropertyListError::malformed, "not a date");
        // Milliseconds become seconds: "1970-01-01T00:00:01Z" is 1000 ms and is stored as 1.0.
        out.value = PropertyListDate{double(date.toMSecsSinceEpoch()) / 1000.0};
        return true;
    }

    bool readData(const std::string& raw, PropertyListValue& out)
    {
        // Data is wrapped over lines; blanks between the characters are allowed.
        QByteArray compact;
        compact.reserve(qsizetype(raw.size()));
        for (char c : raw) {
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                compact.append(c);
        }
        // Any character outside the Base64 alphabet ends the decoding with an error. The length
        // test also demands full padding: "YWI=" gives the two bytes of "ab", while "YWI" has
        // length 3 and is refused.
        const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || (compact.size() % 4) != 0)
            return fail(PropertyListError::malformed, "not Base64 data");
        out.value = PropertyListData(decoded.decoded.begin(), decoded.decoded.end());
        return true;
    }

    QXmlStreamReader m_xml;
    // While this is none nothing has failed yet; run reports malformed if the stream reader alone
    // found an error.
    PropertyListError m_error = PropertyListError::none;
    std::string m_detail;
};

// Builds the result for input refused before a Parser exists.
PropertyListResult failure(PropertyListError error, std::string detail)
{
    PropertyListResult result;
    result.error = error;
    result.detail = std::move(detail);
    return result;
}

} // namespace

PropertyListResult PropertyList::parse(std::string_view bytes)
{
    // Comes first, so that oversized input is not copied into a Parser.
    if (bytes.size() > maximumFileBytes)
        return failure(PropertyListError::tooLarge, "larger than 1 MiB");
    // substr shortens itself for input under six bytes, so even empty input is handled and goes on
    // to the Parser.
    if (bytes.substr(0, 6) == "bplist")
        return failure(PropertyListError::binaryFormat, "a binary property list");
    return Parser(bytes).run();
}

PropertyListResult PropertyList::readFile(const std::string& path)
{
    const auto bytes = Files::readRegularFile(path, maximumFileBytes);
    // From here on errors concern the content, and parse reports them itself.
    if (bytes)
        return parse(bytes.value());
    switch (bytes.error().error) {
    case Files::FileReadError::notRegularFile: return failure(PropertyListError::notRegularFile, "not a regular file");
    case Files::FileReadError::tooLarge: return failure(PropertyListError::tooLarge, "larger than 1 MiB");
    // These three share one error kind; only the system's error text in the detail tells them
    // apart.
    case Files::FileReadError::missing:
    case Files::FileReadError::link:
    case Files::FileReadError::unreadable: break;
    }
    return failure(PropertyListError::unreadable, std::strerror(bytes.error().systemError));
}

} // namespace Platform
