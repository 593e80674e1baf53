#include "diagnose/diagdev.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

char g_root[PATH_MAX] = "";

// text into out, cut to fit.
void Copy(char* out, size_t size, const char* text)
{
    size_t length = std::strlen(text);
    if (length >= size) length = size - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// first followed by second into out; -1 (out unchanged) when it does not fit.
int32_t Join(char* out, size_t size, const char* first, const char* second)
{
    const size_t a = std::strlen(first);
    const size_t b = std::strlen(second);
    if (a + b >= size) return -1;
    std::memmove(out, first, a);
    std::memcpy(out + a, second, b + 1);
    return 0;
}

// root + path into out; -1 when it does not fit.
int32_t Rooted(const char* path, char* out, size_t size) { return Join(out, size, g_root, path); }

// Reads a small text file, the last line break cut; -1 when it cannot.
int32_t ReadText(const char* path, char* out, size_t size)
{
    out[0] = '\0';
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const ssize_t got = read(fd, out, size - 1);
    close(fd);
    if (got < 0) return -1;
    size_t length = static_cast<size_t>(got);
    while (length > 0 && out[length - 1] == '\n') length--;
    out[length] = '\0';
    return 0;
}

uint32_t ReadHex(const char* dir, const char* leaf)
{
    char path[PATH_MAX];
    char text[32];
    if (Join(path, sizeof path, dir, leaf) != 0) return 0;
    if (ReadText(path, text, sizeof text) != 0) return 0;
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
}

// The name of the driver bound to dir, or "" with -1.
int32_t DriverOf(const char* dir, char* out, size_t size)
{
    out[0] = '\0';
    char link[PATH_MAX];
    char target[PATH_MAX];
    if (Join(link, sizeof link, dir, "/driver") != 0) return -1;
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0) return -1;
    target[length] = '\0';
    const char* slash = std::strrchr(target, '/');
    Copy(out, size, slash != nullptr ? slash + 1 : target);
    return 0;
}

// Cuts the last component of path; -1 when nothing is left above the root.
int32_t Parent(char* path)
{
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr || slash == path) return -1;
    *slash = '\0';
    return std::strlen(path) > std::strlen(g_root) + std::strlen("/sys") ? 0 : -1;
}

bool Exists(const char* dir, const char* leaf)
{
    char path[PATH_MAX];
    if (Join(path, sizeof path, dir, leaf) != 0) return false;
    return access(path, F_OK) == 0;
}

void ReadDescriptor(DIAGDEV* device)
{
    char path[PATH_MAX];
    if (Join(path, sizeof path, device->hidPath, "/report_descriptor") != 0) return;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    int32_t used = 0;
    while (used < DIAGDEV_DESCRIPTOR_MAX) {
        const ssize_t got = read(fd, device->descriptor + used, static_cast<size_t>(DIAGDEV_DESCRIPTOR_MAX - used));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        used += static_cast<int32_t>(got);
    }
    close(fd);
    device->descriptorLength = used;
    device->isHid = used > 0 ? 1 : 0;
}

void ReadUdevTags(DIAGDEV* device, dev_t rdev)
{
    char relative[64];
    std::snprintf(relative, sizeof relative, "/run/udev/data/c%u:%u", major(rdev), minor(rdev));
    char path[PATH_MAX];
    if (Rooted(relative, path, sizeof path) != 0) return;
    FILE* file = std::fopen(path, "re");
    if (file == nullptr) return;
    device->udevKnown = 1;
    char line[512];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if ((line[0] != 'G' && line[0] != 'Q') || line[1] != ':') continue;
        line[std::strcspn(line, "\r\n")] = '\0';
        const char* tag = line + 2;
        // G: (all tags) and Q: (current tags) repeat each other; keep each once.
        char padded[DIAGDEV_TAGS + 2];
        Join(padded, sizeof padded, " ", device->udevTags);
        Join(padded, sizeof padded, padded, " ");
        char needle[520];
        if (Join(needle, sizeof needle, " ", tag) != 0 || Join(needle, sizeof needle, needle, " ") != 0) continue;
        if (std::strstr(padded, needle) != nullptr) continue;
        const size_t used = std::strlen(device->udevTags);
        std::snprintf(device->udevTags + used, sizeof device->udevTags - used, "%s%s", used > 0 ? " " : "", tag);
    }
    std::fclose(file);
}

} // namespace

