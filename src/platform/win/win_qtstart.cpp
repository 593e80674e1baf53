// win_qtstart: the Qt backend's start-up, before and while Qt starts.
#include "platform/win/win_qtstart.h"

#include <QFontDatabase>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

// --- the display probe ------------------------------------------------------

namespace {

using XcbConnect = void* (*)(const char*, int*);
using XcbHasError = int (*)(void*);
using XcbDisconnect = void (*)(void*);

// One try at the X server, made on its own thread so that a server that
// never answers cannot hold the start: the outcome (the connection, or null
// when refused) goes through a pipe.
struct ConnectionTry {
    std::string display;
    XcbConnect connectTo;
    XcbHasError hasError;
    XcbDisconnect disconnect;
    int answer; // the pipe's write end, this thread's to close
};

void* TryConnection(void* argument)
{
    ConnectionTry* attempt = static_cast<ConnectionTry*>(argument);
    void* connection = attempt->connectTo(attempt->display.c_str(), nullptr);
    if (connection != nullptr && attempt->hasError(connection) != 0) {
        attempt->disconnect(connection); // the error object is freed the same way
        connection = nullptr;
    }
    // A late answer (the caller stopped waiting) is not read: the connection
    // stays open, unused, as the caller keeps the pipe's read end open.
    (void)!write(attempt->answer, &connection, sizeof connection);
    close(attempt->answer);
    delete attempt;
    return nullptr;
}

// The connection of the last accepted try, kept open until Qt has its own:
// an X server that has no other client resets when its last one leaves, and
// Qt's connection made during that reset would fail (Qt then aborts).
void* g_heldConnection = nullptr;
XcbDisconnect g_heldDisconnect = nullptr;

void HoldConnection(void* connection, XcbDisconnect disconnect)
{
    void* previous = g_heldConnection;
    const XcbDisconnect previousDisconnect = g_heldDisconnect;
    g_heldConnection = connection;
    g_heldDisconnect = disconnect;
    if (previous != nullptr) previousDisconnect(previous);
}

// Whether the X server named by `display` lets this process in, its
// authorisation included. Qt aborts the process when the connection is
// refused, so the connection is first tried here, with libxcb (which Qt's
// X platform loads anyway). No libxcb: no X display. A server that has not
// answered within a few seconds is left for Qt to try, as before. The try
// is answered the moment the server has (no polling), and an accepted
// connection is held (HoldConnection).
bool XServerAccepts(const char* display)
{
    void* library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    const auto connectTo = reinterpret_cast<XcbConnect>(dlsym(library, "xcb_connect"));
    const auto hasError = reinterpret_cast<XcbHasError>(dlsym(library, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<XcbDisconnect>(dlsym(library, "xcb_disconnect"));
    if (connectTo == nullptr || hasError == nullptr || disconnect == nullptr) return false;

    int answer[2];
    if (pipe2(answer, O_CLOEXEC) != 0) return true; // cannot tell: let Qt try
    ConnectionTry* attempt = new ConnectionTry{display, connectTo, hasError, disconnect, answer[1]};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int started = pthread_create(&thread, &attributes, TryConnection, attempt);
    pthread_attr_destroy(&attributes);
    if (started != 0) {
        delete attempt;
        close(answer[0]);
        close(answer[1]);
        return true;
    }
    constexpr int kWaitMs = 3000;
    pollfd ready = {answer[0], POLLIN, 0};
    int polled;
    do {
        polled = poll(&ready, 1, kWaitMs);
    } while (polled < 0 && errno == EINTR);
    if (polled != 1) return true; // silent: let Qt try (the read end stays open for the late answer)
    void* connection = nullptr;
    const bool answered = read(answer[0], &connection, sizeof connection) == static_cast<ssize_t>(sizeof connection);
    close(answer[0]);
    if (!answered || connection == nullptr) return false;
    HoldConnection(connection, disconnect);
    return true;
}

bool XDisplayUsable(const char* display)
{
    // No separate look at the socket first: a bare connect-and-close counts
    // as a client to the X server, and a server without other clients
    // resets when it leaves, refusing the connection that follows.
    return display != nullptr && display[0] != '\0' && XServerAccepts(display);
}

bool EnvSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

} // namespace

int32_t win_QtEnvironmentHasDisplay(void)
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && platform[0] != '\0') {
        if (std::strncmp(platform, "xcb", 3) == 0) return XDisplayUsable(std::getenv("DISPLAY")) ? 1 : 0;
        if (std::strncmp(platform, "wayland", 7) == 0) return EnvSet("WAYLAND_DISPLAY") ? 1 : 0;
        return 1;
    }
    if (XDisplayUsable(std::getenv("DISPLAY"))) return 1;
    return EnvSet("WAYLAND_DISPLAY") ? 1 : 0;
}

