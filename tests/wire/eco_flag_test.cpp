/*
 * Checks how ecoFlag reads the text under the settings key "eco_flags". featuresOn asks for each
 * name in kFeatures in turn, so a table case compares the whole set of features that are on, and a
 * feature switched on by mistake fails as surely as one that is missing. The second test keeps one
 * store and changes it between calls.
 */
#include "wire/eco_flag.h"

#include "support/memory_settings_store.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace quillon {
namespace {

const std::string_view kFeatures[] = { EcoFeature::clock, EcoFeature::state, EcoFeature::audioV2,
                                       EcoFeature::rooms };

// The set holds views of the names in kFeatures, not of the stored text, and compares them by
// content, so literals such as "clock" in the table match.
std::set<std::string_view> featuresOn(const SettingsStore& settings)
{
    std::set<std::string_view> on;
    for (std::string_view feature : kFeatures)
        if (ecoFlag(settings, feature))
            on.insert(feature);
    return on;
}

TEST(EcoFlag, ReadsTheFeatureList)
{
    const std::set<std::string_view> all(std::begin(kFeatures), std::end(kFeatures));
    const std::set<std::string_view> none;
    const std::set<std::string_view> clockAndRooms = { "clock", "rooms" };
    // "all" counts only when it is the whole text, in small letters or capitals: " all" and
    // "all,clock" are read as lists, where it is just an unknown name.
    const struct {
        const char* name;
        std::optional<std::string> stored; // none: key missing
        std::set<std::string_view> on;
    } cases[] = {
        { "missing key", std::nullopt, none },
        { "empty text", "", none },
        { "all", "all", all },
        { "all in capitals", "ALL", all },
        { "all after a space", " all", none },
        { "all inside a list", "all,clock", { "clock" } },
        { "list with a space", "clock, rooms", clockAndRooms },
        { "two commas in a row", "clock,, rooms", clockAndRooms },
        { "tabs trimmed", "\tstate\t,", { "state" } },
        { "capital letter", "Rooms", { "rooms" } },
        { "hyphen is not underscore", "audio-v2", none },
        { "line breaks do not separate", "clock\nrooms", none },
        { "line breaks are not trimmed", "clock\n", none },
        { "unknown names ignored", "bass,audio_v2", { "audio_v2" } },
        { "only commas and spaces", " , ,", none },
        { "Kelvin sign lower-cases to k", "CLOC\xE2\x84\xAA", { "clock" } },
    };
    for (const auto& c : cases) {
        test::MemorySettingsStore settings;
        // A missing key and an empty text are different inputs, so nullopt writes nothing into the
        // fresh store.
        if (c.stored)
            settings.setText("eco_flags", *c.stored);
        EXPECT_EQ(featuresOn(settings), c.on) << c.name;
    }
}

TEST(EcoFlag, ReadsTheStoreAtEveryCall)
{
    test::MemorySettingsStore settings;
    EXPECT_FALSE(ecoFlag(settings, EcoFeature::rooms));
    settings.setText("eco_flags", "rooms");
    EXPECT_TRUE(ecoFlag(settings, EcoFeature::rooms));
    settings.setRaw("eco_flags", 1); // not a text: as if missing
    EXPECT_FALSE(ecoFlag(settings, EcoFeature::rooms));
    settings.remove("eco_flags");
    EXPECT_FALSE(ecoFlag(settings, EcoFeature::rooms));
}

} // namespace
} // namespace quillon
