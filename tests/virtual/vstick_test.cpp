// The permission doctor's check of /dev/uinput, pointed at test paths: a
// node that is missing, one this process may open, and one it may not (made
// unreadable for an unprivileged user, since root opens any file).
#include "virtual/vstick.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// vstick_UinputAccess(path) as user nobody when this process is root, else
// as this user; -1 when the child could not tell.
int AccessUnprivileged(const char* path)
{
    const pid_t child = fork();
    if (child == 0) {
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(255);
        _exit(vstick_UinputAccess(path));
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

TEST(VstickAccess, MissingNodeWritableNodeAndNodeWithoutAccess)
{
    char dir[] = "/tmp/vstick_test.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_EQ(chmod(dir, 0755), 0);
    const std::string locked = std::string(dir) + "/uinput-locked";
    const std::string open = std::string(dir) + "/uinput-open";
    for (const std::string& path : {locked, open}) {
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    ASSERT_EQ(chmod(locked.c_str(), 0000), 0);
    ASSERT_EQ(chmod(open.c_str(), 0666), 0);

    EXPECT_EQ(vstick_UinputAccess((std::string(dir) + "/missing").c_str()), ENOENT);
    EXPECT_EQ(vstick_UinputAccess(open.c_str()), 0);
    EXPECT_EQ(AccessUnprivileged(open.c_str()), 0);
    EXPECT_EQ(AccessUnprivileged(locked.c_str()), EACCES);

    // The advice for each names its own fix.
    EXPECT_NE(std::strstr(vstick_AccessAdvice(EACCES), "70-stickwise-uinput.rules"), nullptr);
    EXPECT_NE(std::strstr(vstick_AccessAdvice(EPERM), "write access to /dev/uinput"), nullptr);
    EXPECT_NE(std::strstr(vstick_AccessAdvice(ENOENT), "modprobe uinput"), nullptr);

    std::remove(locked.c_str());
    std::remove(open.c_str());
    rmdir(dir);
}

} // namespace
