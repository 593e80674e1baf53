#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

namespace {

TEST(FsMatchPattern, WildcardsIgnoreCase)
{
    struct Case {
        const char* pattern;
        const char* name;
        int32_t expected;
    } cases[] = {
        {"*.FFB", "a.ffb", 1}, {"*.FFB", "A.FFB", 1}, {"*.FFB", "a.ffb.bak", 0}, {"*.FFB", "ffb", 0},
        {"*.ffb", ".ffb", 1},  {"*", ".", 1},         {"*.*", "README", 1},      {"a?c", "ABC", 1},
        {"a?c", "ac", 0},      {"*b*b", "abxbyb", 1}, {"*b*b", "abxbyc", 0},     {"stickwise.ini", "STICKWISE.INI", 1},
        {"", "", 1},           {"", "x", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fs_MatchPattern(c.pattern, c.name), c.expected) << c.pattern << " vs " << c.name;
    }
    EXPECT_EQ(fs_MatchPattern(nullptr, "x"), 0);
    EXPECT_EQ(fs_MatchPattern("*", nullptr), 0);
}

TEST(FsFind, ReportsDotEntriesAndMatchesOnly)
{
    TempDir dir;
    writeWholeFile(dir.file("one.FFB"), "abc");
    writeWholeFile(dir.file("two.txt"), "");
    FS_FIND_DATA data;

    std::set<std::string> all;
    FS_FIND* find = fs_FindFirst(dir.file("*").c_str(), &data);
    ASSERT_NE(find, nullptr);
    do {
        all.insert(data.name);
        if (std::string(data.name) == "..") {
            EXPECT_EQ(data.attributes, uint32_t(FS_ATTRIBUTE_DIRECTORY));
        }
        if (std::string(data.name) == "one.FFB") {
            EXPECT_EQ(data.size, 3u);
            EXPECT_EQ(data.attributes, uint32_t(FS_ATTRIBUTE_NORMAL));
            EXPECT_GE(data.written.year, 2024);
            EXPECT_GE(data.written.month, 1);
        }
    } while (fs_FindNext(find, &data) == 0);
    EXPECT_EQ(fs_FindNext(find, &data), -1);
    EXPECT_EQ(fs_FindClose(find), 0);
    EXPECT_EQ(all, (std::set<std::string>{".", "..", "one.FFB", "two.txt"}));

    find = fs_FindFirst(dir.file("*.ffb").c_str(), &data);
    ASSERT_NE(find, nullptr);
    EXPECT_STREQ(data.name, "one.FFB");
    EXPECT_EQ(fs_FindNext(find, &data), -1);
    fs_FindClose(find);

    EXPECT_EQ(fs_FindFirst(dir.file("*.none").c_str(), &data), nullptr);
    EXPECT_EQ(fs_FindFirst(dir.file("missing/*").c_str(), &data), nullptr);
    EXPECT_EQ(fs_FindFirst(nullptr, &data), nullptr);
    EXPECT_EQ(fs_FindFirst(dir.file("*").c_str(), nullptr), nullptr);
    EXPECT_EQ(fs_FindNext(nullptr, &data), -1);
    EXPECT_EQ(fs_FindClose(nullptr), -1);
}

TEST(FsFiles, OpenAcceptsOnlyRegularFilesAndKnownModes)
{
    TempDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(fs_Open(fifo.c_str(), FS_OF_READ), -1); // must not hang waiting for a writer
    EXPECT_EQ(fs_Open(dir.path().c_str(), FS_OF_READ), -1);
    EXPECT_EQ(fs_Open(dir.file("missing").c_str(), FS_OF_READ), -1);
    EXPECT_EQ(fs_Open(nullptr, FS_OF_READ), -1);

    writeWholeFile(dir.file("f"), "data");
    EXPECT_EQ(fs_Open(dir.file("f").c_str(), 3), -1);
    EXPECT_EQ(fs_Open(dir.file("f").c_str(), FS_OF_READ | 0x50), -1);
    EXPECT_EQ(fs_Create(dir.file("f").c_str(), FS_CREATE_NORMAL, FS_OF_SHARE_EXCLUSIVE), -1);
    EXPECT_EQ(fs_Create(dir.file("g").c_str(), 7, FS_OF_SHARE_EXCLUSIVE), -1);
    EXPECT_EQ(readWholeFile(dir.file("f")), "data");

    const int32_t handle = fs_Open(dir.file("f").c_str(), FS_OF_READ | FS_OF_SHARE_DENY_NONE);
    ASSERT_GE(handle, 0);
    char buffer[8];
    EXPECT_EQ(fs_Read(handle, buffer, -1), -1);
    EXPECT_EQ(fs_Read(handle, nullptr, 1), -1);
    EXPECT_EQ(fs_Read(handle, buffer, 8), 4);
    EXPECT_EQ(fs_Write(handle, "x", 1), -1); // opened for reading
    EXPECT_EQ(fs_Close(handle), 0);
    EXPECT_EQ(fs_Close(-1), -1);
}

TEST(FsFiles, CreateThenReadBackWithLocks)
{
    TempDir dir;
    const std::string path = dir.file("new.ffb");
    const int32_t created = fs_Create(path.c_str(), FS_CREATE_READONLY, FS_OF_SHARE_EXCLUSIVE);
    ASSERT_GE(created, 0);
    EXPECT_EQ(fs_Write(created, "hello", 5), 5);
    EXPECT_EQ(fs_Open(path.c_str(), FS_OF_READ | FS_OF_SHARE_DENY_NONE), -1);
    EXPECT_EQ(fs_Seek(created, 1, FS_SEEK_BEGIN), 1);
    char buffer[8] = {};
    EXPECT_EQ(fs_Read(created, buffer, 8), 4);
    EXPECT_STREQ(buffer, "ello");
    EXPECT_EQ(fs_Close(created), 0);

    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0222, 0u);
}

