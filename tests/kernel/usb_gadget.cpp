/*
 * Builds a USB device in userspace for the kernel tests. usb_gadget_Create makes a configfs gadget
 * with one FunctionFS function, mounts it, and writes the descriptor and string blocks to ep0. It
 * then starts a detached thread that answers control requests on ep0 and, when an OUT endpoint is
 * configured, a second detached thread that reads its packets; only after that does it bind the
 * gadget to a free UDC. Both threads hold their own copy of the config and run its callbacks until
 * a read fails or the process ends. Plug and Unplug write the gadget's UDC file. Unplug and
 * WaitEventNode poll /sys/class/input for the input device the host's driver creates, matching it
 * by name.
 */
#include "usb_gadget.h"

#include <linux/input.h>
#include <linux/usb/functionfs.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Root of the configfs gadget tree; every gadget path here, and the port scan in free_udc, hangs
// off it.
const char* kGadgets = "/sys/kernel/config/usb_gadget";

// Succeeds only when a single write takes every byte of text; a failed open, a failed write or a
// short count prints the cause and returns false.
bool write_file(const std::string& path, const std::string& text)
{
    int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) {
        std::printf("usb_gadget: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    ssize_t n = write(fd, text.data(), text.size());
    // errno is saved before close, which may change it, so the message reports the write's own
    // error.
    int error = errno;
    close(fd);
    if (n != static_cast<ssize_t>(text.size())) {
        std::printf("usb_gadget: writing '%s' to %s failed: %s\n", text.c_str(), path.c_str(), std::strerror(error));
        return false;
    }
    return true;
}

// Reads the whole file and strips trailing newlines and spaces, so a sysfs or configfs value
// ending in "\n" compares equal to the bare text; a missing or unreadable file gives "", which
// callers read as unbound or absent.
std::string read_file(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// An existing directory counts as success, so running the creation steps over directories already
// made does not fail.
bool make_dir(const std::string& path)
{
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
    std::printf("usb_gadget: mkdir %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

// Appends value lowest byte first: 0x12345678 becomes 78 56 34 12, the little-endian order of the
// FunctionFS headers.
void put32(std::vector<uint8_t>* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A short count counts as failure; errno holds a cause only when write itself returned -1.
bool write_all(int fd, const std::vector<uint8_t>& data)
{
    return write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
}

// The descriptor and string blocks FunctionFS reads from ep0 first.
bool send_descriptors(int ep0, const USB_GADGET_CONFIG& config)
{
    // V2 header: magic, total length, flags, then one count per flagged speed; the same descriptor
    // bytes follow twice, first for full speed and then for high speed, matching the two flags.
    std::vector<uint8_t> block;
    put32(&block, FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
    put32(&block, 0); // length, patched below
    put32(&block, FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC);
    put32(&block, static_cast<uint32_t>(config.descriptor_count));
    put32(&block, static_cast<uint32_t>(config.descriptor_count));
    block.insert(block.end(), config.descriptors.begin(), config.descriptors.end());
    block.insert(block.end(), config.descriptors.begin(), config.descriptors.end());
    // The length covers the whole block: five 4-byte header words plus two copies of, say, 25
    // descriptor bytes gives 20 + 50 = 70, copied over the placeholder at offset 4.
    uint32_t length = static_cast<uint32_t>(block.size());
    std::memcpy(&block[4], &length, 4);
    if (!write_all(ep0, block)) {
        std::printf("usb_gadget: FunctionFS refused the descriptors: %s\n", std::strerror(errno));
        return false;
    }
    // Strings block: magic, length, string count, language count, then the 16-bit language code
    // and each NUL-terminated string; for a product_name of "Pad" that is 16 + 2 + 3 + 1 = 22
    // bytes.
    std::vector<uint8_t> strings;
    put32(&strings, FUNCTIONFS_STRINGS_MAGIC);
    put32(&strings, 0);
    put32(&strings, 1); // one string: the interface's name
    put32(&strings, 1); // in one language
    // The same language code as the strings/0x409 directory that Create fills in configfs.
    usb_gadget_Put16(&strings, 0x0409);
    strings.insert(strings.end(), config.product_name.begin(), config.product_name.end());
    strings.push_back(0);
    length = static_cast<uint32_t>(strings.size());
    std::memcpy(&strings[4], &length, 4);
    if (!write_all(ep0, strings)) {
        std::printf("usb_gadget: FunctionFS refused the strings: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

// Answers control requests for as long as the process lives.
void serve_ep0(int ep0, USB_GADGET_CONFIG config)
{
    // config is taken by value, so the detached thread keeps its callbacks after the caller's
    // struct is gone; up to four events arrive per read, and only SETUP events are acted on.
    usb_functionfs_event events[4];
    for (;;) {
        ssize_t n = read(ep0, events, sizeof events);
        if (n < 0) {
            // An interrupted or empty read is retried; any other error ends the thread, and from
            // then on control requests go unanswered.
            if (errno == EINTR || errno == EAGAIN) continue;
            std::printf("usb_gadget %s: ep0 read failed: %s\n", config.name.c_str(), std::strerror(errno));
            return;
        }
        // n divided by the event size gives how many whole events the read returned.
        for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof events[0]); ++i) {
            if (events[i].type != FUNCTIONFS_SETUP) continue;
            const usb_ctrlrequest& setup = events[i].u.setup;
            // The direction bit decides the data stage: IN means the reply is written to ep0, OUT
            // means the host's data must be read from ep0.
            if (setup.bRequestType & USB_DIR_IN) {
                std::vector<uint8_t> reply;
                if (config.on_in && config.on_in(setup, &reply)) {
                    // The reply is cut to what the host asked for: a 64-byte report with wLength 8
                    // sends 8 bytes.
                    if (reply.size() > setup.wLength) reply.resize(setup.wLength);
                    if (write(ep0, reply.data(), reply.size()) < 0)
                        std::printf("usb_gadget %s: reply failed: %s\n", config.name.c_str(), std::strerror(errno));
                } else {
                    // none only gives read a valid address; no byte is transferred.
                    uint8_t none = 0;
                    (void)!read(ep0, &none, 0); // reading on an IN request stalls it
                }
            } else {
                // The OUT data stage is read from ep0, up to wLength bytes; fewer may arrive, so
                // data is shrunk to the count read, and a failed read skips on_out.
                std::vector<uint8_t> data(setup.wLength);
                ssize_t got = read(ep0, data.data(), data.size());
                if (got < 0) continue;
                data.resize(static_cast<size_t>(got));
                if (config.on_out) config.on_out(setup, data);
            }
        }
    }
}

// Runs on its own thread: opens the endpoint file, retrying every 20 ms for up to 200 tries (about
// 4 s), then forwards each packet to on_packet until the process ends.
void serve_out(const std::string& path, USB_GADGET_CONFIG config)
{
    int fd = -1;
    // The endpoint file refuses to open until the function is active.
    for (int tries = 0; fd < 0 && tries < 200; ++tries) {
        fd = open(path.c_str(), O_RDWR);
        if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (fd < 0) {
        std::printf("usb_gadget %s: cannot open %s: %s\n", config.name.c_str(), path.c_str(), std::strerror(errno));
        return;
    }
    // Each read delivers one transfer of at most 512 bytes, and only its n bytes are copied into
    // the vector given to on_packet; a zero-length read passes an empty vector.
    std::vector<uint8_t> packet(512);
    for (;;) {
        ssize_t n = read(fd, packet.data(), packet.size());
        // Read errors never end the loop; the thread keeps retrying every 5 ms.
        if (n < 0) {
            // Not yet enabled, or the host reset the port: try again shortly.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (config.on_packet) config.on_packet(std::vector<uint8_t>(packet.begin(), packet.begin() + n));
    }
}

// Returns the first /sys/class/udc entry, in readdir order, that no gadget's UDC file names; it
// returns "" when that directory is missing or every port is taken.
std::string free_udc()
{
    DIR* dir = opendir("/sys/class/udc");
    if (dir == nullptr) return "";
    std::vector<std::string> names;
    while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(dir);
    // A port is taken when some gadget's UDC file names it.
    std::vector<std::string> taken;
    // An unbound gadget contributes "", which matches no port name.
    if (DIR* gadgets = opendir(kGadgets)) {
        while (dirent* g = readdir(gadgets))
            if (g->d_name[0] != '.') taken.push_back(read_file(std::string(kGadgets) + "/" + g->d_name + "/UDC"));
        closedir(gadgets);
    }
    for (const std::string& n : names) {
        bool used = false;
        // With ports a and b and one gadget bound to a, a is marked used and b is returned.
        for (const std::string& t : taken) used |= t == n;
        if (!used) return n;
    }
    return "";
}

} // namespace

void usb_gadget_PrintKernelLog()
{
    // Non-blocking, so the loop ends with EAGAIN once the buffer is drained instead of waiting for
    // new records; each read returns one record.
    int fd = open("/dev/kmsg", O_RDONLY | O_NONBLOCK);
    if (fd < 0) return;
    std::vector<std::string> lines;
    char line[1024];
    for (;;) {
        // One byte is kept back for the terminating NUL written after the read.
        ssize_t n = read(fd, line, sizeof line - 1);
        if (n < 0) {
            if (errno == EPIPE) continue; // overwritten records: skip on
            break;
        }
        line[n] = 0;
        // The record's prefix ends at the first ';', and only the text after it is kept; a record
        // without ';' is kept whole.
        const char* text = std::strchr(line, ';');
        lines.push_back(text != nullptr ? text + 1 : line);
    }
    close(fd);
    // The latest messages are the ones about the gadget.
    std::printf("--- latest kernel messages ---\n");
    // Only the last 40 records are printed: with 100 stored, printing starts at index 60, and with
    // 10 it starts at 0.
    for (size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i)
        std::printf("%s", lines[i].c_str());
    std::printf("--- end of kernel messages ---\n");
}

// Low byte first: 0x0409 appends 09 04.
void usb_gadget_Put16(std::vector<uint8_t>* out, uint16_t value)
{
    out->push_back(static_cast<uint8_t>(value & 0xFF));
    out->push_back(static_cast<uint8_t>(value >> 8));
}

void usb_gadget_Put(std::vector<uint8_t>* out, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes) out->push_back(b);
}

// Steps run in dependency order (IDs and strings, config c.1, function and its link, FunctionFS
// mount, ep0, descriptors) and stop at the first failure with -1, leaving what was already made in
// place; FunctionFS has the function ready only after its descriptors are written, so plugging
// comes last.
int usb_gadget_Create(const USB_GADGET_CONFIG& config)
{
    std::string g = std::string(kGadgets) + "/" + config.name;
    // Large enough for "0x" plus four hex digits: vendor 0x1234 is written as "0x1234".
    char hex[16];
    if (!make_dir(g)) return -1;
    std::snprintf(hex, sizeof hex, "0x%04x", config.vendor);
    if (!write_file(g + "/idVendor", hex)) return -1;
    std::snprintf(hex, sizeof hex, "0x%04x", config.product);
    if (!write_file(g + "/idProduct", hex)) return -1;
    std::snprintf(hex, sizeof hex, "0x%04x", config.device_version);
    if (!write_file(g + "/bcdDevice", hex)) return -1;
    if (!make_dir(g + "/strings/0x409")) return -1;
    if (!write_file(g + "/strings/0x409/manufacturer", config.manufacturer)) return -1;
    if (!write_file(g + "/strings/0x409/product", config.product_name)) return -1;
    // The serial number is the gadget name, so each gadget reports a different one.
    if (!write_file(g + "/strings/0x409/serialnumber", config.name)) return -1;
    if (!make_dir(g + "/configs/c.1")) return -1;
    if (!write_file(g + "/configs/c.1/MaxPower", "100")) return -1;
    std::string function = g + "/functions/ffs." + config.name;
    if (!make_dir(function)) return -1;
    // EEXIST is accepted so a link left by an earlier creation does not fail the call.
    if (symlink(function.c_str(), (g + "/configs/c.1/ffs." + config.name).c_str()) != 0 && errno != EEXIST) {
        std::printf("usb_gadget: linking the function failed: %s\n", std::strerror(errno));
        return -1;
    }
    // The FunctionFS instance name is also the mount source: name "pad" mounts ffs.pad at
    // /tmp/ffs-pad.
    std::string mount_point = "/tmp/ffs-" + config.name;
    if (!make_dir(mount_point)) return -1;
    if (mount(config.name.c_str(), mount_point.c_str(), "functionfs", 0, nullptr) != 0) {
        std::printf("usb_gadget: mounting FunctionFS failed: %s\n", std::strerror(errno));
        return -1;
    }
    int ep0 = open((mount_point + "/ep0").c_str(), O_RDWR);
    if (ep0 < 0) {
        std::printf("usb_gadget: cannot open ep0: %s\n", std::strerror(errno));
        return -1;
    }
    if (!send_descriptors(ep0, config)) return -1;
    // Each thread receives its own copy of config.
    std::thread(serve_ep0, ep0, config).detach();
    if (config.out_endpoint > 0)
        std::thread(serve_out, mount_point + "/ep" + std::to_string(config.out_endpoint), config).detach();
    // The threads keep running even when plugging fails and -1 is returned.
    return usb_gadget_Plug(config.name);
}

int usb_gadget_Plug(const std::string& name)
{
    std::string udc_file = std::string(kGadgets) + "/" + name + "/UDC";
    // A gadget whose UDC file already names a port counts as plugged; it returns 0 and nothing
    // changes.
    if (!read_file(udc_file).empty()) return 0;
    std::string udc = free_udc();
    if (udc.empty()) {
        std::printf("usb_gadget: no free USB device port (is dummy_hcd loaded?)\n");
        return -1;
    }
    return write_file(udc_file, udc) ? 0 : -1;
}

int usb_gadget_Unplug(const std::string& name, const std::string& device_name)
{
    std::string udc_file = std::string(kGadgets) + "/" + name + "/UDC";
    // A gadget that is already unbound returns 0 at once without waiting for the input device.
    if (read_file(udc_file).empty()) return 0;
    // Writing an empty line to UDC unbinds the gadget; the loop then polls every 25 ms, up to 200
    // times (about 5 s), until no eventN node reports device_name.
    if (!write_file(udc_file, "\n")) return -1;
    for (int tries = 0; tries < 200; ++tries) {
        bool present = false;
        if (DIR* dir = opendir("/sys/class/input")) {
            // Any event node with that name counts, including one from another device that has the
            // same name.
            while (dirent* e = readdir(dir))
                if (std::strncmp(e->d_name, "event", 5) == 0 &&
                    read_file(std::string("/sys/class/input/") + e->d_name + "/device/name") == device_name)
                    present = true;
            closedir(dir);
        }
        if (!present) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::printf("usb_gadget: %s is still there after unplugging\n", device_name.c_str());
    return -1;
}

std::string usb_gadget_WaitEventNode(const std::string& name, int timeout_ms)
{
    // The do-while scans at least once, even with a timeout of 0 or less; polls are 50 ms apart.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    do {
        if (DIR* dir = opendir("/sys/class/input")) {
            std::string found;
            while (dirent* e = readdir(dir)) {
                if (std::strncmp(e->d_name, "event", 5) != 0) continue;
                std::string base = std::string("/sys/class/input/") + e->d_name + "/device/";
                // EV_FF (bit 21 of the event types) comes with the driver's
                // input_ff_create, at the end of a successful set-up.
                unsigned long types = std::strtoul(read_file(base + "capabilities/ev").c_str(), nullptr, 16);
                // When several nodes match, the last one readdir returns is the one kept.
                if (read_file(base + "name") == name && (types & (1ul << EV_FF)) != 0) found = e->d_name;
            }
            closedir(dir);
            if (!found.empty()) return "/dev/input/" + found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    std::printf("usb_gadget: no force-feedback input device named '%s' appeared\n", name.c_str());
    // On timeout the recent kernel messages are printed to show why the driver did not finish.
    usb_gadget_PrintKernelLog();
    return "";
}
