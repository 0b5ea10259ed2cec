#pragma once

#include <filesystem>
#include <string_view>

namespace quillon {

// One running Quillon per user: an exclusive flock on a file, taken before anything binds and
// held for the life of the process. The kernel lets go of it however the process ends, so a file
// left behind by a crash blocks nothing.
class InstanceLock {
public:
    enum class Outcome {
        held,     // this process is the one
        busy,     // another process of this user holds it
        failed,   // the file cannot be opened or locked (not ours, no folder): no guard
    };

    // $XDG_RUNTIME_DIR/quillon.lock when XDG_RUNTIME_DIR is absolute, else a file of this uid in
    // /tmp.
    static std::filesystem::path defaultPath(std::string_view runtimeDir, unsigned uid);

    explicit InstanceLock(const std::filesystem::path& path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Outcome outcome() const { return m_outcome; }

private:
    int m_fd = -1;
    Outcome m_outcome = Outcome::failed;
};

} // namespace quillon
