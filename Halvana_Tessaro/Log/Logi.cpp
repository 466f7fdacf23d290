#include "Halvana_Tessaro/Log/Logi.h"

#include "Platform/Paths/Paths.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string formatWith(icu::DateFormat& format, std::chrono::system_clock::time_point when)
{
    const UDate millis = static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count());
    icu::UnicodeString text;
    format.format(millis, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

std::unique_ptr<icu::DateFormat> fullFormat(const icu::Locale& locale)
{
    return std::unique_ptr<icu::DateFormat>(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kFull, icu::DateFormat::kFull, locale));
}

// Length of the valid UTF-8 sequence at `s[i]`, or 0.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80)
        return 1;
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        n = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        if (b0 == 0xE0)
            lo = 0xA0; // no overlong forms
        if (b0 == 0xED)
            hi = 0x9F; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    } else
        return 0;
    if (i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char b = byte(i + k);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
            return 0;
    }
    return n;
}

// The code point of a valid sequence when it is a C1 control or a
// bidirectional control (which reorders what a reader sees), else 0.
char32_t invisibleControl(std::string_view s, std::size_t i, std::size_t n)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    if (n == 2 && byte(0) == 0xC2 && byte(1) < 0xA0)
        return static_cast<char32_t>(byte(1));
    if (n == 3 && byte(0) == 0xE2) {
        const char32_t code = 0x2000 | (char32_t(byte(1) & 0x3f) << 6) | char32_t(byte(2) & 0x3f);
        if ((code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) || code == 0x200E || code == 0x200F)
            return code;
    }
    return 0;
}

} // namespace

std::filesystem::path Logi::standardFolder() { return Platform::Paths::applicationSupportDirectory() / "HalvanaOne"; }

std::filesystem::path Logi::standardFileURL() { return standardFolder() / fileName; }

Logi::Logi(const std::filesystem::path& folder) : m_folder(folder), m_logFileURL(folder / fileName)
{
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(m_folder, ec))) {
        std::filesystem::create_directories(m_folder, ec);
        if (ec)
            consoleLine("Failed to create app directory in Application Support: " + ec.message());
    }
    if (!std::filesystem::exists(std::filesystem::symlink_status(m_logFileURL, ec))) {
        const int fd = ::open(m_logFileURL.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

std::string Logi::timeStamp(std::chrono::system_clock::time_point when, const char* localeName, const char* timeZone)
{
    if (!localeName && !timeZone) {
        // The user's locale and zone do not change while the process runs: one
        // formatter for every thread, used in turn (an ICU formatter may not
        // format on two threads at once). Kept to the end, for lines logged
        // while the process exits.
        static std::mutex inTurn;
        static icu::DateFormat* const userFormat = fullFormat(icu::Locale::getDefault()).release();
        if (userFormat) {
            std::lock_guard lock(inTurn);
            return formatWith(*userFormat, when);
        }
    } else {
        auto format = fullFormat(localeName ? icu::Locale(localeName) : icu::Locale::getDefault());
        if (format) {
            if (timeZone)
                format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
            return formatWith(*format, when);
        }
    }
    // Without ICU data: seconds since 1970, still one readable stamp.
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count());
}

std::string Logi::lineText(std::string_view message)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(message.size());
    for (std::size_t i = 0; i < message.size();) {
        const auto c = static_cast<unsigned char>(message[i]);
        if (c == '\n') {
            text += "\\n";
            ++i;
        } else if (c == '\r') {
            text += "\\r";
            ++i;
        } else if (c == '\t') {
            text += "\\t";
            ++i;
        } else if (c < 0x20 || c == 0x7f) {
            // Peers' texts reach the log and the console: no byte of theirs
            // may drive a terminal.
            text += "\\x";
            text += hex[c >> 4];
            text += hex[c & 0xf];
            ++i;
        } else if (const std::size_t n = utf8SequenceLength(message, i)) {
            if (const char32_t code = invisibleControl(message, i, n)) {
                text += "\\u{";
                for (int shift = 12; shift >= 0; shift -= 4)
                    text += hex[(code >> shift) & 0xf];
                text += "}";
            } else {
                text.append(message, i, n);
            }
            i += n;
        } else {
            text += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return text;
}

void Logi::log(std::string_view message)
{
    const std::string line = "[" + timeStamp(std::chrono::system_clock::now()) + "] " + lineText(message) + "\n";
    std::lock_guard onQueue(m_queue);
    append(line);
}

void Logi::append(const std::string& line)
{
    // O_APPEND puts every write at the end of the file; O_CREAT brings back a
    // file that was removed while the application runs.
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
    int fd = ::open(m_logFileURL.c_str(), flags, 0644);
    if (fd < 0 && errno == ENOENT) {
        std::error_code ec;
        std::filesystem::create_directories(m_folder, ec);
        fd = ::open(m_logFileURL.c_str(), flags, 0644);
    }
    if (fd < 0) {
        consoleLine("Unable to open log file");
        return;
    }
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    ::close(fd);
}

void consoleLine(std::string_view line)
{
    const std::string text = Logi::lineText(line);
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void logConsoleAndFile(std::string_view tag, std::string_view message)
{
    std::string line;
    line.reserve(tag.size() + message.size());
    line.append(tag);
    line.append(message);
    tessaroLog(TessaroLogTarget::consoleAndFile, line);
}

void TessaroStandardLogSink::write(TessaroLogTarget target, std::string_view line)
{
    if (target != TessaroLogTarget::file)
        consoleLine(line);
    // A console line goes to the file too: a user reading the file later
    // (the bus lost, an extension down) needs what scrolled past.
    m_file.log(line);
}
