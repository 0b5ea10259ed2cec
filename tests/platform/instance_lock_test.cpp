#include "platform/linux/instance_lock.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace {

using quillon::InstanceLock;
using Outcome = InstanceLock::Outcome;

TEST(InstanceLock, LivesInTheRuntimeFolderElseInAFileOfTheUidInTmp)
{
    EXPECT_EQ(InstanceLock::defaultPath("/run/user/1000", 1000), std::filesystem::path("/run/user/1000/quillon.lock"));
    EXPECT_EQ(InstanceLock::defaultPath("", 1000), std::filesystem::path("/tmp/quillon-1000.lock"));
    EXPECT_EQ(InstanceLock::defaultPath("relative", 42), std::filesystem::path("/tmp/quillon-42.lock"));
}

TEST(InstanceLock, OneHolderAtATimeAndAFileLeftBehindBlocksNothing)
{
    quillon::test::TempFolder folder;
    const auto path = folder.path() / "quillon.lock";
    {
        InstanceLock first(path);
        EXPECT_EQ(first.outcome(), Outcome::held);
        EXPECT_EQ(InstanceLock(path).outcome(), Outcome::busy);
    }
    ASSERT_TRUE(std::filesystem::exists(path)); // left behind, as after a crash
    EXPECT_EQ(InstanceLock(path).outcome(), Outcome::held);
}

// Another process holds it until it ends, by whatever end: a killed holder leaves a file that
// the next start takes.
TEST(InstanceLock, HeldByAnotherProcessUntilItIsKilled)
{
    quillon::test::TempFolder folder;
    const auto path = folder.path() / "quillon.lock";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock lock(path);
        const char held = lock.outcome() == Outcome::held ? 'y' : 'n';
        (void)!write(ready[1], &held, 1);
        pause();
        _exit(0);
    }
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, 'y');
    EXPECT_EQ(InstanceLock(path).outcome(), Outcome::busy);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(InstanceLock(path).outcome(), Outcome::held);
}

// Neither a missing folder nor a symlink planted where the lock goes stops the program: it runs
// without the guard.
TEST(InstanceLock, FailsWithoutAFolderOrOnASymlink)
{
    quillon::test::TempFolder folder;
    EXPECT_EQ(InstanceLock(folder.path() / "missing" / "quillon.lock").outcome(), Outcome::failed);

    const auto target = folder.path() / "elsewhere";
    std::ofstream(target) << "";
    std::filesystem::create_symlink(target, folder.path() / "quillon.lock");
    EXPECT_EQ(InstanceLock(folder.path() / "quillon.lock").outcome(), Outcome::failed);
}

} // namespace
