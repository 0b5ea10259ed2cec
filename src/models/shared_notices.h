#pragma once

#include <string>

// Notice texts that more than one model shows, each spelled once.
namespace quillon::SharedNotices {

// How to start the sound server again, as the notices say it.
inline constexpr const char* startSoundServer =
    "systemctl --user start pipewire pipewire-pulse (or: pulseaudio --start)";

// The sound server is not running: nothing plays on this desktop until it is back.
inline const std::string soundServerOff =
    std::string("Phones can't be heard on this desktop: the sound server (PipeWire or PulseAudio) is not running. "
                "Start it with: ")
    + startSoundServer;

// The microphone could not be opened (push-to-talk, monitoring): the sound server has none to
// give, or is not there.
inline constexpr const char* microphone =
    "Quillon can't open the microphone: none is connected, or the sound server (PulseAudio or PipeWire) is not "
    "running. Connect one or start the sound server, then try again.";

} // namespace quillon::SharedNotices
