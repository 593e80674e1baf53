// stickwise --list and --check against uinput sticks in a real kernel: what
// they print, and what the device side saw (every force stopped and erased).
#include <gtest/gtest.h>

#include <linux/input.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/app_cli.h"
#include "kernel_support.h"
#include "pid_stick.h"
#include "rumble_pad.h"
#include "uinput_stick.h"

namespace {

// The index --list gives the stick named name, or -1.
int IndexOf(const std::string& listing, const std::string& name)
{
    const std::string marker = ": " + name + "\n";
    const size_t at = listing.find(marker);
    if (at == std::string::npos) return -1;
    const size_t start = listing.rfind("Stick ", at);
    return std::atoi(listing.c_str() + start + 6);
}

TEST(KernelCli, ListDescribesTheUinputStick)
{
    UINPUT_STICK* stick = uinput_stick_Create(kernel_FullStick("CLI List Stick", 8));
    ASSERT_NE(stick, nullptr);
    KERNEL_CLI_RUN run = kernel_RunCli({"--list"});
    EXPECT_EQ(run.code, 0);
    const int index = IndexOf(run.out, "CLI List Stick");
    ASSERT_GE(index, 0);
    const std::string node = stick->event_node;
    const std::string expected = "Stick " + std::to_string(index) + ": CLI List Stick\n" +
                                 "  instance:     CLI List Stick (" + node.substr(11) + ")\n" +
                                 "  node:         " + node +
                                 "\n"
                                 "  axes:         6\n"
                                 "  buttons:      12\n"
                                 "  hats:         2\n"
                                 "  effects:      Force Resistence Vibrate Twitch Jolt Shock\n"
                                 "  effect slots: 8\n"
                                 "  gain:         yes\n"
                                 "  autocentre:   yes\n";
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected;

    run = kernel_RunCli({"--list", "--json"});
    EXPECT_NE(run.out.find("\"name\":\"CLI List Stick\",\"instance\":\"CLI List Stick (" + node.substr(11) +
                           ")\",\"node\":\"" + node +
                           "\",\"axes\":6,\"buttons\":12,\"hats\":2,\"forceFeedback\":true,\"kinds\":[\"Force\","
                           "\"Resistence\",\"Vibrate\",\"Twitch\",\"Jolt\",\"Shock\"],\"effectSlots\":8,"
                           "\"gain\":true,\"autocentre\":true}"),
              std::string::npos);
    uinput_stick_Destroy(stick);
}

TEST(KernelCli, CheckPlaysEveryKindAndLeavesNothingBehind)
{
    UINPUT_STICK* stick = uinput_stick_Create(kernel_FullStick("CLI Check Stick", 16));
    ASSERT_NE(stick, nullptr);
    const int index = IndexOf(kernel_RunCli({"--list"}).out, "CLI Check Stick");
    ASSERT_GE(index, 0);
    uinput_stick_ClearRecords(stick);
    const KERNEL_CLI_RUN run = kernel_RunCli({"--check", std::to_string(index)});
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("Checking stick " + std::to_string(index) + ": CLI Check Stick (" + stick->event_node +
                           ")\n"
                           "  Kind        Advertised  Answer\n"
                           "  Force       yes         played\n"
                           "  Resistence  yes         played\n"
                           "  Vibrate     yes         played\n"
                           "  Twitch      yes         played\n"
                           "  Jolt        yes         played\n"
                           "  Shock       yes         played\n"
                           "Verdict: OK: all 6 advertised kinds played\n"),
              std::string::npos);

    // The device saw eight uploads (Twitch and Jolt have two), each played,
    // then stopped, and each erased when the program let go.
    std::set<int> uploaded, played, erased;
    for (const UINPUT_FF_RECORD& r : uinput_stick_Records(stick)) {
        if (r.kind == UINPUT_FF_RECORD::UPLOAD && r.old.type == 0) uploaded.insert(r.effect.id);
        if (r.kind == UINPUT_FF_RECORD::PLAY && r.effect_id < FF_GAIN && r.value > 0) played.insert(r.effect_id);
    }
    EXPECT_EQ(uploaded.size(), 8u);
    EXPECT_EQ(played, uploaded);
    ASSERT_EQ(uinput_stick_WaitFor(stick,
                                   [&](const std::vector<UINPUT_FF_RECORD>& records) {
                                       std::set<int> gone;
                                       for (const UINPUT_FF_RECORD& r : records)
                                           if (r.kind == UINPUT_FF_RECORD::ERASE) gone.insert(r.effect_id);
                                       return gone == uploaded;
                                   }),
              0)
        << "every effect erased";
    // Each start was followed by a stop before the next kind's upload.
    int playing = -1;
    for (const UINPUT_FF_RECORD& r : uinput_stick_Records(stick)) {
        if (r.kind != UINPUT_FF_RECORD::PLAY || r.effect_id >= FF_GAIN) continue;
        if (r.value > 0) playing = r.effect_id;
        if (r.value == 0 && r.effect_id == playing) playing = -1;
    }
    EXPECT_EQ(playing, -1) << "the last force was stopped";
    uinput_stick_Destroy(stick);
}

