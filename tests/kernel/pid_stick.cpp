#include "pid_stick.h"

#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <thread>

#include "usb_gadget.h"

namespace {

// ---- report descriptor items --------------------------------------------

enum ItemType { MAIN = 0, GLOBAL = 1, LOCAL = 2 };

class Descriptor {
public:
    std::vector<uint8_t> bytes;

    // A short item; signed values take the smallest size that holds them
    // with their sign, others the smallest that holds them unsigned.
    void Item(int tag, ItemType type, int64_t value, bool is_signed)
    {
        int size = 0;
        if (is_signed)
            size = value >= -128 && value <= 127 ? 1 : (value >= -32768 && value <= 32767 ? 2 : 4);
        else
            size = value <= 0xFF ? 1 : (value <= 0xFFFF ? 2 : 4);
        bytes.push_back(static_cast<uint8_t>((tag << 4) | (type << 2) | (size == 4 ? 3 : size)));
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void Page(int page) { Item(0x0, GLOBAL, page, false); }
    void Usage(int usage) { Item(0x0, LOCAL, usage, false); }
    void Logical(int32_t low, int32_t high)
    {
        Item(0x1, GLOBAL, low, true);
        Item(0x2, GLOBAL, high, true);
    }
    void Size(int bits, int count)
    {
        Item(0x7, GLOBAL, bits, false);
        Item(0x9, GLOBAL, count, false);
    }
    void Id(int id) { Item(0x8, GLOBAL, id, false); }
    void Collection(int kind) { Item(0xA, MAIN, kind, false); }
    void End() { bytes.push_back(0xC0); }
    void Input(int flags) { Item(0x8, MAIN, flags, false); }
    void Output(int flags) { Item(0x9, MAIN, flags, false); }
    void Feature(int flags) { Item(0xB, MAIN, flags, false); }

    // usages..., range, size, count, as one field of the kind given by main.
    void Field(std::initializer_list<int> usages, int32_t low, int32_t high, int bits, int main)
    {
        for (int u : usages) Usage(u);
        Logical(low, high);
        Size(bits, static_cast<int>(usages.size()));
        Main(main, kVariable);
    }
    // A selector: a logical collection named by usage whose array field
    // holds the index (from 1) of one of choices.
    void Selector(int usage, std::initializer_list<int> choices, int main)
    {
        Usage(usage);
        Collection(kLogical);
        for (int c : choices) Usage(c);
        Logical(1, static_cast<int32_t>(choices.size()));
        Size(8, 1);
        Main(main, kArray);
        End();
    }
    void Main(int main, int flags)
    {
        if (main == 0x9)
            Output(flags);
        else if (main == 0xB)
            Feature(flags);
        else
            Input(flags);
    }

    static constexpr int kVariable = 0x02; // data, variable, absolute
    static constexpr int kArray = 0x00;    // data, array, absolute
    static constexpr int kLogical = 0x02;
    static constexpr int kApplication = 0x01;
};

constexpr int OUT = 0x9;
constexpr int FEATURE = 0xB;

// Report ids.
enum {
    R_INPUT = 1,
    R_SET_EFFECT,
    R_SET_ENVELOPE,
    R_SET_CONDITION,
    R_SET_PERIODIC,
    R_SET_CONSTANT,
    R_SET_RAMP,
    R_EFFECT_OPERATION,
    R_BLOCK_FREE,
    R_DEVICE_CONTROL,
    R_DEVICE_GAIN,
    R_CREATE_NEW_EFFECT,
    R_BLOCK_LOAD,
    R_POOL
};

constexpr int kBlockMax = 40;
constexpr int kMagnitude = 10000;
constexpr int kTurn = 36000;
constexpr int kTimeMax = 32767;

// Effect types, in the order of the Effect Type selector (index from 1).
const std::initializer_list<int> kEffectTypes = {
    0x26 /* constant */, 0x27 /* ramp */,   0x30 /* square */,  0x31 /* sine */,
    0x40 /* spring */,   0x41 /* damper */, 0x42 /* inertia */, 0x43 /* friction */};

// A PID report inside its logical collection.
template <typename Body> void pid_report(Descriptor& d, int usage, int id, Body body)
{
    d.Usage(usage);
    d.Collection(Descriptor::kLogical);
    d.Id(id);
    body();
    d.End();
}

std::vector<uint8_t> report_descriptor()
{
    Descriptor d;
    d.Page(0x01);
    d.Usage(0x04); // joystick
    d.Collection(Descriptor::kApplication);
    d.Id(R_INPUT);
    d.Field({0x30, 0x31}, 0, 4095, 16, 0x8); // X, Y
    d.Page(0x09);
    d.Item(0x1, LOCAL, 1, false); // buttons 1..8
    d.Item(0x2, LOCAL, 8, false);
    d.Logical(0, 1);
    d.Size(1, 8);
    d.Input(Descriptor::kVariable);

    d.Page(0x0F);
    auto block = [&](int main) { d.Field({0x22}, 1, kBlockMax, 8, main); };
    pid_report(d, 0x21, R_SET_EFFECT, [&] {
        block(OUT);
        d.Selector(0x25, kEffectTypes, OUT);
        d.Field({0x50, 0x54, 0x51, 0xA7}, 0, kTimeMax, 16, OUT); // duration, trigger repeat, sample period, start delay
        d.Field({0x52}, 0, 255, 8, OUT);                         // gain
        d.Field({0x53}, 0, 8, 8, OUT);                           // trigger button
        d.Field({0x56}, 0, 1, 8, OUT);                           // direction enable
        d.Usage(0x57);                                           // direction: ordinals 1 and 2
        d.Collection(Descriptor::kLogical);
        d.Page(0x0A);
        d.Field({0x01, 0x02}, 0, kTurn, 16, OUT);
        d.Page(0x0F);
        d.End();
    });
    pid_report(d, 0x5A, R_SET_ENVELOPE, [&] {
        block(OUT);
        d.Field({0x5B, 0x5D}, 0, kMagnitude, 16, OUT); // attack level, fade level
        d.Field({0x5C, 0x5E}, 0, kTimeMax, 16, OUT);   // attack time, fade time
    });
    pid_report(d, 0x5F, R_SET_CONDITION, [&] {
        block(OUT);
        d.Field({0x23}, 0, 1, 8, OUT);                                 // parameter block offset (axis)
        d.Field({0x60, 0x61, 0x62}, -kMagnitude, kMagnitude, 16, OUT); // centre, positive and negative coefficient
        d.Field({0x63, 0x64, 0x65}, 0, kMagnitude, 16, OUT);           // saturations, dead band
    });
    pid_report(d, 0x6E, R_SET_PERIODIC, [&] {
        block(OUT);
        d.Field({0x70}, 0, kMagnitude, 16, OUT);           // magnitude
        d.Field({0x6F}, -kMagnitude, kMagnitude, 16, OUT); // offset
        d.Field({0x71}, 0, kTurn, 16, OUT);                // phase
        d.Field({0x72}, 0, kTimeMax, 16, OUT);             // period
    });
    pid_report(d, 0x73, R_SET_CONSTANT, [&] {
        block(OUT);
        d.Field({0x70}, -kMagnitude, kMagnitude, 16, OUT);
    });
    pid_report(d, 0x74, R_SET_RAMP, [&] {
        block(OUT);
        d.Field({0x75, 0x76}, -kMagnitude, kMagnitude, 16, OUT); // start, end
    });
    pid_report(d, 0x77, R_EFFECT_OPERATION, [&] {
        block(OUT);
        d.Selector(0x78, {0x79, 0x7A, 0x7B}, OUT); // start, start solo, stop
        d.Field({0x7C}, 0, 255, 8, OUT);           // loop count
    });
    pid_report(d, 0x90, R_BLOCK_FREE, [&] { block(OUT); });
    d.Usage(0x95); // PID Device Control Report around the control selector
    d.Collection(Descriptor::kLogical);
    d.Id(R_DEVICE_CONTROL);
    d.Selector(0x96, {0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C}, OUT);
    d.End();
    pid_report(d, 0x7D, R_DEVICE_GAIN, [&] { d.Field({0x7E}, 0, kMagnitude, 16, OUT); });
    pid_report(d, 0xAB, R_CREATE_NEW_EFFECT, [&] { d.Selector(0x25, kEffectTypes, FEATURE); });
    pid_report(d, 0x89, R_BLOCK_LOAD, [&] {
        block(FEATURE);
        d.Selector(0x8B, {0x8C, 0x8D, 0x8E}, FEATURE); // success, full, error
        d.Field({0xAC}, 0, 0xFFFF, 16, FEATURE);       // RAM pool available
    });
    pid_report(d, 0x7F, R_POOL, [&] {
        d.Field({0x80}, 0, 0xFFFF, 16, FEATURE); // RAM pool size
        d.Field({0x83}, 0, 255, 8, FEATURE);     // simultaneous effects
        d.Field({0xA9, 0xAA}, 0, 1, 1, FEATURE); // device managed pool, shared parameter blocks
        d.Size(6, 1);
        d.Feature(0x01); // padding
    });
    d.End();
    return d.bytes;
}

// Report lengths with their id byte, as the descriptor lays them out.
size_t report_length(int id)
{
    switch (id) {
    case R_INPUT:
        return 6;
    case R_CREATE_NEW_EFFECT:
        return 2;
    case R_BLOCK_LOAD:
        return 5;
    case R_POOL:
        return 5;
    default:
        return 0;
    }
}

// ---- decoding -------------------------------------------------------------

class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& data) : data_(data) {}
    int32_t U8() { return pos_ < data_.size() ? data_[pos_++] : (pos_++, 0); }
    int32_t U16()
    {
        int32_t low = U8();
        return low | (U8() << 8);
    }
    int32_t S16() { return static_cast<int16_t>(U16()); }

private:
    const std::vector<uint8_t>& data_;
    size_t pos_ = 1; // after the report id
};

