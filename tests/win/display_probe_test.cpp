// A display that refuses this process (X authorisation) counts as no display,
// so the program falls back to the terminal instead of Qt aborting it.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win/win_backend.h"
#include "platform/win/win_qtstart.h"

namespace {

// An Xauthority entry for any display (family FamilyWild, no address, no
// number) with a MIT-MAGIC-COOKIE-1 of 16 bytes.
void WriteCookieFile(const std::string& path, char fill)
{
    std::string entry;
    auto field = [&](const std::string& bytes) {
        entry += static_cast<char>(bytes.size() >> 8);
        entry += static_cast<char>(bytes.size() & 0xFF);
        entry += bytes;
    };
    entry += "\xFF\xFF";
    field("");
    field("");
    field("MIT-MAGIC-COOKIE-1");
    field(std::string(16, fill));
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, entry.data(), entry.size()), static_cast<ssize_t>(entry.size()));
    close(fd);
}

// An X server (Xvfb) on a display it picks itself, admitting only holders of
// the cookie in cookie_.
class AuthorisingXServer : public ::testing::Test {
protected:
    AuthorisingXServer() = default;
    // resets: the server resets whenever its last client leaves, as a bare
    // X server started without -noreset does.
    explicit AuthorisingXServer(bool resets) : resets_(resets) {}

    void SetUp() override
    {
        char folder[] = "/tmp/stickwise-display-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        cookie_ = folder_ + "/cookie";
        wrongCookie_ = folder_ + "/wrong";
        WriteCookieFile(cookie_, 'k');
        WriteCookieFile(wrongCookie_, 'w');

        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        server_ = fork();
        ASSERT_GE(server_, 0);
        if (server_ == 0) {
            dup2(pipeFds[1], 3);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            // -noreset: the server would otherwise reset when each probe's
            // connection (its only client) closes, and refuse the next probe
            // while it does.
            if (resets_) {
                execlp("Xvfb", "Xvfb", "-displayfd", "3", "-auth", cookie_.c_str(), "-nolisten", "tcp", "-screen", "0",
                       "320x240x24", static_cast<char*>(nullptr));
            } else {
                execlp("Xvfb", "Xvfb", "-displayfd", "3", "-auth", cookie_.c_str(), "-nolisten", "tcp", "-noreset",
                       "-screen", "0", "320x240x24", static_cast<char*>(nullptr));
            }
            _exit(127);
        }
        close(pipeFds[1]);
        std::string number;
        pollfd ready = {pipeFds[0], POLLIN, 0};
        char c;
        while (poll(&ready, 1, 20000) == 1 && read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
        close(pipeFds[0]);
        if (number.empty()) GTEST_SKIP() << "Xvfb did not start";
        display_ = ":" + number;
        for (const char* name : {"DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"}) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value != nullptr ? value : "", value != nullptr});
        }
        unsetenv("QT_QPA_PLATFORM");
        unsetenv("WAYLAND_DISPLAY");
        setenv("DISPLAY", display_.c_str(), 1);
    }

    void TearDown() override
    {
        for (const Saved& s : saved_) {
            if (s.had)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
        (void)std::system(("rm -rf '" + folder_ + "'").c_str());
    }

    struct Saved {
        const char* name;
        std::string value;
        bool had;
    };
    std::vector<Saved> saved_;
    bool resets_ = false;
    pid_t server_ = -1;
    std::string folder_, cookie_, wrongCookie_, display_;
};

TEST_F(AuthorisingXServer, DisplayCountsOnlyWhenItLetsThisProcessIn)
{
    const struct {
        const char* platform; // QT_QPA_PLATFORM, null: unset
        std::string authority;
        int32_t expected;
    } cases[] = {
        {nullptr, cookie_, 1},    {"xcb", cookie_, 1}, {nullptr, wrongCookie_, 0}, {nullptr, folder_ + "/missing", 0},
        {"xcb", wrongCookie_, 0},
    };
    for (const auto& c : cases) {
        if (c.platform != nullptr)
            setenv("QT_QPA_PLATFORM", c.platform, 1);
        else
            unsetenv("QT_QPA_PLATFORM");
        setenv("XAUTHORITY", c.authority.c_str(), 1);
        EXPECT_EQ(win_QtEnvironmentHasDisplay(), c.expected) << (c.platform ? c.platform : "-") << " " << c.authority;
        EXPECT_EQ(win_QtAvailable(), c.expected) << (c.platform ? c.platform : "-") << " " << c.authority;
    }
}

class ResettingXServer : public AuthorisingXServer {
protected:
    ResettingXServer() : AuthorisingXServer(true) {}
};

// A server with no other client resets when its last one leaves; a client
// connecting meanwhile is refused. Qt connects right after the check, so the
// check must not be the server's last client to leave.
TEST_F(ResettingXServer, NextConnectionAfterTheCheckIsAccepted)
{
    void* library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connectTo = reinterpret_cast<Connect>(dlsym(library, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(library, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(library, "xcb_disconnect"));
    ASSERT_TRUE(connectTo != nullptr && hasError != nullptr && disconnect != nullptr);
    unsetenv("QT_QPA_PLATFORM");
    setenv("XAUTHORITY", cookie_.c_str(), 1);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(win_QtEnvironmentHasDisplay(), 1) << "check " << i;
        void* connection = connectTo(display_.c_str(), nullptr);
        const int error = hasError(connection);
        disconnect(connection);
        ASSERT_EQ(error, 0) << "connection right after check " << i;
    }
    dlclose(library);
}

} // namespace
