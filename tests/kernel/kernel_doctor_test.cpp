// stickwise --doctor and --check --motion against the kernel's own PID
// driver: variants of the USB PID stick, each with one report taken out of
// its descriptor or a behaviour of its physics changed, and the xpad pad,
// which is no HID device and has no force on a positioned axis. The
// finding or verdict expected for a variant comes from how it was built;
// whether the driver refused the device or dropped the spring is read back
// from the kernel (the event node's force-feedback bits), not from the
// program.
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

struct Variant {
    PID_VARIANT variant;
    const char* expectedKey; // the finding the removed report gives, "" for none
    bool refused;            // the driver gives no force feedback without it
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

TEST_F(KernelDoctor, EachVariantGetsTheFindingOfTheReportTakenOut)
{
    const Variant variants[] = {
        {{"full", 0}, "", false},
        {{"without Set Condition", 0x5F}, "missing-report:Set Condition", false},
        {{"without Device Gain", 0x7D}, "missing-report:Device Gain", true},
        {{"without Block Free", 0x90}, "missing-report:PID Block Free", true},
    };
    utsname names;
    ASSERT_EQ(uname(&names), 0);
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.variant.label);
        const std::string node = pid_variant_Plug(v.variant);
        ASSERT_FALSE(node.empty());
        const std::vector<unsigned long> bits = FfBits(node);
        // What the kernel did with the variant, read from the kernel.
        EXPECT_EQ(Has(bits, FF_CONSTANT), !v.refused);
        EXPECT_EQ(Has(bits, FF_SPRING), !v.refused && v.variant.removed_usage != 0x5F);
        if (!v.refused) {
            EXPECT_TRUE(Has(bits, FF_GAIN));
        }

        const std::string index = IndexOf(PID_VARIANT_NAME);
        ASSERT_FALSE(index.empty());
        const KERNEL_CLI_RUN json = kernel_RunCli({"--doctor", index, "--json"});
        EXPECT_EQ(json.code, APP_CLI_OK);
        EXPECT_NE(json.out.find("\"driver\":\"hid-generic\",\"busDriver\":\"usbhid\""), std::string::npos);
        EXPECT_NE(json.out.find(std::string("\"kernel\":\"") + names.release + "\""), std::string::npos);
        EXPECT_NE(json.out.find("\"vendor\":4617,\"product\":3856,\"hid\":true"), std::string::npos);
        EXPECT_NE(json.out.find(v.refused ? "\"refused\":true" : "\"refused\":false"), std::string::npos);
        const std::string expected =
            v.expectedKey[0] == '\0' ? "\"findings\":[]" : std::string("\"key\":\"") + v.expectedKey + "\"";
        EXPECT_NE(json.out.find(expected), std::string::npos);

        const KERNEL_CLI_RUN text = kernel_RunCli({"--doctor", index});
        EXPECT_EQ(text.code, APP_CLI_OK);
        EXPECT_NE(text.out.find("  driver:      hid-generic (on usbhid)\n"), std::string::npos);
        EXPECT_NE(text.out.find(std::string("  kernel:      Linux ") + names.release + "\n"), std::string::npos);
        if (v.refused) {
            EXPECT_NE(text.out.find("Verdict: the kernel's PID driver gives this device no force feedback."),
                      std::string::npos);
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
    };
    const Case cases[] = {
        {{"full", 0, 0}, true, "moved as told", "moved as told", "false", "true"},
        {{"X inverted", 0, PID_BEHAVE_INVERT_X},
         true,
         "moved the wrong way (polarity inverted)",
         "moved as told",
         "false",
         "false"}, // every X force inverted: the spring's pull too, which then pushes outwards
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
    const KERNEL_CLI_RUN run = kernel_RunCli({"--doctor", index});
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