PID_REPORT decode_output(int id, const std::vector<uint8_t>& data)
{
    Reader r(data);
    PID_REPORT p;
    auto& f = p.field;
    switch (id) {
    case R_SET_EFFECT:
        p.name = "Set Effect";
        f["block"] = r.U8();
        f["type"] = r.U8();
        f["duration"] = r.U16();
        f["trigger_repeat"] = r.U16();
        f["sample_period"] = r.U16();
        f["start_delay"] = r.U16();
        f["gain"] = r.U8();
        f["trigger_button"] = r.U8();
        f["direction_enable"] = r.U8();
        f["direction"] = r.U16();
        f["direction2"] = r.U16();
        break;
    case R_SET_ENVELOPE:
        p.name = "Set Envelope";
        f["block"] = r.U8();
        f["attack_level"] = r.U16();
        f["fade_level"] = r.U16();
        f["attack_time"] = r.U16();
        f["fade_time"] = r.U16();
        break;
    case R_SET_CONDITION:
        p.name = "Set Condition";
        f["block"] = r.U8();
        f["axis"] = r.U8();
        f["center"] = r.S16();
        f["positive_coefficient"] = r.S16();
        f["negative_coefficient"] = r.S16();
        f["positive_saturation"] = r.U16();
        f["negative_saturation"] = r.U16();
        f["dead_band"] = r.U16();
        break;
    case R_SET_PERIODIC:
        p.name = "Set Periodic";
        f["block"] = r.U8();
        f["magnitude"] = r.U16();
        f["offset"] = r.S16();
        f["phase"] = r.U16();
        f["period"] = r.U16();
        break;
    case R_SET_CONSTANT:
        p.name = "Set Constant Force";
        f["block"] = r.U8();
        f["magnitude"] = r.S16();
        break;
    case R_SET_RAMP:
        p.name = "Set Ramp Force";
        f["block"] = r.U8();
        f["start"] = r.S16();
        f["end"] = r.S16();
        break;
    case R_EFFECT_OPERATION:
        p.name = "Effect Operation";
        f["block"] = r.U8();
        f["operation"] = r.U8();
        f["loop_count"] = r.U8();
        break;
    case R_BLOCK_FREE:
        p.name = "PID Block Free";
        f["block"] = r.U8();
        break;
    case R_DEVICE_CONTROL:
        p.name = "PID Device Control";
        f["control"] = r.U8();
        break;
    case R_DEVICE_GAIN:
        p.name = "Device Gain";
        f["gain"] = r.U16();
        break;
    case R_CREATE_NEW_EFFECT:
        p.name = "Create New Effect";
        f["type"] = r.U8();
        break;
    default:
        p.name = "unknown";
        f["id"] = id;
        break;
    }
    return p;
}

