/*
 * Cuts a byte stream into length-prefixed payloads and builds such frames. append() only stores
 * bytes; next() does the parsing and keeps its place between calls in m_expectedLength, which is 0
 * while a header is due and otherwise the size of the payload awaited. One append can complete
 * several frames, so next() has to be called until it returns NeedMore or a Failure.
 */
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginFrameReader.h"

namespace {
constexpr std::size_t headerSize = 4;
// Consumed bytes are dropped from the front once they are this many and
// more than half the buffer, so a long stream never grows the buffer.
constexpr std::size_t compactAfter = 65536;
} // namespace

HalvanaJSONPluginFrameReader::HalvanaJSONPluginFrameReader(std::size_t maxPayload, std::size_t maxBuffered)
    : m_maxPayload(maxPayload), m_maxBuffered(maxBuffered)
{
}

void HalvanaJSONPluginFrameReader::append(std::string_view bytes)
{
    if (m_failure)
        return;
    m_buffer.append(bytes);
}

HalvanaJSONPluginFrameReader::Next HalvanaJSONPluginFrameReader::next()
{
    if (m_failure)
        return *m_failure;
    if (m_expectedLength == 0) {
        if (bufferedBytes() < headerSize) {
            if (bufferedBytes() > m_maxBuffered)
                return *(m_failure = Failure::tooMuchBuffered);
            return NeedMore{};
        }
        // Read as unsigned, because a plain char of 0x80 or more may be negative and would set the
        // higher bits too. The bytes 00 00 01 02 give 258.
        const auto* p = reinterpret_cast<const unsigned char*>(m_buffer.data() + m_consumed);
        const std::uint32_t length = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16)
            | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
        consume(headerSize);
        // Zero could not be stored as a length either, since 0 in m_expectedLength means that a
        // header is due.
        if (length == 0 || length > m_maxPayload)
            return *(m_failure = Failure::invalidLength);
        m_expectedLength = length;
    }
    if (bufferedBytes() < m_expectedLength) {
        // Whole frames are cut as they arrive, so the cap applies to the
        // unfinished frame only.
        if (bufferedBytes() > m_maxBuffered)
            return *(m_failure = Failure::tooMuchBuffered);
        return NeedMore{};
    }
    // Copied out before consume(), which may clear or shift the buffer.
    std::string payload(m_buffer, m_consumed, m_expectedLength);
    consume(m_expectedLength);
    m_expectedLength = 0;
    return payload;
}

void HalvanaJSONPluginFrameReader::consume(std::size_t n)
{
    m_consumed += n;
    if (m_consumed == m_buffer.size()) {
        m_buffer.clear();
        m_consumed = 0;
    } else if (m_consumed > compactAfter && m_consumed * 2 > m_buffer.size()) {
        // More than half is consumed here, so fewer bytes move than are dropped: with 70000 of
        // 100000 consumed, 30000 move.
        m_buffer.erase(0, m_consumed);
        m_consumed = 0;
    }
}

std::string encodeHalvanaJSONPluginFrame(std::string_view payload)
{
    std::string frame;
    frame.reserve(payload.size() + headerSize);
    const auto length = static_cast<std::uint32_t>(payload.size());
    frame.push_back(static_cast<char>((length >> 24) & 0xff));
    frame.push_back(static_cast<char>((length >> 16) & 0xff));
    frame.push_back(static_cast<char>((length >> 8) & 0xff));
    frame.push_back(static_cast<char>(length & 0xff));
    frame.append(payload);
    return frame;
}
