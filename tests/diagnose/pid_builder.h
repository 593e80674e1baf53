// Builds HID report descriptors item by item for the parser's and the
// doctor's tests: a PID joystick laid out like the in-kernel tests' USB PID
// stick, with reports, usages or selector ranges left out or changed on
// request, so each test's descriptor says how it was built.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <set>
#include <vector>

class ItemWriter {
public:
    std::vector<uint8_t> bytes;

    // A short item with the smallest size that holds value (signed values
    // with their sign).
    void Item(int tag, int type, int64_t value, bool is_signed = false)
    {
        int size = 0;
        if (is_signed)
            size = value >= -128 && value <= 127 ? 1 : (value >= -32768 && value <= 32767 ? 2 : 4);
        else
            size = value <= 0xFF ? 1 : (value <= 0xFFFF ? 2 : 4);
        bytes.push_back(static_cast<uint8_t>((tag << 4) | (type << 2) | (size == 4 ? 3 : size)));
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void Page(int page) { Item(0x0, 1, page); }
    void Usage(int usage) { Item(0x0, 2, usage); }
    void Logical(int32_t low, int32_t high)
    {
        Item(0x1, 1, low, true);
        Item(0x2, 1, high, true);
    }
    void Size(int bits, int count)
    {
        Item(0x7, 1, bits);
        Item(0x9, 1, count);
    }
    void Id(int id) { Item(0x8, 1, id); }
    void Collection(int kind) { Item(0xA, 0, kind); }
    void End() { bytes.push_back(0xC0); }
    void Main(int main, int flags) { Item(main, 0, flags); }
};

inline constexpr int kInputItem = 0x8;
inline constexpr int kOutputItem = 0x9;
inline constexpr int kFeatureItem = 0xB;

// What to leave out of or change in the PID joystick.
struct PidBuild {
    std::set<int> omitReports;    // report usages (0x21, 0x5F ...) left out
    std::set<int> omitUsages;     // value usages left out of every report
    int controlMinimum = 1;       // lowest value of the Device Control selector
    bool extraBlockUsage = false; // Set Constant Force's block index field gets one usage too many
    int deviceGainUsage = 0x7E;   // the usage of the Device Gain report's field
    std::vector<int> effectTypes = {0x26, 0x27, 0x30, 0x31, 0x40};
};

inline std::vector<uint8_t> BuildPidStick(const PidBuild& build = PidBuild())
{
    ItemWriter d;
    int id = 1;
    auto field = [&](std::initializer_list<int> usages, int32_t low, int32_t high, int bits, int main) {
        int given = 0;
        for (int u : usages)
            if (build.omitUsages.count(u) == 0) {
                d.Usage(u);
                given++;
            }
        if (given == 0) return;
        d.Logical(low, high);
        d.Size(bits, given);
        d.Main(main, 0x02);
    };
    auto selector = [&](int usage, const std::vector<int>& choices, int main, int low = 1) {
        d.Usage(usage);
        d.Collection(0x02);
        for (int c : choices) d.Usage(c);
        d.Logical(low, low + static_cast<int32_t>(choices.size()) - 1);
        d.Size(8, 1);
        d.Main(main, 0x00);
        d.End();
    };
    auto report = [&](int usage, auto body) {
        const int reportId = ++id;
        if (build.omitReports.count(usage) != 0) return;
        d.Usage(usage);
        d.Collection(0x02);
        d.Id(reportId);
        body();
        d.End();
    };
    auto block = [&](int main) { field({0x22}, 1, 40, 8, main); };

    d.Page(0x01);
    d.Usage(0x04);
    d.Collection(0x01);
    d.Id(1);
    d.Usage(0x30);
    d.Usage(0x31);
    d.Logical(0, 4095);
    d.Size(16, 2);
    d.Main(kInputItem, 0x02);
    d.Page(0x0F);
    report(0x21, [&] {
        block(kOutputItem);
        selector(0x25, build.effectTypes, kOutputItem);
        field({0x50, 0x54, 0x51, 0xA7}, 0, 32767, 16, kOutputItem);
        field({0x52}, 0, 255, 8, kOutputItem);
        field({0x53}, 0, 8, 8, kOutputItem);
        field({0x56}, 0, 1, 8, kOutputItem);
        if (build.omitUsages.count(0x57) == 0) {
            d.Usage(0x57);
            d.Collection(0x02);
            d.Page(0x0A);
            d.Usage(0x01);
            d.Usage(0x02);
            d.Logical(0, 36000);
            d.Size(16, 2);
            d.Main(kOutputItem, 0x02);
            d.Page(0x0F);
            d.End();
        }
    });
    report(0x5A, [&] {
        block(kOutputItem);
        field({0x5B, 0x5D}, 0, 10000, 16, kOutputItem);
        field({0x5C, 0x5E}, 0, 32767, 16, kOutputItem);
    });
    report(0x5F, [&] {
        block(kOutputItem);
        field({0x23}, 0, 1, 8, kOutputItem);
        field({0x60, 0x61, 0x62}, -10000, 10000, 16, kOutputItem);
        field({0x63, 0x64, 0x65}, 0, 10000, 16, kOutputItem);
    });
    report(0x6E, [&] {
        block(kOutputItem);
        field({0x70}, 0, 10000, 16, kOutputItem);
        field({0x6F}, -10000, 10000, 16, kOutputItem);
        field({0x71}, 0, 36000, 16, kOutputItem);
        field({0x72}, 0, 32767, 16, kOutputItem);
    });
    report(0x73, [&] {
        if (build.extraBlockUsage) {
            d.Usage(0x22);
            d.Usage(0x70);
            d.Logical(1, 40);
            d.Size(8, 1); // two usages, one value: the driver skips the field
            d.Main(kOutputItem, 0x02);
        } else {
            block(kOutputItem);
        }
        field({0x70}, -10000, 10000, 16, kOutputItem);
    });
    report(0x74, [&] {
        block(kOutputItem);
        field({0x75, 0x76}, -10000, 10000, 16, kOutputItem);
    });
    report(0x77, [&] {
        block(kOutputItem);
        selector(0x78, {0x79, 0x7A, 0x7B}, kOutputItem);
        field({0x7C}, 0, 255, 8, kOutputItem);
    });
    report(0x90, [&] { block(kOutputItem); });
    {
        const int reportId = ++id;
        if (build.omitReports.count(0x95) == 0) {
            d.Usage(0x95);
            d.Collection(0x02);
            d.Id(reportId);
            selector(0x96, {0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C}, kOutputItem, build.controlMinimum);
            d.End();
        }
    }
    report(0x7D, [&] { field({build.deviceGainUsage}, 0, 10000, 16, kOutputItem); });
    report(0xAB, [&] { selector(0x25, build.effectTypes, kFeatureItem); });
    report(0x89, [&] {
        block(kFeatureItem);
        selector(0x8B, {0x8C, 0x8D, 0x8E}, kFeatureItem);
        field({0xAC}, 0, 0xFFFF, 16, kFeatureItem);
    });
    report(0x7F, [&] {
        field({0x80}, 0, 0xFFFF, 16, kFeatureItem);
        field({0x83}, 0, 255, 8, kFeatureItem);
        field({0xA9, 0xAA}, 0, 1, 1, kFeatureItem);
        d.Size(6, 1);
        d.Main(kFeatureItem, 0x01); // padding
    });
    d.End();
    return d.bytes;
}