int32_t diagdev_Known(const char* eventNode)
{
    if (eventNode == nullptr) return 0;
    const char* base = std::strrchr(eventNode, '/');
    base = base != nullptr ? base + 1 : eventNode;
    if (std::strncmp(base, "event", 5) != 0 || std::strchr(base, '.') != nullptr) return 0;
    char relative[PATH_MAX];
    char path[PATH_MAX];
    if (Join(relative, sizeof relative, "/sys/class/input/", base) != 0 || Rooted(relative, path, sizeof path) != 0)
        return 0;
    return access(path, F_OK) == 0 ? 1 : 0;
}

void diagdev_SetRoot(const char* root) { Copy(g_root, sizeof g_root, root != nullptr ? root : ""); }

int32_t diagdev_Collect(const char* eventNode, DIAGDEV* device)
{
    if (device == nullptr) return -1;
    std::memset(device, 0, sizeof *device);
    device->nodeMode = -1;
    device->nodeUid = -1;
    device->nodeGid = -1;
    utsname names;
    if (uname(&names) == 0) std::snprintf(device->kernel, sizeof device->kernel, "%s", names.release);
    if (eventNode == nullptr) return -1;
    Copy(device->node, sizeof device->node, eventNode);

    // The node itself: who may use it.
    char nodePath[PATH_MAX];
    struct stat status;
    if (Rooted(eventNode, nodePath, sizeof nodePath) == 0 && stat(nodePath, &status) == 0) {
        device->nodeMode = static_cast<int32_t>(status.st_mode & 07777);
        device->nodeUid = static_cast<int32_t>(status.st_uid);
        device->nodeGid = static_cast<int32_t>(status.st_gid);
        const passwd* owner = getpwuid(status.st_uid);
        const group* group = getgrgid(status.st_gid);
        if (owner != nullptr)
            Copy(device->nodeOwner, sizeof device->nodeOwner, owner->pw_name);
        else
            std::snprintf(device->nodeOwner, sizeof device->nodeOwner, "%d", device->nodeUid);
        if (group != nullptr)
            Copy(device->nodeGroup, sizeof device->nodeGroup, group->gr_name);
        else
            std::snprintf(device->nodeGroup, sizeof device->nodeGroup, "%d", device->nodeGid);
        device->readable = access(nodePath, R_OK) == 0 ? 1 : 0;
        device->writable = access(nodePath, W_OK) == 0 ? 1 : 0;
        if (S_ISCHR(status.st_mode)) ReadUdevTags(device, status.st_rdev);
    }

    const char* base = std::strrchr(eventNode, '/');
    base = base != nullptr ? base + 1 : eventNode;
    if (std::strncmp(base, "event", 5) != 0) return -1;
    char classPath[PATH_MAX];
    char relative[PATH_MAX];
    std::snprintf(relative, sizeof relative, "/sys/class/input/%s/device", base);
    if (Rooted(relative, classPath, sizeof classPath) != 0) return -1;
    char real[PATH_MAX];
    if (realpath(classPath, real) == nullptr) return -1;
    Copy(device->inputPath, sizeof device->inputPath, real);

    char text[DIAGDEV_TEXT];
    char leaf[PATH_MAX];
    if (Join(leaf, sizeof leaf, real, "/name") == 0 && ReadText(leaf, text, sizeof text) == 0)
        Copy(device->name, sizeof device->name, text);
    if (Join(leaf, sizeof leaf, real, "/phys") == 0 && ReadText(leaf, text, sizeof text) == 0)
        Copy(device->phys, sizeof device->phys, text);
    device->bustype = ReadHex(real, "/id/bustype");
    device->vendor = ReadHex(real, "/id/vendor");
    device->product = ReadHex(real, "/id/product");
    device->version = ReadHex(real, "/id/version");

    // Up the parents: the HID device, else the first with a driver.
    char walk[PATH_MAX];
    Copy(walk, sizeof walk, real);
    char firstDriver[64] = "";
    for (int32_t step = 0; step < 6 && Parent(walk) == 0; step++) {
        if (firstDriver[0] == '\0') DriverOf(walk, firstDriver, sizeof firstDriver);
        if (!Exists(walk, "/report_descriptor")) continue;
        Copy(device->hidPath, sizeof device->hidPath, walk);
        DriverOf(walk, device->driver, sizeof device->driver);
        char above[PATH_MAX];
        Copy(above, sizeof above, walk);
        if (Parent(above) == 0) DriverOf(above, device->busDriver, sizeof device->busDriver);
        ReadDescriptor(device);
        break;
    }
    if (device->driver[0] == '\0') Copy(device->driver, sizeof device->driver, firstDriver);
    return 0;
}
