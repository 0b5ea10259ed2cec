#pragma once

#include <optional>
#include <string>

namespace quillon {

// The desktop's media controls: what the program says is playing (a title, or nothing) and
// whether it plays.
class MediaKeyService {
public:
    virtual ~MediaKeyService() = default;

    virtual void setNowPlaying(const std::optional<std::string>& title, bool playing) = 0;
};

} // namespace quillon
