#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quillon {

// The desktop's media controls: the commands its media keys and player widgets send to the
// program, and what the program says is playing (a title, or nothing) and whether it plays.
// Main thread, also the handlers.
class MediaKeyService {
public:
    enum class Command : uint8_t { togglePlayPause, play, pause, nextTrack, previousTrack };

    // A handler's registration, for taking it back.
    using Token = uint64_t;

    virtual ~MediaKeyService() = default;

    // A command with a handler is offered to the desktop; each handler of a command runs when
    // the command comes.
    virtual Token addHandler(Command command, std::function<void()> handler) = 0;
    virtual void removeHandler(Token token) = 0;

    virtual void setNowPlaying(const std::optional<std::string>& title, bool playing) = 0;
};

} // namespace quillon