PID_STICK* g_stick = nullptr;
int g_loadBlock = 0; // answer to the next Block Load read, guarded by the stick's lock
int g_loadStatus = 0;

void record(PID_STICK* stick, PID_REPORT report)
{
    stick->reports.push_back(std::move(report));
    stick->changed.notify_all();
}

// SET_REPORT (and output reports): decode, record, and keep the block table.
void take_report(PID_STICK* stick, const std::vector<uint8_t>& data)
{
    if (data.empty()) return;
    int id = data[0];
    PID_REPORT p = decode_output(id, data);
    std::lock_guard<std::mutex> guard(stick->lock);
    if (id == R_CREATE_NEW_EFFECT) {
        int used = 0;
        for (int b = 2; b <= kBlockMax; ++b) used += stick->loaded[b];
        g_loadBlock = 0;
        g_loadStatus = PID_LOAD_FULL;
        if (used < stick->capacity && p["type"] >= 1 && p["type"] <= PID_TYPE_FRICTION) {
            for (int b = 2; b <= kBlockMax; ++b)
                if (!stick->loaded[b]) {
                    stick->loaded[b] = true;
                    g_loadBlock = b;
                    g_loadStatus = PID_LOAD_SUCCESS;
                    break;
                }
        }
    } else if (id == R_BLOCK_FREE && p["block"] >= 2 && p["block"] <= kBlockMax) {
        stick->loaded[p["block"]] = false;
    }
    record(stick, std::move(p));
}

