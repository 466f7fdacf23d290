#pragma once

// Plug-in socket framing, both ways: 4 bytes of big-endian length, then the
// payload. No Qt and no sockets, so that it is tested and fuzzed alone.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <optional>
#include <variant>

class HalvanaJSONPluginFrameReader {
public:
    enum class Failure {
        invalidLength,    // a header announcing 0 or more than the payload limit
        tooMuchBuffered,  // more unfinished bytes than the buffer may hold
    };
    struct NeedMore {
        bool operator==(const NeedMore&) const = default;
    };
    using Next = std::variant<std::string, NeedMore, Failure>;

    HalvanaJSONPluginFrameReader(std::size_t maxPayload, std::size_t maxBuffered);

    // Bytes as they arrive. A failure is final: every later next() repeats it.
    void append(std::string_view bytes);
    // One complete payload, or why there is none yet.
    Next next();

    // Bytes received and not yet handed out (headers included).
    std::size_t bufferedBytes() const { return m_buffer.size() - m_consumed; }

private:
    void consume(std::size_t n);

    std::size_t m_maxPayload;
    std::size_t m_maxBuffered;
    std::string m_buffer;
    std::size_t m_consumed = 0;
    std::size_t m_expectedLength = 0; // 0: a header comes next
    std::optional<Failure> m_failure;
};

// The frame of one payload; payloads over 4 GiB are the caller's mistake.
std::string encodeHalvanaJSONPluginFrame(std::string_view payload);
