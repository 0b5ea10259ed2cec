#pragma once

// Notice texts that more than one model shows, each spelled once.
namespace quillon::SharedNotices {

// The microphone could not be opened (push-to-talk, monitoring): the sound server has none to
// give, or is not there.
inline constexpr const char* microphone =
    "Quillon can't open the microphone: none is connected, or the sound server (PulseAudio or PipeWire) is not "
    "running. Connect one or start the sound server, then try again.";

} // namespace quillon::SharedNotices