// GET_REPORT: the feature reports the driver reads.
bool give_report(PID_STICK* stick, int type, int id, std::vector<uint8_t>* reply)
{
    size_t length = report_length(id);
    if (length == 0) return false;
    reply->assign(length, 0);
    (*reply)[0] = static_cast<uint8_t>(id);
    if (type != 3) return true; // input reports: at rest
    std::lock_guard<std::mutex> guard(stick->lock);
    PID_REPORT p;
    if (id == R_BLOCK_LOAD) {
        int used = 0;
        for (int b = 2; b <= kBlockMax; ++b) used += stick->loaded[b];
        (*reply)[1] = static_cast<uint8_t>(g_loadBlock);
        (*reply)[2] = static_cast<uint8_t>(g_loadStatus);
        int free_bytes = (stick->capacity - used) * 64;
        (*reply)[3] = static_cast<uint8_t>(free_bytes & 0xFF);
        (*reply)[4] = static_cast<uint8_t>(free_bytes >> 8);
        p.name = "PID Block Load";
        p.field = {{"block", g_loadBlock}, {"status", g_loadStatus}};
    } else if (id == R_POOL) {
        int pool = stick->capacity * 64;
        (*reply)[1] = static_cast<uint8_t>(pool & 0xFF);
        (*reply)[2] = static_cast<uint8_t>(pool >> 8);
        (*reply)[3] = static_cast<uint8_t>(stick->capacity);
        (*reply)[4] = 0x01; // the device manages its pool; no shared parameter blocks
        p.name = "PID Pool";
        p.field = {{"simultaneous", stick->capacity}};
    } else {
        return true;
    }
    record(stick, std::move(p));
    return true;
}

std::vector<uint8_t> interface_descriptors(size_t report_size)
{
    std::vector<uint8_t> d = {9, 4, 0, 0, 1, 3, 0, 0, 1}; // interface: one endpoint, HID, no boot protocol
    usb_gadget_Put(&d, {9, 0x21});                        // HID 1.11, no country, one report descriptor
    usb_gadget_Put16(&d, 0x0111);
    usb_gadget_Put(&d, {0, 1, 0x22});
    usb_gadget_Put16(&d, static_cast<uint16_t>(report_size));
    usb_gadget_Put(&d, {7, 5, 0x81, 3}); // interrupt IN endpoint 1
    usb_gadget_Put16(&d, 64);
    d.push_back(4);
    return d;
}

// The driver's set-up ends with its probe of the auto-centre (an effect
// loaded and freed at once); reports of it must not reach a test.
bool set_up(PID_STICK* stick)
{
    bool done = pid_stick_WaitFor(stick, [](const std::vector<PID_REPORT>& reports) {
        return !pid_stick_Named(reports, "PID Block Free").empty();
    });
    if (!done) std::printf("pid_stick: the PID driver's set-up did not finish\n");
    return done;
}

} // namespace

