// stickwise --doctor and --check --motion against the kernel's own PID
// driver: variants of the USB PID stick, each with one report taken out of
// its descriptor, one edit made in it or a behaviour of its physics
// changed, and the xpad pad,
// which is no HID device and has no force on a positioned axis. The
// finding or verdict expected for a variant comes from how it was built;
// whether the driver refused the device or dropped kinds or the gain is
// read back from the kernel (the event node's force-feedback bits), not
// from the program. The text runs the README shows are printed between
// marks (scripts/readme_samples.sh).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_cli.h"
#include "kernel_support.h"
#include "pid_stick.h"
#include "pid_variant.h"
#include "rumble_pad.h"

namespace {

// The index --list gives the stick named name, as text, or "".
std::string IndexOf(const std::string& name)
{
    const KERNEL_CLI_RUN list = kernel_RunCli({"--list"});
    const size_t at = list.out.find(": " + name + "\n");
    if (at == std::string::npos) return "";
    const size_t start = list.out.rfind("Stick ", at);
    return std::to_string(std::atoi(list.out.c_str() + start + 6));
}

// The kernel's force-feedback bits of the node (EVIOCGBIT of EV_FF).
std::vector<unsigned long> FfBits(const std::string& node)
{
    std::vector<unsigned long> bits((FF_MAX + 1 + 63) / 64, 0);
    const int fd = open(node.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bits;
    ioctl(fd, EVIOCGBIT(EV_FF, bits.size() * sizeof(unsigned long)), bits.data());
    close(fd);
    return bits;
}

bool Has(const std::vector<unsigned long>& bits, int bit) { return (bits[bit / 64] >> (bit % 64)) & 1; }

// The force-feedback bits the kernel gives each effect type, in the order
// of DOCTOR_EFFECT_TYPE_NAMES (the doctor's JSON names them).
struct TypeBit {
    const char* name;
    int bit;
};
const TypeBit kTypeBits[] = {{"constant", FF_CONSTANT}, {"ramp", FF_RAMP},         {"square", FF_SQUARE},
                             {"sine", FF_SINE},         {"triangle", FF_TRIANGLE}, {"saw up", FF_SAW_UP},
                             {"saw down", FF_SAW_DOWN}, {"spring", FF_SPRING},     {"damper", FF_DAMPER},
                             {"inertia", FF_INERTIA},   {"friction", FF_FRICTION}};

// One finding of the doctor's JSON, as written.
struct Finding {
    std::string severity;
    std::string key;
    std::string quirk; // "" for null
};

// The text of the JSON string that starts at at (after its quote).
std::string StringAt(const std::string& json, size_t at)
{
    std::string text;
    while (at < json.size() && json[at] != '"') {
        if (json[at] == '\\') at++;
        if (at < json.size()) text += json[at++];
    }
    return text;
}

std::vector<Finding> Findings(const std::string& json)
{
    std::vector<Finding> found;
    const std::string open = "{\"severity\":\"";
    for (size_t at = json.find(open); at != std::string::npos; at = json.find(open, at + 1)) {
        Finding finding;
        finding.severity = StringAt(json, at + open.size());
        const size_t key = json.find("\"key\":\"", at);
        const size_t quirk = json.find("\"quirk\":", at);
        if (key == std::string::npos || quirk == std::string::npos) break;
        finding.key = StringAt(json, key + 7);
        if (json.compare(quirk + 8, 1, "\"") == 0) finding.quirk = StringAt(json, quirk + 9);
        found.push_back(finding);
    }
    return found;
}

// The names in the doctor's "effectTypes" list.
std::vector<std::string> EffectTypes(const std::string& json)
{
    std::vector<std::string> names;
    const size_t at = json.find("\"effectTypes\":[");
    if (at == std::string::npos) return names;
    const size_t end = json.find(']', at);
    for (size_t q = json.find('"', at + 15); q < end; q = json.find('"', json.find('"', q + 1) + 1))
        names.push_back(StringAt(json, q + 1));
    return names;
}

bool Holds(const std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& each : names)
        if (each == name) return true;
    return false;
}

// Runs the terminal command between the marks scripts/readme_samples.sh
// cuts the README's samples out of the test log with.
KERNEL_CLI_RUN Sample(const std::string& name, const std::vector<std::string>& words)
{
    std::string line = "$ stickwise";
    for (const std::string& word : words) line += " " + word;
    std::printf("=== readme sample %s ===\n%s\n", name.c_str(), line.c_str());
    KERNEL_CLI_RUN run = kernel_RunCli(words);
    std::printf("=== end of readme sample ===\n");
    std::fflush(stdout);
    return run;
}

struct Variant {
    PID_VARIANT variant;
    // Expected from how the variant was built: the findings' keys in the
    // doctor's order, their severity and the quirk the first names.
    std::vector<std::string> keys;
    const char* severity;
    const char* quirk;
    bool refused;          // the driver gives the device no force feedback at all
    std::vector<int> lost; // else the force-feedback bits it offers no more
    const char* sample;    // the README sample its text makes, or null
};

class KernelDoctor : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Both ports for the variants and the pad.
        pid_stick_Unplug();
    }
    static void TearDownTestSuite() { pid_variant_Unplug(); }
};

