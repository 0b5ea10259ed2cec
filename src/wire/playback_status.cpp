/*
 * Writes and reads the two optional parts independently, so either survives without the other.
 */
#include "wire/playback_status.h"

#include "wire/decimal_text.h"
#include "wire/eco_base36.h"

namespace quillon {
namespace {

constexpr std::string_view kPlaying = "playing";
constexpr std::string_view kPaused = "paused";

} // namespace

std::string PlaybackStatus::encode() const
{
    std::string text;
    if (playing)
        text = *playing ? kPlaying : kPaused;
    // The comma is written even without a word, which keeps the volume in the second piece: a
    // volume of 40 alone gives ",40".
    if (volume)
        text += ',' + std::to_string(*volume);
    return text;
}

PlaybackStatus PlaybackStatus::parse(std::string_view text)
{
    const auto pieces = Eco::splitFields(text, ',');
    PlaybackStatus status;
    if (pieces[0] == kPlaying)
        status.playing = true;
    else if (pieces[0] == kPaused)
        status.playing = false;
    // Pieces after the second are ignored: "paused,40,x" still gives 40.
    if (pieces.size() > 1)
        status.volume = parseDecimalInteger(pieces[1]);
    return status;
}

} // namespace quillon