PID_STICK* pid_stick_Get()
{
    static bool tried = false;
    if (tried) {
        if (g_stick == nullptr) return nullptr;
        if (!g_stick->event_node.empty()) return g_stick;
        pid_stick_Clear(g_stick);
        if (usb_gadget_Plug("pidstick") != 0) return nullptr;
        g_stick->event_node = usb_gadget_WaitEventNode(PID_STICK_NAME, 30000);
        return g_stick->event_node.empty() || !set_up(g_stick) ? nullptr : g_stick;
    }
    tried = true;
    PID_STICK* stick = new PID_STICK;
    std::vector<uint8_t> rdesc = report_descriptor();
    USB_GADGET_CONFIG config;
    config.name = "pidstick";
    config.vendor = 0x1209;
    config.product = 0x0F0F;
    config.manufacturer = "Stickwise";
    config.product_name = "PID Stick";
    config.descriptors = interface_descriptors(rdesc.size());
    config.descriptor_count = 3;
    config.on_in = [stick, rdesc](const usb_ctrlrequest& setup, std::vector<uint8_t>* reply) {
        int type = setup.bRequestType & USB_TYPE_MASK;
        if (type == USB_TYPE_STANDARD && setup.bRequest == USB_REQ_GET_DESCRIPTOR) {
            if ((setup.wValue >> 8) == 0x22) {
                *reply = rdesc;
                return true;
            }
            if ((setup.wValue >> 8) == 0x21) {
                *reply = std::vector<uint8_t>(interface_descriptors(rdesc.size()).begin() + 9,
                                              interface_descriptors(rdesc.size()).begin() + 18);
                return true;
            }
            return false;
        }
        if (type == USB_TYPE_CLASS && setup.bRequest == 0x01) // GET_REPORT
            return give_report(stick, setup.wValue >> 8, setup.wValue & 0xFF, reply);
        return false;
    };
    config.on_out = [stick](const usb_ctrlrequest& setup, const std::vector<uint8_t>& data) {
        // SET_REPORT; SET_IDLE and SET_PROTOCOL leave nothing to keep.
        if ((setup.bRequestType & USB_TYPE_MASK) == USB_TYPE_CLASS && setup.bRequest == 0x09) take_report(stick, data);
    };
    if (usb_gadget_Create(config) != 0) return nullptr;
    // usbhid names the device after the manufacturer and product strings.
    stick->event_node = usb_gadget_WaitEventNode(PID_STICK_NAME, 30000);
    if (stick->event_node.empty() || !set_up(stick)) return nullptr;
    g_stick = stick;
    return stick;
}

void pid_stick_Unplug()
{
    if (g_stick == nullptr) return;
    usb_gadget_Unplug("pidstick", PID_STICK_NAME);
    g_stick->event_node.clear();
}

void pid_stick_Clear(PID_STICK* stick)
{
    std::lock_guard<std::mutex> guard(stick->lock);
    stick->reports.clear();
}

std::vector<PID_REPORT> pid_stick_Reports(PID_STICK* stick)
{
    std::lock_guard<std::mutex> guard(stick->lock);
    return stick->reports;
}

bool pid_stick_WaitFor(PID_STICK* stick, const std::function<bool(const std::vector<PID_REPORT>&)>& done)
{
    std::unique_lock<std::mutex> guard(stick->lock);
    return stick->changed.wait_for(guard, std::chrono::seconds(3), [&] { return done(stick->reports); });
}

int pid_stick_Move(PID_STICK*, int x, int y, int buttons)
{
    static int in = -1;
    if (in < 0) in = open("/tmp/ffs-pidstick/ep1", O_RDWR);
    if (in < 0) {
        std::printf("pid_stick: cannot open the IN endpoint: %s\n", std::strerror(errno));
        return -1;
    }
    std::vector<uint8_t> report = {R_INPUT};
    usb_gadget_Put16(&report, static_cast<uint16_t>(x));
    usb_gadget_Put16(&report, static_cast<uint16_t>(y));
    report.push_back(static_cast<uint8_t>(buttons));
    int fd = in;
    std::thread([fd, report] { (void)!write(fd, report.data(), report.size()); }).detach();
    return 0;
}

void pid_stick_Settle(PID_STICK* stick)
{
    size_t seen = SIZE_MAX;
    for (int i = 0; i < 30; ++i) {
        size_t now = pid_stick_Reports(stick).size();
        if (now == seen) return;
        seen = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void pid_stick_SetCapacity(PID_STICK* stick, int blocks)
{
    std::lock_guard<std::mutex> guard(stick->lock);
    stick->capacity = blocks < 0 ? 0 : (blocks > kBlockMax - 1 ? kBlockMax - 1 : blocks);
}

std::vector<PID_REPORT> pid_stick_Named(const std::vector<PID_REPORT>& reports, const std::string& name, int block)
{
    std::vector<PID_REPORT> out;
    for (const PID_REPORT& r : reports)
        if (r.name == name && (block < 0 || r["block"] == block)) out.push_back(r);
    return out;
}

std::vector<uint8_t> pid_stick_Descriptor() { return report_descriptor(); }