// The driver's rules (doctor.h) give what each variant costs: a missing
// mandatory report, Start Delay or a Device Control selector from 0 refuse
// the device; a missing Set Condition, Parameter Block Offset or Negative
// Coefficient drops the four condition kinds; a Device Gain report without
// its usage loses the gain; a field with more usages than its report count
// is skipped, and with it the ramp whose start and end it holds.
TEST_F(KernelDoctor, EachVariantGetsTheFindingOfHowItWasBuilt)
{
    const std::vector<int> conditions = {FF_SPRING, FF_DAMPER, FF_INERTIA, FF_FRICTION};
    const Variant variants[] = {
        {{"full", 0}, {}, "", nullptr, false, {}, "doctor-full"},
        {{"without Set Condition", 0x5F},
         {"missing-report:Set Condition"},
         "loss",
         nullptr,
         false,
         conditions,
         "doctor-without-set-condition"},
        {{"without Device Gain", 0x7D},
         {"missing-report:Device Gain"},
         "refused",
         nullptr,
         true,
         {},
         "doctor-without-device-gain"},
        {{"without Block Free", 0x90}, {"missing-report:PID Block Free"}, "refused", nullptr, true, {}, nullptr},
        {{"without Start Delay", 0, 0, {PID_EDIT_REMOVE_USAGE, 0x21, 0xA7}},
         {"missing-usage:A7"},
         "refused",
         "HID_PIDFF_QUIRK_MISSING_DELAY",
         true,
         {},
         "doctor-without-start-delay"},
        {{"without Parameter Block Offset", 0, 0, {PID_EDIT_REMOVE_USAGE, 0x5F, 0x23}},
         {"missing-usage:23"},
         "loss",
         "HID_PIDFF_QUIRK_MISSING_PBO",
         false,
         conditions,
         nullptr},
        {{"without Negative Coefficient", 0, 0, {PID_EDIT_REMOVE_USAGE, 0x5F, 0x62}},
         {"missing-usage:62"},
         "loss",
         nullptr,
         false,
         conditions,
         nullptr},
        {{"Device Gain report with Loop Count for its gain", 0, 0, {PID_EDIT_REPLACE_USAGE, 0x7D, 0x7E, 0x7C}},
         {"missing-usage:7E"},
         "loss",
         nullptr,
         false,
         {FF_GAIN},
         nullptr},
        {{"Device Control selector from 0", 0, 0, {PID_EDIT_LOGICAL_MINIMUM, 0x96, 0, 0}},
         {"device-control-minimum"},
         "refused",
         "HID_PIDFF_QUIRK_PERMISSIVE_CONTROL",
         true,
         {},
         nullptr},
        {{"ramp start and end with Magnitude too", 0, 0, {PID_EDIT_EXTRA_USAGE, 0x74, 0x76, 0x70}},
         {"missing-usage:75", "missing-usage:76"},
         "loss",
         nullptr,
         false,
         {FF_RAMP},
         nullptr},
    };
    utsname names;
    ASSERT_EQ(uname(&names), 0);
    std::vector<unsigned long> fullBits;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.variant.label);
        const std::string node = pid_variant_Plug(v.variant);
        ASSERT_FALSE(node.empty());
        // What the kernel did with the variant, read from the kernel.
        const std::vector<unsigned long> bits = FfBits(node);
        if (fullBits.empty()) {
            // The stick as built: every kind it declares, and the gain.
            for (int bit : {FF_CONSTANT, FF_RAMP, FF_PERIODIC, FF_SQUARE, FF_SINE, FF_SPRING, FF_DAMPER, FF_INERTIA,
                            FF_FRICTION, FF_GAIN})
                EXPECT_TRUE(Has(bits, bit)) << "bit " << bit;
            fullBits = bits;
        }
        std::vector<unsigned long> expectedBits(fullBits.size(), 0);
        if (!v.refused) {
            expectedBits = fullBits;
            for (int bit : v.lost) expectedBits[bit / 64] &= ~(1ul << (bit % 64));
        }
        EXPECT_EQ(bits, expectedBits);

        const std::string index = IndexOf(PID_VARIANT_NAME);
        ASSERT_FALSE(index.empty());
        const KERNEL_CLI_RUN json = kernel_RunCli({"--doctor", index, "--json"});
        EXPECT_EQ(json.code, APP_CLI_OK);
        EXPECT_NE(json.out.find("\"driver\":\"hid-generic\",\"busDriver\":\"usbhid\""), std::string::npos);
        EXPECT_NE(json.out.find(std::string("\"kernel\":\"") + names.release + "\""), std::string::npos);
        EXPECT_NE(json.out.find("\"vendor\":4617,\"product\":3856,\"hid\":true"), std::string::npos);
        EXPECT_NE(json.out.find(v.refused ? "\"refused\":true" : "\"refused\":false"), std::string::npos);
        const std::vector<Finding> findings = Findings(json.out);
        std::vector<std::string> keys;
        for (const Finding& f : findings) {
            keys.push_back(f.key);
            EXPECT_EQ(f.severity, v.severity) << f.key;
        }
        EXPECT_EQ(keys, v.keys);
        if (!findings.empty()) {
            EXPECT_EQ(findings[0].quirk, v.quirk != nullptr ? v.quirk : "");
        }
        // The doctor's effect types are the kinds the kernel offers.
        const std::vector<std::string> types = EffectTypes(json.out);
        for (const TypeBit& type : kTypeBits) EXPECT_EQ(Holds(types, type.name), Has(bits, type.bit)) << type.name;

        const KERNEL_CLI_RUN text =
            v.sample != nullptr ? Sample(v.sample, {"--doctor", index}) : kernel_RunCli({"--doctor", index});
        EXPECT_EQ(text.code, APP_CLI_OK);
        EXPECT_NE(text.out.find("  driver:      hid-generic (on usbhid)\n"), std::string::npos);
        EXPECT_NE(text.out.find(std::string("  kernel:      Linux ") + names.release + "\n"), std::string::npos);
        EXPECT_EQ(text.out.find("the kernel's PID driver gives this device no force feedback") != std::string::npos,
                  v.refused);
        if (v.quirk != nullptr) {
            EXPECT_NE(text.out.find(v.quirk), std::string::npos);
        }
    }
    pid_variant_Unplug();
}

