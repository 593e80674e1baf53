// The PID descriptor doctor on descriptors built with a report, a usage or a
// selector range changed. The expected verdicts are what the kernel's PID
// driver (hid-pidff) does with such a device: it refuses one without any of
// its eight mandatory reports or their mandatory usages, and drops the effect
// kinds whose optional report or usage is missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "diagnose/doctor.h"
#include "pid_builder.h"

namespace {

std::unique_ptr<DOCTOR_VERDICT> Examine(const std::vector<uint8_t>& bytes)
{
    auto verdict = std::make_unique<DOCTOR_VERDICT>();
    doctor_Examine(bytes.data(), static_cast<int32_t>(bytes.size()), verdict.get());
    return verdict;
}

PidBuild OmitUsage(int usage)
{
    PidBuild build;
    build.omitUsages = {usage};
    return build;
}

// The verdict as doctor_PrintText writes it, without indent.
std::string Text(const DOCTOR_VERDICT& verdict)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    doctor_PrintText(&verdict, "", out);
    std::fclose(out);
    const std::string printed(text);
    std::free(text);
    return printed;
}

std::string Types(const DOCTOR_VERDICT& verdict)
{
    std::string names;
    for (int32_t t = 0; t < DOCTOR_EFFECT_TYPES; t++)
        if ((verdict.effectTypes >> t) & 1)
            names += std::string(names.empty() ? "" : ",") + DOCTOR_EFFECT_TYPE_NAMES[t];
    return names;
}

TEST(Doctor, FullStickHasEveryReportAndNoFinding)
{
    auto verdict = Examine(BuildPidStick());
    EXPECT_EQ(verdict->parsed, 1);
    EXPECT_EQ(verdict->pid, 1);
    EXPECT_EQ(verdict->refused, 0);
    EXPECT_EQ(verdict->findingCount, 0) << verdict->findings[0].text;
    for (const DOCTOR_PID_REPORT& row : verdict->reports) EXPECT_EQ(row.declared, 1) << row.name;
    EXPECT_EQ(verdict->reports[9].id, 4); // Set Condition is output report 4
    EXPECT_EQ(Types(*verdict), "constant,ramp,square,sine,spring");
}

struct Case {
    const char* what;
    PidBuild build;
    const char* key; // the finding expected
    int32_t severity;
    int32_t refused;
    const char* quirk;  // or null
    const char* types;  // effect types left ("" when refused)
    const char* phrase; // words the finding must hold
};

TEST(Doctor, EachChangedDescriptorGetsTheDriversVerdict)
{
    auto omitReport = [](int usage) {
        PidBuild b;
        b.omitReports = {usage};
        return b;
    };
    PidBuild control;
    control.controlMinimum = 0;
    PidBuild extra;
    extra.extraBlockUsage = true;
    PidBuild gainless;
    gainless.deviceGainUsage = 0x7C; // the report is there, its Device Gain usage is not
    PidBuild noTypes;
    noTypes.effectTypes = {0x28}; // custom force only, which the driver does not know
    const Case cases[] = {
        {"no Set Condition", omitReport(0x5F), "missing-report:Set Condition", DOCTOR_LOSS, 0, nullptr,
         "constant,ramp,square,sine", "spring, damper, friction and inertia cannot play"},
        {"no Device Gain", omitReport(0x7D), "missing-report:Device Gain", DOCTOR_REFUSED, 1, nullptr, "",
         "no force feedback"},
        {"no Block Free", omitReport(0x90), "missing-report:PID Block Free", DOCTOR_REFUSED, 1, nullptr, "",
         "no force feedback"},
        {"no Device Control", omitReport(0x95), "missing-report:PID Device Control", DOCTOR_REFUSED, 1, nullptr, "",
         "no force feedback"},
        {"no Set Envelope", omitReport(0x5A), "missing-report:Set Envelope", DOCTOR_LOSS, 0, nullptr, "spring",
         "constant, ramp and periodic"},
        {"no Start Delay", OmitUsage(0xA7), "missing-usage:A7", DOCTOR_REFUSED, 1, "HID_PIDFF_QUIRK_MISSING_DELAY", "",
         "Linux 6.15 and later notice that and leave the delay out"},
        {"no Parameter Block Offset", OmitUsage(0x23), "missing-usage:23", DOCTOR_LOSS, 0,
         "HID_PIDFF_QUIRK_MISSING_PBO", "constant,ramp,square,sine",
         "drops spring, damper, friction and inertia (Linux 6.15 and later notice that and play them on the first axis "
         "only)"},
        {"no Negative Coefficient", OmitUsage(0x62), "missing-usage:62", DOCTOR_LOSS, 0, nullptr,
         "constant,ramp,square,sine", "Negative Coefficient"},
        {"no Direction", OmitUsage(0x57), "direction", DOCTOR_REFUSED, 1, nullptr, "", "Direction"},
        {"control from 0", control, "device-control-minimum", DOCTOR_REFUSED, 1, "HID_PIDFF_QUIRK_PERMISSIVE_CONTROL",
         "", "lowest value is 0"},
        {"block index with two usages", extra, "missing-usage:22", DOCTOR_LOSS, 0, nullptr, "ramp,square,sine,spring",
         "more usages than its report count"},
        {"Device Gain report without its usage", gainless, "missing-usage:7E", DOCTOR_LOSS, 0, nullptr,
         "constant,ramp,square,sine,spring", "the gain setting is ignored"},
        {"no known effect type", noTypes, "no-effect-types", DOCTOR_REFUSED, 1, nullptr, "", "names no effect type"},
        {"no Simultaneous Effects Max", OmitUsage(0x83), "missing-usage:83", DOCTOR_NOTE, 0, nullptr,
         "constant,ramp,square,sine,spring", "at once"},
    };
    for (const Case& c : cases) {
        auto verdict = Examine(BuildPidStick(c.build));
        ASSERT_EQ(verdict->parsed, 1) << c.what;
        const DOCTOR_FINDING* finding = doctor_Find(verdict.get(), c.key);
        ASSERT_NE(finding, nullptr) << c.what;
        EXPECT_EQ(finding->severity, c.severity) << c.what;
        EXPECT_EQ(verdict->refused, c.refused) << c.what;
        EXPECT_STREQ(finding->quirk != nullptr ? finding->quirk : "", c.quirk != nullptr ? c.quirk : "") << c.what;
        EXPECT_EQ(Types(*verdict), c.types) << c.what;
        EXPECT_NE(std::string(finding->text).find(c.phrase), std::string::npos) << c.what << ": " << finding->text;
    }
}

