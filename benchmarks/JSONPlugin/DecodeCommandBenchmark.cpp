// decodeCommand beside a bare nlohmann::json::parse of the same bytes, on a
// small create, a full sneak-peek message and a lake message near the 256 KiB
// limit. Prints validate/parse ratios after the table.

#include <map>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "HalvanaKit/JSONPlugin/HalvanaJSONPluginValidator.h"

namespace {

using json = nlohmann::ordered_json;

// The lightest input: two slots on one surface, with no dates and no inline image data, so costs
// that do not grow with size show most here.
std::string smallCreate()
{
    return json{{"schemaVersion", 1},
                {"type", "create"},
                {"activityID", "build"},
                {"surfaces", {{"compactLiveActivity", {{"leftSlot", {{"type", "image"}, {"systemImage", "hammer.fill"}}},
                                                       {"rightSlot", {{"type", "text"}, {"text", "42%"}}}}}}}}
        .dump();
}

std::string fullSneakPeek()
{
    // The two dates differ in form, the second carrying a fraction and an offset. 12:30:00.250 at
    // -02:00 is 14:30:00.250 UTC, so the timer spans two and a half hours and a quarter second,
    // not thirty minutes.
    const json timer = {{"type", "timer"}, {"id", "clock"}, {"startDate", "2024-05-01T12:00:00Z"},
                        {"endDate", "2024-05-01T12:30:00.250-02:00"}, {"countsDown", true}, {"tint", "orange"}};
    const json button = {{"type", "button"}, {"id", "stop"}, {"title", "Stop"}, {"systemImage", "stop.fill"},
                         {"actionID", "stop"}, {"role", "destructive"}, {"shape", "plain"}, {"tint", "red"}};
    const json text = {{"type", "text"}, {"id", "label"}, {"text", "Compiling Halvana Tessaro — 1 234 files, café ☕"},
                       {"style", "marquee"}, {"tint", "white"}};
    // 4096 characters make 1024 whole base64 groups, which decode to 3072 bytes without padding.
    const json icon = {{"type", "image"}, {"source", "inlineData"}, {"mimeType", "image/png"},
                       {"base64Data", std::string(4096, 'Q')}};
    return json{{"schemaVersion", 1},
                {"requestID", "req-1"},
                {"type", "create"},
                {"activityID", "build-42"},
                {"title", "Build"},
                {"priority", "high"},
                {"size", "large"},
                {"surfaces",
                 {{"compactLiveActivity", {{"leftSlot", icon}, {"rightSlot", timer}}},
                  {"sneakPeek", {{"leftSlot", {{"type", "status"}, {"status", "inProgress"}}}, {"center", text}, {"rightSlot", button}}},
                  {"extraLiveActivity", {{"leftSlot", {{"type", "progress"}, {"value", 0.42}}}, {"rightSlot", text}}}}},
                {"presentSneakPeek", 4}}
        .dump();
}

json lakeBudget()
{
    // 16 stacks of 9 leaves: 160 nodes.
    json list = json::array();
    for (int s = 0; s < 16; ++s) {
        json children = json::array();
        for (int i = 0; i < 9; ++i) {
            // Both indices go into the id, so ids stay distinct within one list, from t0-0 to
            // t15-8. The "ü" takes two bytes in UTF-8: each text is 202 characters but 203 bytes.
            children.push_back({{"type", "text"}, {"id", "t" + std::to_string(s) + "-" + std::to_string(i)},
                                {"text", std::string(200, 'a' + (i % 26)) + " ü"}, {"weight", "medium"}});
        }
        list.push_back({{"type", "vstack"}, {"alignment", "leading"}, {"spacing", 4}, {"padding", 2}, {"children", children}});
    }
    return list;
}

// Works in two passes: the message is first built with a four-character glance image and measured,
// then that image is lengthened to fill the space left.
std::string maximalLake()
{
    // The length must be a multiple of four to be whole base64 without padding; 65536 characters
    // decode to 49152 bytes.
    auto image = [](std::size_t chars) {
        return json{{"type", "image"}, {"source", "inlineData"}, {"mimeType", "image/png"}, {"base64Data", std::string(chars, 'A')},
                    {"cornerRadius", 8}};
    };
    json content = lakeBudget();
    json bottom = json::array();
    for (int i = 0; i < 8; ++i)
        bottom.push_back(content[i]);
    // Leaves eight stacks, so content and bottom come to 80 nodes each, together as many as the
    // glance's content holds alone.
    content.erase(content.begin() + 8, content.end());
    json m = {{"schemaVersion", 1},
              {"type", "lake"},
              {"lake",
               {{"leftSlot", image(65536)},
                {"title", {{"type", "text"}, {"text", "Now playing"}}},
                {"rightSlot", image(65536)},
                {"content", content},
                {"bottom", bottom},
                {"glance", {{"leftSlot", image(4)}, {"content", lakeBudget()}}}}}};
    // Grow the glance image to just under the message limit.
    const std::size_t size = m.dump().size();
    // Rounded down to whole base64 groups: a first size of 200001 leaves 62143 bytes, of which
    // 62140 are used. The sizes are unsigned, so the first pass must itself stay within 262144 or
    // the subtraction wraps.
    const std::size_t room = (262144 - size) / 4 * 4;
    // The 4 stands for the characters already counted in the first pass, so the message grows by
    // exactly the room taken. The cap holds the image to 65536 characters, the length of the two
    // slot images.
    m["lake"]["glance"]["leftSlot"]["base64Data"] = std::string(4 + std::min<std::size_t>(room, 65532), 'A');
    return m.dump();
}

// Registration and the ratio lines both read this map, so the names they build from its keys
// agree. It is ordered by key: fullSneakPeek, maximalLake, smallCreate.
const std::map<std::string, std::string>& messages()
{
    static const std::map<std::string, std::string> all = {
        {"smallCreate", smallCreate()}, {"fullSneakPeek", fullSneakPeek()}, {"maximalLake", maximalLake()}};
    return all;
}

void validate(benchmark::State& state, const std::string& bytes)
{
    // Checked once outside the timed loop: a refused message is reported as an error and the loop
    // does not run, so a quick refusal cannot pass for a fast decode.
    if (!HalvanaJSONPluginValidator::decodeCommand(bytes).ok())
        state.SkipWithError("message refused");
    for (auto _ : state) {
        auto result = HalvanaJSONPluginValidator::decodeCommand(bytes);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void parse(benchmark::State& state, const std::string& bytes)
{
    // Parses into the default nlohmann::json, not the ordered alias the messages are built with.
    // The bytes come from dump(), so they parse without throwing.
    for (auto _ : state) {
        auto parsed = nlohmann::json::parse(bytes);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

// Prints, after the usual table, validate time over parse time per message.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Plain runs, or the median when repetitions are asked for.
        for (const auto& run : runs) {
            // Failed runs store nothing, which later drops their ratio. run_name carries no
            // aggregate suffix, so a median lands on the same key as the plain repeats and
            // replaces them.
            if (!run.error_occurred && (run.aggregate_name.empty() || run.aggregate_name == "median"))
                m_times[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [name, bytes] : messages()) {
            // These prefixes must match the names registered in main. A benchmark that was
            // filtered out or failed has no entry, and its message gets no ratio line. Both times
            // are in microseconds per iteration, so 300 over 200 prints 1.5.
            const auto v = m_times.find("decodeCommand/" + name);
            const auto p = m_times.find("nlohmannParse/" + name);
            if (v != m_times.end() && p != m_times.end() && p->second > 0)
                GetOutputStream() << "ratio validate/parse " << name << " (" << bytes.size() << " bytes): " << v->second / p->second << "\n";
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv)
{
    // The first call to messages() builds all the inputs here, before anything is timed. Each
    // message gets its two benchmarks side by side, registered before the run below selects among
    // them.
    for (const auto& [name, bytes] : messages()) {
        benchmark::RegisterBenchmark(("decodeCommand/" + name).c_str(), validate, bytes)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("nlohmannParse/" + name).c_str(), parse, bytes)->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