TEST_F(KernelDoctor, CheckCarriesTheDoctorsSection)
{
    const std::string node = pid_variant_Plug({"without Set Condition", 0x5F});
    ASSERT_FALSE(node.empty());
    const std::string index = IndexOf(PID_VARIANT_NAME);
    ASSERT_FALSE(index.empty());
    const KERNEL_CLI_RUN run = kernel_RunCli({"--check", index});
    EXPECT_NE(run.out.find("Descriptor doctor:\n  device:      " + std::string(PID_VARIANT_NAME)), std::string::npos);
    EXPECT_NE(run.out.find("    Set Condition        MISSING\n"), std::string::npos);
    const KERNEL_CLI_RUN json = kernel_RunCli({"--check", index, "--json"});
    EXPECT_NE(json.out.find(",\"doctor\":{\"node\":\"" + node + "\""), std::string::npos);
    pid_variant_Unplug();
}

int32_t g_skipNudge = 0;

int32_t NudgeTheVariant(void)
{
    if (g_skipNudge != 0) return -1;
    pid_variant_Nudge();
    return 0;
}

// The "axes" entry of the motion check's JSON for axis ("X", "Y").
std::string AxisJson(const std::string& out, const char* axis)
{
    const size_t at = out.find(std::string("{\"axis\":\"") + axis + "\"");
    return at == std::string::npos ? "" : out.substr(at, out.find('}', at) - at + 1);
}

