// libFuzzer target for the plug-in socket's framing: any bytes, cut at a
// point the input chooses, give the same payloads as in one piece, and every
// payload survives the encoder and a second read.
#include "Halvana_Tessaro/PluginHost/HalvanaJSONPluginFrameReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::size_t maxPayload = 262144;
constexpr std::size_t maxBuffered = 2 * maxPayload;

struct Outcome {
    std::vector<std::string> payloads;
    int end = -1; // -1 waiting, else the failure
};

// Takes payloads until the reader gives something else. A failure is kept in the outcome, while a
// reader that merely waits for more bytes leaves the end as it was.
void drain(HalvanaJSONPluginFrameReader& reader, Outcome& outcome)
{
    for (;;) {
        auto next = reader.next();
        if (auto* payload = std::get_if<std::string>(&next)) {
            if (payload->empty() || payload->size() > maxPayload)
                std::abort();
            outcome.payloads.push_back(std::move(*payload));
            continue;
        }
        if (auto* failure = std::get_if<HalvanaJSONPluginFrameReader::Failure>(&next))
            outcome.end = static_cast<int>(*failure);
        return;
    }
}

Outcome read(std::string_view bytes, std::size_t cut)
{
    HalvanaJSONPluginFrameReader reader(maxPayload, maxBuffered);
    Outcome outcome;
    reader.append(bytes.substr(0, cut));
    drain(reader, outcome);
    reader.append(bytes.substr(cut));
    drain(reader, outcome);
    // What is left over cannot be more than what was handed in, whatever was taken out on the way.
    if (reader.bufferedBytes() > bytes.size())
        std::abort();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The cut may fall anywhere from 0 to the full length of the bytes, both included. With a size
    // of 10 there are 8 bytes to read, and a prefix of 1, 4 gives 260 % 9 = 8, so all come in the
    // first piece. A size of 2 gives % 1, which is 0.
    const std::size_t cut = ((std::size_t(data[0]) << 8) | data[1]) % (size - 1);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    // With a cut of 0 the first append is empty and everything arrives in the second.
    const Outcome whole = read(bytes, 0);
    const Outcome split = read(bytes, cut);
    if (whole.payloads != split.payloads || whole.end != split.end)
        std::abort();
    std::string again;
    for (const auto& payload : whole.payloads)
        again += encodeHalvanaJSONPluginFrame(payload);
    // Only complete frames are joined here, so this read has to end waiting even where the input
    // itself ended in a failure.
    const Outcome reread = read(again, again.size() / 2);
    if (reread.payloads != whole.payloads || reread.end != -1)
        std::abort();
    return 0;
}
