#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A published version as the update check reads it: dot-separated whole
// numbers with an optional pre-release suffix ("1.2.0", "2.0-beta.1").
struct TessaroVersion {
    std::vector<unsigned long long> numbers;
    std::vector<std::string> preRelease; // identifiers after '-', empty for a release

    // None for anything else ("v1.3", "", "1..2").
    static std::optional<TessaroVersion> parse(std::string_view text);
};

// Missing parts count as zero (1.2 == 1.2.0); a pre-release orders before its
// release; pre-release identifiers compare numerically when both are numbers.
int compareTessaroVersions(const TessaroVersion& a, const TessaroVersion& b);

enum class TessaroVersionOrder { older, same, newer, unparsable };

// How the running version stands against the latest one.
TessaroVersionOrder tessaroRunningVersionOrder(std::string_view running, std::string_view latest);