TEST_F(KernelDoctor, MotionVerdictsFollowHowEachVariantMoves)
{
    struct Case {
        PID_VARIANT variant;
        bool nudge;
        const char* x; // verdicts expected from the variant's behaviour
        const char* y;
        const char* gainIgnored; // on X: "true", "false"
        const char* springCentres;
        const char* sample = nullptr; // the README sample its text run makes
    };
    const Case cases[] = {
        {{"full", 0, 0}, true, "moved as told", "moved as told", "false", "true", "motion-full"},
        {{"X inverted", 0, PID_BEHAVE_INVERT_X},
         true,
         "moved the wrong way (polarity inverted)",
         "moved as told",
         "false",
         "false", // every X force inverted: the spring's pull too, which then pushes outwards
         "motion-x-inverted"},
        {{"plays after the axis moved", 0, PID_BEHAVE_NEEDS_NUDGE},
         true,
         "moved only after a nudge",
         "moved as told",
         "false",
         "true"},
        {{"plays after the axis moved, not nudged", 0, PID_BEHAVE_NEEDS_NUDGE},
         false,
         "accepted but did not move",
         "accepted but did not move",
         "null",
         "null"},
        {{"ignores gain, dead spring", 0, PID_BEHAVE_IGNORE_GAIN | PID_BEHAVE_DEAD_SPRING},
         true,
         "moved as told",
         "moved as told",
         "true",
         "false"},
    };
    app_CliSetNudge(NudgeTheVariant);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant.label);
        g_skipNudge = c.nudge ? 0 : 1;
        ASSERT_FALSE(pid_variant_Plug(c.variant).empty());
        const std::string index = IndexOf(PID_VARIANT_NAME);
        ASSERT_FALSE(index.empty());
        const KERNEL_CLI_RUN run = kernel_RunCli({"--check", "--motion", index, "--json"});
        const bool clean = std::string(c.x) == "moved as told" && std::string(c.y) == "moved as told" &&
                           std::string(c.gainIgnored) == "false" && std::string(c.springCentres) == "true";
        EXPECT_EQ(run.code, clean ? APP_CLI_OK : APP_CLI_FAILED);
        EXPECT_NE(run.out.find("\"motion\":{\"checkable\":true,\"reason\":\"\",\"interrupted\":false"),
                  std::string::npos);
        const std::string x = AxisJson(run.out, "X");
        const std::string y = AxisJson(run.out, "Y");
        EXPECT_NE(x.find(std::string("\"verdict\":\"") + c.x + "\""), std::string::npos) << x;
        EXPECT_NE(y.find(std::string("\"verdict\":\"") + c.y + "\""), std::string::npos) << y;
        EXPECT_NE(x.find(std::string("\"gainIgnored\":") + c.gainIgnored), std::string::npos) << x;
        EXPECT_NE(x.find(std::string("\"springCentres\":") + c.springCentres), std::string::npos) << x;
        if (c.sample != nullptr) {
            const KERNEL_CLI_RUN text = Sample(c.sample, {"--check", "--motion", index});
            EXPECT_EQ(text.code, run.code);
            EXPECT_NE(text.out.find(std::string("  X axis: ") + c.x + " ("), std::string::npos);
            EXPECT_NE(text.out.find(std::string("  Y axis: ") + c.y + " ("), std::string::npos);
        }
    }
    app_CliSetNudge(nullptr);
    pid_variant_Unplug();
}

TEST_F(KernelDoctor, PadThatIsNotHidSaysSoAndNamesItsDriver)
{
    RUMBLE_PAD* pad = rumble_pad_Get();
    ASSERT_NE(pad, nullptr);
    const std::string index = IndexOf(RUMBLE_PAD_NAME);
    ASSERT_FALSE(index.empty());
    const KERNEL_CLI_RUN run = Sample("doctor-pad", {"--doctor", index});
    EXPECT_EQ(run.code, APP_CLI_OK);
    EXPECT_NE(run.out.find("  driver:      xpad\n"), std::string::npos);
    EXPECT_NE(run.out.find("  descriptor:  none: not a HID device"), std::string::npos);
    // Its force is rumble: no positioned axis to read a push from.
    const KERNEL_CLI_RUN motion = kernel_RunCli({"--check", "--motion", index});
    EXPECT_NE(motion.out.find("Motion:\n  cannot be checked: the device reports no position for its force axes\n"),
              std::string::npos);
    rumble_pad_Unplug();
}

} // namespace