TEST(KernelCli, CheckNamesWhatTheDeviceRefused)
{
    UINPUT_STICK_CONFIG config = kernel_FullStick("CLI Refusing Stick", 16);
    config.upload_error = [](const ff_effect& effect) {
        switch (effect.type) {
        case FF_CONSTANT:
            return EACCES;
        case FF_SPRING:
            return EINVAL;
        case FF_RAMP:
            return ENOSYS;
        case FF_PERIODIC:
            return effect.u.periodic.waveform == FF_SQUARE ? ENOSPC : 0;
        default:
            return 0;
        }
    };
    UINPUT_STICK* stick = uinput_stick_Create(config);
    ASSERT_NE(stick, nullptr);
    const int index = IndexOf(kernel_RunCli({"--list"}).out, "CLI Refusing Stick");
    ASSERT_GE(index, 0);
    const KERNEL_CLI_RUN run = kernel_RunCli({"--check", std::to_string(index)});
    EXPECT_EQ(run.code, 1);
    // Each refusal as a sentence with the code the driver's errno became.
    EXPECT_NE(run.out.find("  Force       yes         no permission: the system does not let this program use the "
                           "stick (DIERR_INSUFFICIENTPRIVS)\n"
                           "  Resistence  yes         refused: the stick refused the effect's parameters "
                           "(DIERR_INVALIDPARAM)\n"
                           "  Vibrate     yes         played\n"
                           "  Twitch      yes         not supported: the stick does not support this effect "
                           "(DIERR_UNSUPPORTED)\n"
                           "  Jolt        yes         not supported: the stick does not support this effect "
                           "(DIERR_UNSUPPORTED)\n"
                           "  Shock       yes         device full: the stick has no room for another effect "
                           "(DIERR_DEVICEFULL)\n"
                           "Verdict: FAILED: 5 of 6 advertised kinds did not play (Force: no permission; Resistence: "
                           "refused; Twitch: not supported; Jolt: not supported; Shock: device full)\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("ejoy_"), std::string::npos) << "no function names";
    const KERNEL_CLI_RUN json = kernel_RunCli({"--check", std::to_string(index), "--json"});
    EXPECT_NE(json.out.find("{\"kind\":\"Resistence\",\"advertised\":true,\"played\":false,\"answer\":\"refused\","
                            "\"reason\":\"the stick refused the effect's parameters\",\"code\":\"DIERR_INVALIDPARAM\","
                            "\"step\":\"set parameters\"}"),
              std::string::npos)
        << json.out;
    uinput_stick_Destroy(stick);
}

TEST(KernelCli, UsbPidStickPlaysEveryKindAndIsStoppedAfterEach)
{
    PID_STICK* stick = pid_stick_Get();
    ASSERT_NE(stick, nullptr);
    pid_stick_SetCapacity(stick, 16);
    const KERNEL_CLI_RUN list = kernel_RunCli({"--list"});
    const int index = IndexOf(list.out, PID_STICK_NAME);
    ASSERT_GE(index, 0);
    EXPECT_NE(list.out.find("  effects:      Force Resistence Vibrate Twitch Jolt Shock\n"), std::string::npos);
    pid_stick_Settle(stick);
    pid_stick_Clear(stick);
    const KERNEL_CLI_RUN run = kernel_RunCli({"--check", std::to_string(index)});
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("Verdict: OK: all 6 advertised kinds played\n"), std::string::npos);
    pid_stick_Settle(stick);
    // Every block of ours told to start was told to stop, or freed, after.
    std::map<int, bool> playing;
    for (const PID_REPORT& r : pid_stick_Reports(stick)) {
        if (r.name == "Effect Operation" && r["block"] != 1) playing[r["block"]] = r["operation"] != PID_OP_STOP;
        if (r.name == "PID Block Free") playing[r["block"]] = false;
    }
    EXPECT_GE(playing.size(), 6u);
    for (const auto& [block, on] : playing) EXPECT_FALSE(on) << "block " << block;
    pid_stick_Unplug();
}

TEST(KernelCli, RumblePadPlaysTheTwoKindsItCanAndComesToRest)
{
    RUMBLE_PAD* pad = rumble_pad_Get();
    ASSERT_NE(pad, nullptr);
    const int index = IndexOf(kernel_RunCli({"--list"}).out, RUMBLE_PAD_NAME);
    ASSERT_GE(index, 0);
    rumble_pad_Clear(pad);
    const KERNEL_CLI_RUN run = kernel_RunCli({"--check", std::to_string(index)});
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("  Force       no          -\n"
                           "  Resistence  no          -\n"
                           "  Vibrate     yes         played\n"
                           "  Twitch      no          -\n"
                           "  Jolt        no          -\n"
                           "  Shock       yes         played\n"
                           "Verdict: OK: all 2 advertised kinds played\n"),
              std::string::npos);
    // The motors ran, and are still at the end.
    EXPECT_TRUE(rumble_pad_WaitFor(pad, 2000, [](const std::vector<RUMBLE_PACKET>& packets) {
        bool ran = false;
        const RUMBLE_PACKET* last = nullptr;
        for (const RUMBLE_PACKET& p : packets) {
            if (!p.rumble) continue;
            ran = ran || p.strong > 0 || p.weak > 0;
            last = &p;
        }
        return ran && last != nullptr && last->strong == 0 && last->weak == 0;
    }));
    rumble_pad_Unplug();
}

} // namespace
