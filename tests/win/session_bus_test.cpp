// With no session bus to reach, the address is set to one that fails at
// once, so that libdbus does not fork to look for dbus-launch; with any way
// to a bus (an address, the user's bus socket, a launcher) nothing changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/win/win_qtstart.h"

namespace {

// Copies the variable's current value, or gives nullopt when it is unset, so an unset variable can
// be told apart from an empty one.
std::optional<std::string> Saved(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// Puts a variable back as Saved found it: set again when it had a value, removed when it was
// unset.
void Restore(const char* name, const std::optional<std::string>& value)
{
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

class SessionBus : public ::testing::Test {
protected:
    // Each test starts with no bus address, an empty runtime folder and a PATH of only the test's
    // bin folder plus one that does not exist, so only files the test makes can offer a way to a
    // bus.
    void SetUp() override
    {
        char folder[] = "/tmp/stickwise-bus-XXXXXX";
        // mkdtemp rewrites the XXXXXX in place, so the template must sit in a writable array
        // rather than a string literal.
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        ASSERT_EQ(mkdir((folder_ + "/runtime").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((folder_ + "/bin").c_str(), 0755), 0);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        setenv("XDG_RUNTIME_DIR", (folder_ + "/runtime").c_str(), 1);
        setenv("PATH", (folder_ + "/bin:/nonexistent").c_str(), 1);
    }

    // Restores the three variables from the copies taken when the fixture was built, closes any
    // bound socket, then removes the whole temporary folder.
    void TearDown() override
    {
        Restore("DBUS_SESSION_BUS_ADDRESS", address_);
        Restore("XDG_RUNTIME_DIR", runtime_);
        Restore("PATH", path_);
        if (socket_ >= 0) close(socket_);
        std::system(("rm -rf '" + folder_ + "'").c_str());
    }

    void MakeFile(const std::string& path, mode_t mode)
    {
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }

    // Binding alone creates the socket file at runtime/bus; the socket never listens.
    void MakeBusSocket()
    {
        socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socket_, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const std::string path = folder_ + "/runtime/bus";
        // sun_path must keep room for the terminating zero, which the zeroed address supplies
        // because copy writes none.
        ASSERT_LT(path.size(), sizeof address.sun_path);
        path.copy(address.sun_path, path.size());
        ASSERT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }

    // A launcher at this fixed path lies outside both the test's PATH and its folder, so the
    // no-bus test skips when one is present.
    static bool SystemLauncher() { return access("/usr/bin/dbus-launch", X_OK) == 0; }

    std::string folder_;
    int socket_ = -1;
    // These copies are taken when the fixture is built, before SetUp changes the environment.
    const std::optional<std::string> address_ = Saved("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<std::string> runtime_ = Saved("XDG_RUNTIME_DIR");
    const std::optional<std::string> path_ = Saved("PATH");
};

TEST_F(SessionBus, NoWayToABusGetsTheAddressThatFailsAtOnce)
{
    if (SystemLauncher()) GTEST_SKIP() << "/usr/bin/dbus-launch is installed";
    // A bus entry that is not a socket, and a launcher that cannot run,
    // are no way to a bus either.
    MakeFile(folder_ + "/runtime/bus", 0600);
    MakeFile(folder_ + "/bin/dbus-launch", 0644);
    // A result of 1 goes with the address having been set.
    EXPECT_EQ(win_QtSkipUnreachableSessionBus(), 1);
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), kUnreachableBus);
    struct stat info;
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_FALSE(S_ISSOCK(info.st_mode));

    // With no runtime folder at all there is no bus entry to look at, and the call still sets the
    // address.
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_EQ(win_QtSkipUnreachableSessionBus(), 1);
}

TEST_F(SessionBus, AnyWayToABusLeavesTheEnvironmentAlone)
{
    // An address that is already set counts as a way to a bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus", 1);
    EXPECT_EQ(win_QtSkipUnreachableSessionBus(), 0);
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/run/user/1000/bus");

    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // A socket at the runtime bus path counts too, while the address stays unset.
    MakeBusSocket();
    EXPECT_EQ(win_QtSkipUnreachableSessionBus(), 0);
    EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);

    ASSERT_EQ(unlink((folder_ + "/runtime/bus").c_str()), 0);
    // Once the socket is gone, an executable launcher on PATH is enough.
    MakeFile(folder_ + "/bin/dbus-launch", 0755);
    EXPECT_EQ(win_QtSkipUnreachableSessionBus(), 0);
    EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
}

} // namespace
