#pragma once

#include <filesystem>
#include <optional>

namespace quillon {

// The user's well-known folders.
class UserFolders {
public:
    virtual ~UserFolders() = default;

    // The user's Documents folder; none when the system knows no such folder. The folder itself
    // need not exist yet.
    virtual std::optional<std::filesystem::path> documents() const = 0;

    // The folder for temporary files.
    virtual std::filesystem::path temporary() const = 0;
};

} // namespace quillon
