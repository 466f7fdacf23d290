/*
 * Checks three small value types: a priority coded as an integer, a size coded as text and a
 * colour coded as an object with four number keys. The tests send values through the raw or JSON
 * form and back and compare the results, then feed in input just outside the accepted set and
 * expect a refusal. They share no state, so their order does not matter.
 */
#include "HalvanaKit/LiveActivity/LiveActivityColor.h"
#include "HalvanaKit/LiveActivity/LiveActivityPriority.h"
#include "HalvanaKit/LiveActivity/LiveActivitySize.h"

#include <gtest/gtest.h>

#include <unordered_set>

using nlohmann::json;

TEST(LiveActivityPriority, RawValuesMapExactlyAndOrderByCase)
{
    struct Case {
        int raw;
        std::optional<LiveActivityPriority> expected;
    };
    // The accepted range is -1 to 1, so -2 and 2 are its nearest neighbours and must give an empty
    // optional, not a clamped priority.
    for (const Case& c : {Case{-2, std::nullopt}, Case{-1, LiveActivityPriority::low}, Case{0, LiveActivityPriority::normal},
                          Case{1, LiveActivityPriority::high}, Case{2, std::nullopt}}) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(LiveActivityPriority::fromRawValue(c.raw), c.expected);
    }
    // The casts make both operands LiveActivityPriority objects, so the comparison runs on the
    // type itself.
    EXPECT_LT(LiveActivityPriority(LiveActivityPriority::low), LiveActivityPriority(LiveActivityPriority::normal));
    EXPECT_LT(LiveActivityPriority(LiveActivityPriority::normal), LiveActivityPriority(LiveActivityPriority::high));
    const auto all = LiveActivityPriority::allCases();
    EXPECT_EQ(all[0], LiveActivityPriority::low);
    EXPECT_EQ(all[2], LiveActivityPriority::high);
}

TEST(LiveActivityPriority, CodedAsItsIntegerAndRefusesOthers)
{
    for (auto priority : LiveActivityPriority::allCases()) {
        const json coded = priority;
        EXPECT_EQ(coded, json(priority.rawValue()));
        auto decoded = LiveActivityPriority::fromJSON(coded);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded.value(), priority);
    }
    // Nothing is coerced: 0.5 is not rounded, true does not count as 1, and "high" is refused
    // because the coded form is the integer.
    for (const json& bad : {json(2), json(-2), json(0.5), json("high"), json(true), json(nullptr)}) {
        SCOPED_TRACE(bad.dump());
        EXPECT_FALSE(LiveActivityPriority::fromJSON(bad));
    }
    // An integer that has no case is reported as corrupt data.
    EXPECT_EQ(LiveActivityPriority::fromJSON(json(2)).error().kind, Halvana::DecodingError::Kind::dataCorrupted);
}

TEST(LiveActivitySize, RawTextIsCaseSensitiveAndCodedAsText)
{
    EXPECT_EQ(LiveActivitySize::fromRawValue("large"), LiveActivitySize::large);
    EXPECT_EQ(LiveActivitySize::fromRawValue("Large"), std::nullopt);
    EXPECT_EQ(LiveActivitySize::fromRawValue(""), std::nullopt);
    for (auto size : LiveActivitySize::allCases()) {
        const json coded = size;
        EXPECT_EQ(coded, json(std::string(size.rawValue())));
        auto decoded = LiveActivitySize::fromJSON(coded);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded.value(), size);
    }
    EXPECT_FALSE(LiveActivitySize::fromJSON(json("Normal")));
    EXPECT_FALSE(LiveActivitySize::fromJSON(json(1)));
    EXPECT_EQ(LiveActivitySize(LiveActivitySize::large).centerGapMultiplier(), 1.28);
    EXPECT_EQ(LiveActivitySize(LiveActivitySize::small).centerGapMultiplier(), 1.0);
}

TEST(LiveActivityColor, KeepsComponentsUnclampedAndRoundTrips)
{
    // 2, -1 and 3 lie outside 0 to 1, so clamping at creation or in coding would show up here.
    const LiveActivityColor color{2, -1, 0.5, 3};
    EXPECT_EQ(color.red, 2);
    EXPECT_EQ(color.green, -1);
    EXPECT_EQ(color.blue, 0.5);
    EXPECT_EQ(color.opacity, 3);
    EXPECT_EQ(LiveActivityColor::defaultLiquidGlassText, (LiveActivityColor{1, 1, 1, 0.8}));
    EXPECT_EQ(LiveActivityColor::white, (LiveActivityColor{1, 1, 1, 1}));

    auto decoded = LiveActivityColor::fromJSON(json(color));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value(), color);
    EXPECT_EQ(std::hash<LiveActivityColor>()(decoded.value()), std::hash<LiveActivityColor>()(color));
}

TEST(LiveActivityColor, DecodingNeedsAllFourKeys)
{
    for (const char* missing : {"red", "green", "blue", "opacity"}) {
        // A fresh copy in each round, so exactly one key is missing when decoding runs.
        json coded = LiveActivityColor::white;
        coded.erase(missing);
        auto decoded = LiveActivityColor::fromJSON(coded);
        ASSERT_FALSE(decoded) << missing;
        EXPECT_EQ(decoded.error().kind, Halvana::DecodingError::Kind::keyNotFound);
    }
    // The key is present but holds text, and "1" must not be converted to a number.
    json wrongType = LiveActivityColor::white;
    wrongType["red"] = "1";
    EXPECT_FALSE(LiveActivityColor::fromJSON(wrongType));
}