void win_QtCloseProbeConnection(void) { HoldConnection(nullptr, nullptr); }

// --- the font warm-up -------------------------------------------------------

namespace {

// The fonts' start has two parts: fontconfig's (reading its configuration
// files and font caches, about 5 ms), which Qt would make at the first font
// after its own start, and Qt's font database (filled from fontconfig's
// list, a millisecond or two), which needs the application. On a thread the
// first overlaps Qt's start (the X connection, the platform plugin) and the
// second the main window's first steps (devices, settings) up to the first
// font. Fontconfig's start is thread-safe (a second caller would make its
// own), and fontconfig is Qt's dependency, so it is looked up rather than
// linked; Qt's font database is documented thread-safe.
struct FontWarmUp {
    enum Stage { kFontconfig, kFontconfigUp, kQtUp, kCancelled };
    pthread_t thread;
    bool running = false;
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
    Stage stage = kFontconfig;
    int (*fontconfigInit)(void) = nullptr;
};
FontWarmUp g_fontWarmUp;

void SetFontWarmUpStage(FontWarmUp::Stage stage)
{
    pthread_mutex_lock(&g_fontWarmUp.lock);
    if (g_fontWarmUp.stage < stage) g_fontWarmUp.stage = stage;
    pthread_cond_broadcast(&g_fontWarmUp.changed);
    pthread_mutex_unlock(&g_fontWarmUp.lock);
}

FontWarmUp::Stage AwaitFontWarmUpStage(FontWarmUp::Stage stage)
{
    pthread_mutex_lock(&g_fontWarmUp.lock);
    while (g_fontWarmUp.stage < stage) pthread_cond_wait(&g_fontWarmUp.changed, &g_fontWarmUp.lock);
    const FontWarmUp::Stage reached = g_fontWarmUp.stage;
    pthread_mutex_unlock(&g_fontWarmUp.lock);
    return reached;
}

void* WarmFonts(void*)
{
    g_fontWarmUp.fontconfigInit();
    SetFontWarmUpStage(FontWarmUp::kFontconfigUp);
    if (AwaitFontWarmUpStage(FontWarmUp::kQtUp) == FontWarmUp::kQtUp) QFontDatabase::families();
    return nullptr;
}

} // namespace

void win_QtStartFontWarmUp(void)
{
    g_fontWarmUp.fontconfigInit = reinterpret_cast<int (*)(void)>(dlsym(RTLD_DEFAULT, "FcInit"));
    g_fontWarmUp.running = g_fontWarmUp.fontconfigInit != nullptr &&
                           pthread_create(&g_fontWarmUp.thread, nullptr, WarmFonts, nullptr) == 0;
}

void win_QtFontWarmUpQtUp(void)
{
    if (!g_fontWarmUp.running) return;
    AwaitFontWarmUpStage(FontWarmUp::kFontconfigUp);
    SetFontWarmUpStage(FontWarmUp::kQtUp);
}

void win_QtFinishFontWarmUp(void)
{
    if (!g_fontWarmUp.running) return;
    SetFontWarmUpStage(FontWarmUp::kCancelled); // a thread still waiting for Qt stops there
    pthread_join(g_fontWarmUp.thread, nullptr);
    g_fontWarmUp.running = false;
}

// --- the session bus --------------------------------------------------------

namespace {

bool IsOwnSocket(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == getuid();
}

// Where libdbus looks for the program that starts a session bus: its own
// folder first, then the search path.
bool BusLauncherInstalled(void)
{
    if (access("/usr/bin/dbus-launch", X_OK) == 0) return true;
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    for (const char* start = path;; start++) {
        const char* end = std::strchr(start, ':');
        const std::string folder(start, end != nullptr ? static_cast<size_t>(end - start) : std::strlen(start));
        if (!folder.empty() && access((folder + "/dbus-launch").c_str(), X_OK) == 0) return true;
        if (end == nullptr) return false;
        start = end;
    }
}

} // namespace

int32_t win_QtSkipUnreachableSessionBus(void)
{
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return 0;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && IsOwnSocket(std::string(runtime) + "/bus")) return 0;
    if (BusLauncherInstalled()) return 0;
    return setenv("DBUS_SESSION_BUS_ADDRESS", kUnreachableBus, 0) == 0 ? 1 : 0;
}
