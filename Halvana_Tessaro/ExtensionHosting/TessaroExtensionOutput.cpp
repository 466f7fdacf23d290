/*
 * Turns the raw bytes of an extension's output pipe into named lines for the sink. The notifier
 * calls readAvailable() when bytes wait, take() splits them at newlines and keeps an unfinished
 * line in m_partial for the next read, and emitLine() applies the rate limit and replaces control
 * characters. The partial line and the token count carry over between reads, so one object serves
 * one pipe. At the end of the pipe the remaining partial line is sent and the descriptor closed.
 */
#include "Halvana_Tessaro/ExtensionHosting/TessaroExtensionOutput.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

TessaroExtensionOutput::TessaroExtensionOutput(std::string bundleIdentifier, Platform::UniqueFd readEnd, Sink sink,
                                               std::function<Clock::time_point()> now)
    : m_bundleIdentifier(std::move(bundleIdentifier)), m_fd(std::move(readEnd)), m_sink(std::move(sink)),
      m_now(std::move(now)), m_refilledAt(m_now())
{
    if (!m_fd)
        return;
    ::fcntl(m_fd.get(), F_SETFL, ::fcntl(m_fd.get(), F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(m_fd.get(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TessaroExtensionOutput::readAvailable);
}

TessaroExtensionOutput::~TessaroExtensionOutput() = default;

std::optional<std::pair<Platform::UniqueFd, Platform::UniqueFd>> TessaroExtensionOutput::makePipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return std::nullopt;
    return std::make_pair(Platform::UniqueFd(ends[0]), Platform::UniqueFd(ends[1]));
}

void TessaroExtensionOutput::readAvailable()
{
    // One read a turn: a flood waits in the pipe (and the writer with it),
    // the main thread does not.
    char buffer[16384];
    const ssize_t n = ::read(m_fd.get(), buffer, sizeof buffer);
    if (n > 0) {
        take(std::string_view(buffer, std::size_t(n)));
        return;
    }
    // An empty pipe or an interrupted call is not the end: the notifier stays enabled and fires
    // again when bytes wait.
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // The process closed its end (it ended).
    m_notifier->setEnabled(false);
    if (!m_partial.empty()) {
        emitLine(m_partial);
        m_partial.clear();
    }
    m_fd.reset();
}

void TessaroExtensionOutput::take(std::string_view bytes)
{
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        if (!m_cutting) {
            // Fills the line only up to the limit: with 990 bytes held, a piece of 50 adds 10.
            m_partial.append(piece.substr(0, maximumLineLength - std::min(maximumLineLength, m_partial.size())));
            // With no newline yet, the full line goes out at once, and m_cutting drops what
            // follows up to the next newline.
            if (m_partial.size() >= maximumLineLength && end == std::string_view::npos) {
                emitLine(m_partial);
                m_partial.clear();
                m_cutting = true;
            }
        }
        if (end == std::string_view::npos)
            return;
        if (!m_cutting)
            emitLine(m_partial);
        m_partial.clear();
        m_cutting = false;
        bytes.remove_prefix(end + 1);
    }
}

void TessaroExtensionOutput::emitLine(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const auto now = m_now();
    const double elapsed = std::chrono::duration<double>(now - m_refilledAt).count();
    // Tokens come back with time, capped at burst: 20 lines at once use them up, the 21st is only
    // counted, and 0.5 s later 0.5 * 2 allows one more.
    m_tokens = std::min(burst, m_tokens + std::max(0.0, elapsed) * linesPerSecond);
    m_refilledAt = now;
    if (m_tokens < 1) {
        ++m_leftOut;
        return;
    }
    m_tokens -= 1;
    if (!m_sink)
        return;
    const std::string name = "[TessaroExtensions] " + m_bundleIdentifier + ": ";
    if (m_leftOut > 0) {
        m_sink(name + std::to_string(m_leftOut) + " line(s) of its output left out");
        m_leftOut = 0;
    }
    // Control characters (an escape sequence) are not the log's to keep.
    std::string text(line);
    std::replace_if(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x20 && c != '\t'; }, '?');
    m_sink(name + text);
}
