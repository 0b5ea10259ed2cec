/*
 * Pins the raw texts of the looks and their order, in both directions, and checks that near misses
 * in case or spacing give no look.
 */
#include "audio/voice_look.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(VoiceLook, RawValuesAreTheShownNamesInOrder) {
    const char* names[] = {"Natural", "Room", "Hall", "Echo", "Chipmunk", "Deep", "Telephone"};
    // Stops the test on a length mismatch, since the loop indexes allCases() by the length of
    // names.
    ASSERT_EQ(VoiceLook::allCases().size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) {
        const VoiceLook look = VoiceLook::allCases()[i];
        EXPECT_EQ(look.rawValue(), names[i]);
        EXPECT_EQ(VoiceLook::fromRawValue(names[i]), look);
    }
}

TEST(VoiceLook, OtherTextsNameNoLook) {
    for (const char* text : {"", "natural", "Hall ", "Robot"}) {
        EXPECT_EQ(VoiceLook::fromRawValue(text), std::nullopt) << text;
    }
}

} // namespace
} // namespace quillon
