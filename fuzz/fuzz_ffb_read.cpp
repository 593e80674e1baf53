// Feeds arbitrary bytes to the settings-file reader through an in-memory file and checks that
// every scale it leaves behind is a finite number (nothing else may reach a device).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

#include "feedback/ffb_file.h"
#include "feedback/ffb_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int fd = -1;
    static char path[64];
    if (fd < 0) {
        fd = memfd_create("stickwise-fuzz.FFB", 0);
        if (fd < 0) std::abort();
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    }
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();

    ffb_Read(path);

    const FEEDBACK_SETTINGS* settings = ffb_GetSettings();
    for (const auto& entry : settings->entry) {
        if (!std::isfinite(entry.scale)) std::abort();
    }
    return 0;
}
