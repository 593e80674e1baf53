#include "pid_variant.h"

#include <linux/input.h>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <string>
#include <sstream>
#include <thread>

#include "pid_stick.h"
#include "usb_gadget.h"

namespace {

// The stick's report ids the driver's set-up reads or writes.
constexpr int kCreateNewEffect = 12;
constexpr int kBlockLoad = 13;
constexpr int kPool = 14;
constexpr int kBlocks = 16;

// Report ids of the stick's output reports the physics reads.
constexpr int kSetEffect = 2;
constexpr int kSetCondition = 4;
constexpr int kSetConstant = 6;
constexpr int kEffectOperation = 8;
constexpr int kBlockFree = 9;
constexpr int kDeviceControl = 10;
constexpr int kDeviceGain = 11;
constexpr int kTypeConstant = 1;
constexpr int kTypeSpring = 5;

// The stick's mechanics (see pid_variant.h).
constexpr double kCentring = 0.5;
constexpr double kDamping = 0.025;
constexpr double kSpring = 4.0;
constexpr double kStep = 0.01; // seconds

struct Block {
    bool playing = false;
    int type = 0;
    int gain = 255;
    int direction = 0;    // hundredths of a degree
    int magnitude = 0;    // -10000..10000
    int center[2] = {};   // -10000..10000, per axis
    int positive[2] = {}; // coefficients
    int negative[2] = {};
};

struct Physics {
    Block blocks[41];
    int deviceGain = 10000;
    int behaviour = 0;
    bool armed = false; // moved once (PID_BEHAVE_NEEDS_NUDGE)
    double position[2] = {};
};

std::mutex g_lock;
int g_loadBlock = 0;   // guarded by g_lock
Physics g_physics;     // guarded by g_lock
int g_generation = 0;  // guarded by g_lock; a physics thread ends when it changes
std::string g_plugged; // name of the gadget on a port, "" none
int g_made = 0;        // gadgets made so far: each variant is a gadget of its own

int S16(const std::vector<uint8_t>& d, size_t at)
{
    return at + 1 < d.size() ? static_cast<int16_t>(d[at] | (d[at + 1] << 8)) : 0;
}
int U16(const std::vector<uint8_t>& d, size_t at) { return at + 1 < d.size() ? (d[at] | (d[at + 1] << 8)) : 0; }
int U8(const std::vector<uint8_t>& d, size_t at) { return at < d.size() ? d[at] : 0; }

// What an output report changes, with g_lock held.
void Take(const std::vector<uint8_t>& d)
{
    Physics& p = g_physics;
    const int block = U8(d, 1);
    Block* b = block >= 1 && block <= 40 ? &p.blocks[block] : nullptr;
    switch (d[0]) {
    case kSetEffect:
        if (b == nullptr) return;
        b->type = U8(d, 2);
        b->gain = U8(d, 11);
        b->direction = U16(d, 14);
        return;
    case kSetCondition: {
        const int axis = U8(d, 2);
        if (b == nullptr || axis < 0 || axis > 1) return;
        b->center[axis] = S16(d, 3);
        b->positive[axis] = S16(d, 5);
        b->negative[axis] = S16(d, 7);
        return;
    }
    case kSetConstant:
        if (b != nullptr) b->magnitude = S16(d, 2);
        return;
    case kEffectOperation:
        if (b != nullptr) b->playing = U8(d, 2) == 1 || U8(d, 2) == 2;
        return;
    case kBlockFree:
        if (b != nullptr) *b = Block();
        return;
    case kDeviceControl:
        if (U8(d, 1) == 3 || U8(d, 1) == 4) // stop all, reset
            for (Block& each : p.blocks) each.playing = false;
        return;
    case kDeviceGain:
        p.deviceGain = U16(d, 1);
        return;
    default:
        return;
    }
}

// One step of the mechanics, with g_lock held.
void Step()
{
    Physics& p = g_physics;
    const double gain = (p.behaviour & PID_BEHAVE_IGNORE_GAIN) != 0 ? 1.0 : p.deviceGain / 10000.0;
    double force[2] = {};
    for (const Block& b : p.blocks) {
        if (!b.playing) continue;
        const double scale = b.gain / 255.0 * gain;
        if (b.type == kTypeConstant) {
            const double angle = b.direction / 100.0 * M_PI / 180.0;
            const double m = b.magnitude / 10000.0 * scale;
            force[0] += -m * std::sin(angle);
            force[1] += m * std::cos(angle);
        } else if (b.type == kTypeSpring && (p.behaviour & PID_BEHAVE_DEAD_SPRING) == 0) {
            for (int a = 0; a < 2; a++) {
                const double off = p.position[a] - b.center[a] / 10000.0;
                const int coefficient = off > 0 ? b.positive[a] : b.negative[a];
                force[a] += -kSpring * coefficient / 10000.0 * off * scale;
            }
        }
    }
    if ((p.behaviour & PID_BEHAVE_INVERT_X) != 0) force[0] = -force[0];
    if ((p.behaviour & PID_BEHAVE_NEEDS_NUDGE) != 0 && !p.armed) force[0] = force[1] = 0;
    for (int a = 0; a < 2; a++) {
        p.position[a] += kStep * (force[a] - kCentring * p.position[a]) / kDamping;
        p.position[a] = std::fmax(-1.0, std::fmin(1.0, p.position[a]));
    }
}

// Moves the stick and sends its position while this gadget is plugged.
void Run(const std::string& endpoint, int generation)
{
    const int in = open(endpoint.c_str(), O_RDWR);
    if (in < 0) {
        std::printf("pid_variant: cannot open %s\n", endpoint.c_str());
        return;
    }
    int sent[2] = {-1, -1};
    for (;;) {
        int now[2];
        {
            std::lock_guard<std::mutex> guard(g_lock);
            if (g_generation != generation) break;
            Step();
            for (int a = 0; a < 2; a++) now[a] = static_cast<int>(std::lround(2048 + g_physics.position[a] * 2047));
        }
        if (now[0] != sent[0] || now[1] != sent[1]) {
            std::vector<uint8_t> report = {1};
            usb_gadget_Put16(&report, static_cast<uint16_t>(now[0]));
            usb_gadget_Put16(&report, static_cast<uint16_t>(now[1]));
            report.push_back(0);
            // Blocks until the host reads it, which it does while the node is open.
            if (write(in, report.data(), report.size()) != static_cast<ssize_t>(report.size())) break;
            sent[0] = now[0];
            sent[1] = now[1];
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(in);
}

// One short item of a report descriptor: its prefix and its data bytes.
struct Item {
    uint8_t prefix = 0;
    std::vector<uint8_t> data;
};

std::vector<Item> Split(const std::vector<uint8_t>& bytes)
{
    std::vector<Item> items;
    for (size_t at = 0; at < bytes.size();) {
        Item item;
        item.prefix = bytes[at];
        const size_t size = (item.prefix & 3) == 3 ? 4 : (item.prefix & 3);
        for (size_t i = 0; i < size && at + 1 + i < bytes.size(); i++) item.data.push_back(bytes[at + 1 + i]);
        items.push_back(item);
        at += 1 + size;
    }
    return items;
}

std::vector<uint8_t> Join(const std::vector<Item>& items)
{
    std::vector<uint8_t> bytes;
    for (const Item& item : items) {
        bytes.push_back(item.prefix);
        bytes.insert(bytes.end(), item.data.begin(), item.data.end());
    }
    return bytes;
}

uint32_t Value(const Item& item)
{
    uint32_t value = 0;
    for (size_t i = 0; i < item.data.size(); i++) value |= static_cast<uint32_t>(item.data[i]) << (8 * i);
    return value;
}

// Gives the item value in the fewest bytes that hold it (with its sign when
// is_signed), its tag and type kept.
void SetValue(Item* item, int32_t value, bool is_signed)
{
    int size = 4;
    if (is_signed ? value >= -128 && value <= 127 : value >= 0 && value <= 0xFF)
        size = 1;
    else if (is_signed ? value >= -32768 && value <= 32767 : value >= 0 && value <= 0xFFFF)
        size = 2;
    item->prefix = static_cast<uint8_t>((item->prefix & 0xFC) | (size == 4 ? 3 : size));
    item->data.clear();
    for (int i = 0; i < size; i++) item->data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
}

// Items by their prefix without the size bits.
bool IsUsage(const Item& item) { return (item.prefix & 0xFC) == 0x08; }
bool IsCollection(const Item& item) { return (item.prefix & 0xFC) == 0xA0; }
bool IsEnd(const Item& item) { return item.prefix == 0xC0; }
bool IsField(const Item& item)
{
    const int tag = item.prefix & 0xFC;
    return tag == 0x80 || tag == 0x90 || tag == 0xB0; // Input, Output, Feature
}
bool IsReportCount(const Item& item) { return (item.prefix & 0xFC) == 0x94; }
bool IsLogicalMinimum(const Item& item) { return (item.prefix & 0xFC) == 0x14; }

// The collection named usage: the index of its Usage item (the Collection
// item follows) and of its End Collection; false when there is none.
bool FindCollection(const std::vector<Item>& items, int usage, size_t* first, size_t* end)
{
    for (size_t at = 0; at + 1 < items.size(); at++) {
        if (!IsUsage(items[at]) || static_cast<int>(Value(items[at])) != usage || !IsCollection(items[at + 1]))
            continue;
        int depth = 0;
        for (size_t i = at + 1; i < items.size(); i++) {
            if (IsCollection(items[i])) depth++;
            if (IsEnd(items[i]) && --depth == 0) {
                *first = at;
                *end = i;
                return true;
            }
        }
        return false;
    }
    return false;
}

// Makes the edit in items; -1 (the reason printed) when its collection or
// usage is not there.
int Edit(std::vector<Item>* items, const PID_EDIT& edit)
{
    size_t first = 0, end = 0;
    if (!FindCollection(*items, edit.collection, &first, &end)) {
        std::printf("pid_variant: the stick's descriptor has no collection 0x%02X\n", edit.collection);
        return -1;
    }
    if (edit.kind == PID_EDIT_LOGICAL_MINIMUM) {
        for (size_t at = first + 2; at < end; at++)
            if (IsLogicalMinimum((*items)[at])) {
                SetValue(&(*items)[at], edit.value, true);
                return 0;
            }
        std::printf("pid_variant: collection 0x%02X sets no lowest value\n", edit.collection);
        return -1;
    }
    // The usage of a field: not one that names a collection.
    size_t at = first + 2;
    while (at < end && !(IsUsage((*items)[at]) && static_cast<int>(Value((*items)[at])) == edit.usage &&
                         !IsCollection((*items)[at + 1])))
        at++;
    size_t field = at;
    while (field < end && !IsField((*items)[field])) field++;
    if (field >= end) {
        std::printf("pid_variant: no field with usage 0x%02X in collection 0x%02X\n", edit.usage, edit.collection);
        return -1;
    }
    if (edit.kind == PID_EDIT_REPLACE_USAGE) {
        SetValue(&(*items)[at], edit.value, false);
        return 0;
    }
    if (edit.kind == PID_EDIT_EXTRA_USAGE) {
        Item extra = (*items)[at];
        SetValue(&extra, edit.value, false);
        items->insert(items->begin() + static_cast<long>(at) + 1, extra);
        return 0;
    }
    // PID_EDIT_REMOVE_USAGE: the field's usages start after the item that
    // ended the one before (a main item), its count is set before it.
    size_t start = at;
    while (start > first + 1 && !IsField((*items)[start - 1]) && !IsCollection((*items)[start - 1]) &&
           !IsEnd((*items)[start - 1]))
        start--;
    int usages = 0;
    size_t count = field;
    for (size_t i = start; i < field; i++) {
        if (IsUsage((*items)[i])) usages++;
        if (IsReportCount((*items)[i])) count = i;
    }
    if (usages > 1) {
        if (count == field) {
            std::printf("pid_variant: the field of usage 0x%02X sets no report count\n", edit.usage);
            return -1;
        }
        SetValue(&(*items)[count], static_cast<int32_t>(Value((*items)[count])) - 1, false);
    }
    items->erase(items->begin() + static_cast<long>(at));
    return 0;
}

std::string ReadSys(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string value = text.str();
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

// The event node of the input device named name, "" when there is none;
// with_ff: only one whose force-feedback capabilities are set.
std::string FindNode(const std::string& name, bool with_ff)
{
    std::string found;
    if (DIR* dir = opendir("/sys/class/input")) {
        while (dirent* e = readdir(dir)) {
            if (std::strncmp(e->d_name, "event", 5) != 0) continue;
            const std::string base = std::string("/sys/class/input/") + e->d_name + "/device/";
            const unsigned long types = std::strtoul(ReadSys(base + "capabilities/ev").c_str(), nullptr, 16);
            if (ReadSys(base + "name") == name && (!with_ff || (types & (1ul << EV_FF)) != 0)) found = e->d_name;
        }
        closedir(dir);
    }
    return found.empty() ? "" : "/dev/input/" + found;
}

std::vector<uint8_t> InterfaceDescriptors(size_t report_size)
{
    std::vector<uint8_t> d = {9, 4, 0, 0, 1, 3, 0, 0, 1}; // one endpoint, HID, no boot protocol
    usb_gadget_Put(&d, {9, 0x21});
    usb_gadget_Put16(&d, 0x0111);
    usb_gadget_Put(&d, {0, 1, 0x22});
    usb_gadget_Put16(&d, static_cast<uint16_t>(report_size));
    usb_gadget_Put(&d, {7, 5, 0x81, 3});
    usb_gadget_Put16(&d, 64);
    d.push_back(4);
    return d;
}

bool AnswerIn(const std::vector<uint8_t>& descriptor, const usb_ctrlrequest& setup, std::vector<uint8_t>* reply)
{
    std::lock_guard<std::mutex> guard(g_lock);
    const int type = setup.bRequestType & USB_TYPE_MASK;
    if (type == USB_TYPE_STANDARD && setup.bRequest == USB_REQ_GET_DESCRIPTOR) {
        if ((setup.wValue >> 8) == 0x22) {
            *reply = descriptor;
            return true;
        }
        if ((setup.wValue >> 8) == 0x21) {
            const std::vector<uint8_t> all = InterfaceDescriptors(descriptor.size());
            reply->assign(all.begin() + 9, all.begin() + 18);
            return true;
        }
        return false;
    }
    if (type != USB_TYPE_CLASS || setup.bRequest != 0x01) return false; // GET_REPORT only
    const int id = setup.wValue & 0xFF;
    if (id == kBlockLoad) {
        *reply = {static_cast<uint8_t>(id), static_cast<uint8_t>(g_loadBlock), 1 /* success */, 0, 4};
        return true;
    }
    if (id == kPool) {
        *reply = {static_cast<uint8_t>(id), 0, 4, kBlocks, 0x01 /* device managed pool */};
        return true;
    }
    if (id == 1) {
        *reply = {1, 0, 8, 0, 8, 0}; // the input report, centred
        return true;
    }
    return false;
}

void TakeOut(const usb_ctrlrequest& setup, const std::vector<uint8_t>& data)
{
    if ((setup.bRequestType & USB_TYPE_MASK) != USB_TYPE_CLASS || setup.bRequest != 0x09 || data.empty()) return;
    std::lock_guard<std::mutex> guard(g_lock);
    // Each new effect gets the next block after the centring spring's.
    if (data[0] == kCreateNewEffect) g_loadBlock = g_loadBlock >= kBlocks ? 2 : g_loadBlock + 1;
    Take(data);
}

} // namespace

std::vector<uint8_t> pid_variant_Descriptor(const PID_VARIANT& variant)
{
    std::vector<Item> items = Split(pid_stick_Descriptor());
    if (variant.removed_usage != 0) {
        size_t first = 0, end = 0;
        if (!FindCollection(items, variant.removed_usage, &first, &end)) {
            std::printf("pid_variant: the stick's descriptor has no collection 0x%02X\n", variant.removed_usage);
            return {};
        }
        items.erase(items.begin() + static_cast<long>(first), items.begin() + static_cast<long>(end) + 1);
    }
    if (variant.edit.kind != PID_EDIT_NONE && Edit(&items, variant.edit) != 0) return {};
    return Join(items);
}

std::string pid_variant_Plug(const PID_VARIANT& variant)
{
    pid_variant_Unplug();
    int generation = 0;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_loadBlock = 1;
        g_physics = Physics();
        g_physics.behaviour = variant.behaviour;
        generation = ++g_generation;
    }
    // A gadget of its own for each variant: the HID descriptor the host reads
    // first carries the report descriptor's length.
    const std::vector<uint8_t> descriptor = pid_variant_Descriptor(variant);
    if (descriptor.empty()) return "";
    USB_GADGET_CONFIG config;
    config.name = "pidvariant" + std::to_string(g_made++);
    config.vendor = 0x1209;
    config.product = 0x0F10;
    config.manufacturer = "Stickwise";
    config.product_name = "PID Variant";
    config.descriptors = InterfaceDescriptors(descriptor.size());
    config.descriptor_count = 3;
    config.on_in = [descriptor](const usb_ctrlrequest& setup, std::vector<uint8_t>* reply) {
        return AnswerIn(descriptor, setup, reply);
    };
    config.on_out = TakeOut;
    if (usb_gadget_Create(config) != 0) return "";
    g_plugged = config.name;
    std::thread(Run, "/tmp/ffs-" + config.name + "/ep1", generation).detach();
    // The input device comes first, the PID driver's set-up after it: wait for
    // the force feedback, and give a device the driver refuses a moment more.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string node;
    while (node.empty() && std::chrono::steady_clock::now() < deadline) {
        node = FindNode(PID_VARIANT_NAME, false);
        if (node.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (node.empty()) {
        std::printf("pid_variant: no input device for the variant %s\n", variant.label);
        usb_gadget_PrintKernelLog();
        return "";
    }
    const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (FindNode(PID_VARIANT_NAME, true).empty() && std::chrono::steady_clock::now() < settle)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return node;
}

void pid_variant_Nudge()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_physics.position[0] = 0.3;
    g_physics.armed = true;
}

void pid_variant_Unplug()
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        ++g_generation;
    }
    if (g_plugged.empty()) return;
    usb_gadget_Unplug(g_plugged, PID_VARIANT_NAME);
    g_plugged.clear();
}
