#include "platform/linux/instance_lock.h"

#include "platform/diagnostics.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quillon {

std::filesystem::path InstanceLock::defaultPath(std::string_view runtimeDir, unsigned uid)
{
    if (runtimeDir.starts_with('/'))
        return std::filesystem::path(runtimeDir) / "quillon.lock";
    return "/tmp/quillon-" + std::to_string(uid) + ".lock";
}

InstanceLock::InstanceLock(const std::filesystem::path& path)
{
    // No symlink followed and only a file of our own trusted: in a shared folder such as /tmp
    // another user could otherwise hold the lock for us.
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat status {};
    if (m_fd < 0 || fstat(m_fd, &status) != 0 || status.st_uid != geteuid() || !S_ISREG(status.st_mode)) {
        diag("instance lock %s: %s", path.c_str(), m_fd < 0 ? std::strerror(errno) : "not a file of this user");
        return;
    }
    if (flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        m_outcome = Outcome::held;
    else if (errno == EWOULDBLOCK)
        m_outcome = Outcome::busy;
    else
        diag("instance lock %s: %s", path.c_str(), std::strerror(errno));
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace quillon