TEST(FsFiles, SeekBeyond31BitsIsRefusedAndKeepsThePosition)
{
    TempDir dir;
    writeWholeFile(dir.file("big"), "");
    ASSERT_EQ(truncate(dir.file("big").c_str(), off_t(3) << 30), 0);
    const int32_t handle = fs_Open(dir.file("big").c_str(), FS_OF_READ);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(fs_Seek(handle, 100, FS_SEEK_BEGIN), 100);
    EXPECT_EQ(fs_Seek(handle, 0, FS_SEEK_END), -1);
    EXPECT_EQ(fs_Seek(handle, 0, FS_SEEK_CURRENT), 100);
    EXPECT_EQ(fs_Seek(handle, -200, FS_SEEK_CURRENT), -1);
    EXPECT_EQ(fs_Seek(handle, 0, 9), -1);
    EXPECT_EQ(fs_Close(handle), 0);
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv()
    {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

bool isDirectory(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

TEST(FsSettingsDirectory, FollowsXdgConfigHomeAndCreatesParents)
{
    TempDir dir;
    const std::string base = dir.file("deep/config");
    ScopedEnv xdg("XDG_CONFIG_HOME", (base + "//").c_str());
    char buffer[PATH_MAX];
    const int32_t length = fs_GetSettingsDirectory(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), base + "/stickwise");
    EXPECT_EQ(length, int32_t(base.size() + 10));
    EXPECT_TRUE(isDirectory(base + "/stickwise"));

    // Exactly large enough, then one byte short.
    EXPECT_EQ(fs_GetSettingsDirectory(buffer, length + 1), length);
    EXPECT_EQ(fs_GetSettingsDirectory(buffer, length), -1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(fs_GetSettingsDirectory(nullptr, 64), -1);
    EXPECT_EQ(fs_GetSettingsDirectory(buffer, 0), -1);
}

TEST(FsSettingsDirectory, FallsBackToHomeConfig)
{
    TempDir dir;
    ScopedEnv home("HOME", dir.path().c_str());
    char buffer[PATH_MAX];
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        ScopedEnv setting("XDG_CONFIG_HOME", xdg);
        EXPECT_GT(fs_GetSettingsDirectory(buffer, sizeof buffer), 0);
        EXPECT_EQ(std::string(buffer), dir.path() + "/.config/stickwise") << (xdg ? xdg : "(unset)");
    }
    EXPECT_TRUE(isDirectory(dir.path() + "/.config/stickwise"));

    // A settings path that is a file cannot serve.
    TempDir blocked;
    writeWholeFile(blocked.file("stickwise"), "");
    ScopedEnv setting("XDG_CONFIG_HOME", blocked.path().c_str());
    EXPECT_EQ(fs_GetSettingsDirectory(buffer, sizeof buffer), -1);
}

// A directory that cannot serve gives the system's reason in errno and, when
// its path is known, the path that failed.
TEST(FsSettingsDirectory, FailureTellsWhyAndWhere)
{
    TempDir dir;
    writeWholeFile(dir.file("file"), "");
    char buffer[PATH_MAX];
    const struct {
        std::string xdg;
        int error;
        std::string path;
    } cases[] = {
        {dir.file("file"), ENOTDIR, dir.file("file") + "/stickwise"},      // a file as the base
        {dir.path() + "/" + std::string(PATH_MAX, 'x'), ENAMETOOLONG, ""}, // over PATH_MAX
        {dir.path() + "/" + std::string(NAME_MAX + 1, 'x'), ENAMETOOLONG,
         dir.path() + "/" + std::string(NAME_MAX + 1, 'x') + "/stickwise"}, // one name over NAME_MAX
    };
    for (const auto& c : cases) {
        ScopedEnv setting("XDG_CONFIG_HOME", c.xdg.c_str());
        errno = 0;
        EXPECT_EQ(fs_GetSettingsDirectory(buffer, sizeof buffer), -1) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
        EXPECT_EQ(std::string(buffer), c.path);
    }
    ScopedEnv setting("XDG_CONFIG_HOME", dir.path().c_str());
    errno = 0;
    EXPECT_EQ(fs_GetSettingsDirectory(buffer, 8), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_STREQ(buffer, "");
}

// A folder this user may not enter or write (mode 000) cannot serve, whether
// it is the base or the settings folder itself. Root passes every
// permission check, so as root the check runs in a child as "nobody".
TEST(FsSettingsDirectory, FolderWithoutPermissionIsRefusedWithEacces)
{
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string closedBase = dir.file("closed");
    const std::string closedFolder = dir.file("open") + "/stickwise";
    ASSERT_EQ(mkdir(closedBase.c_str(), 0000), 0);
    ASSERT_EQ(mkdir(dir.file("open").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(closedFolder.c_str(), 0000), 0);
    ASSERT_EQ(chmod(dir.file("open").c_str(), 0777), 0);

    for (const std::string& base : {closedBase, dir.file("open")}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
            setenv("XDG_CONFIG_HOME", base.c_str(), 1);
            char buffer[PATH_MAX];
            errno = 0;
            const int32_t result = fs_GetSettingsDirectory(buffer, sizeof buffer);
            const bool named = std::string(buffer) == base + "/stickwise";
            _exit(result == -1 && errno == EACCES && named ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << base;
    }
    chmod(closedBase.c_str(), 0700);
    chmod(closedFolder.c_str(), 0700);
}

} // namespace