TEST(Doctor, DescriptorsThatAreNotPidOrDoNotParseSaySo)
{
    const std::vector<uint8_t> keyboardish = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7,
                                              0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0xC0};
    auto plain = Examine(keyboardish);
    EXPECT_EQ(plain->parsed, 1);
    EXPECT_EQ(plain->pid, 0);
    EXPECT_EQ(plain->findingCount, 0);

    std::vector<uint8_t> cut = BuildPidStick();
    cut.resize(cut.size() - 3); // inside the last report, its collections left open
    auto broken = Examine(cut);
    EXPECT_EQ(broken->parsed, 0);
    const DOCTOR_FINDING* finding = doctor_Find(broken.get(), "unparsable");
    ASSERT_NE(finding, nullptr);
    EXPECT_NE(std::string(finding->text).find("cannot be read"), std::string::npos) << finding->text;
}

TEST(Doctor, TextAndJsonCarryTheFindings)
{
    PidBuild build;
    build.omitReports = {0x5F};
    auto verdict = Examine(BuildPidStick(build));
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    doctor_PrintText(verdict.get(), "  ", out);
    std::fputs("\n--\n", out);
    doctor_PrintJson(verdict.get(), out);
    std::fclose(out);
    const std::string printed(text);
    std::free(text);
    EXPECT_NE(printed.find("  Set Condition        MISSING\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("  Set Effect           declared (output report 2)\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("[loss] no Set Condition report (0x5F)"), std::string::npos) << printed;
    EXPECT_NE(printed.find("{\"name\":\"Set Condition\",\"usage\":95,\"mandatory\":false,\"declared\":false}"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("\"key\":\"missing-report:Set Condition\""), std::string::npos) << printed;
    EXPECT_NE(printed.find("\"refused\":false"), std::string::npos) << printed;
}

// Linux 6.15 sets the quirks for a missing Start Delay or Parameter Block
// Offset by itself, and the permissive control only for the device ids it
// lists: a device refused only for its Start Delay works there.
TEST(Doctor, QuirkLinesSayWhetherTheDriverSetsTheQuirkItself)
{
    PidBuild control;
    control.controlMinimum = 0;
    PidBuild delayAndControl = OmitUsage(0xA7);
    delayAndControl.controlMinimum = 0;
    const char* const refused = "Verdict: the kernel's PID driver gives this device no force feedback.\n";
    const struct {
        PidBuild build;
        const char* line;
        const char* verdict; // the verdict line, last; null: none
    } cases[] = {
        {OmitUsage(0xA7),
         "    driver quirk: HID_PIDFF_QUIRK_MISSING_DELAY, which Linux 6.15 and later set by themselves\n",
         "Verdict: before Linux 6.15 the kernel's PID driver gives this device no force feedback; 6.15 and later "
         "take it.\n"},
        {OmitUsage(0x23),
         "    driver quirk: HID_PIDFF_QUIRK_MISSING_PBO, which Linux 6.15 and later set by themselves\n", nullptr},
        {control,
         "    a driver quirk would help: HID_PIDFF_QUIRK_PERMISSIVE_CONTROL (Linux 6.15 and later, by device id)\n",
         refused},
        {delayAndControl,
         "    driver quirk: HID_PIDFF_QUIRK_MISSING_DELAY, which Linux 6.15 and later set by themselves\n", refused},
    };
    for (const auto& c : cases) {
        const std::string printed = Text(*Examine(BuildPidStick(c.build)));
        EXPECT_NE(printed.find(c.line), std::string::npos) << printed;
        const size_t at = printed.find("Verdict: ");
        if (c.verdict == nullptr) {
            EXPECT_EQ(at, std::string::npos) << printed;
        } else {
            EXPECT_EQ(at == std::string::npos ? "" : printed.substr(at), c.verdict) << printed;
        }
    }
}

} // namespace
