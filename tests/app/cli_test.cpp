// stickwise --list and --check on the scriptable fake and the simulated
// stick: what is printed, what the device was asked, the exit codes.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <unistd.h>

#include "app/app_cli.h"
#include "fakes/fake_dinput.h"
#include "joy/ejoy_info.h"
#include "platform/dinput/sim_stick.h"
#include "util/emem.h"
#include "virtual/vstick.h"

namespace {

class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fake_Install(), 0);
        app_CliSetWait(NoWait);
        // Everyone may open /dev/null: no uinput advice unless a test asks for it.
        app_CliSetUinputPath("/dev/null");
        waits_ = 0;
        interruptAt_ = -1;
        liveBlocks_ = emem_GetLiveCount();
    }

    void TearDown() override
    {
        app_CliSetWait(nullptr);
        app_CliSetUinputPath(nullptr);
        EXPECT_EQ(ejoy_InfoIsInitialised(), 0);
        EXPECT_EQ(fake_LiveDevices(), 0);
        EXPECT_EQ(fake_LiveEffects(), 0) << "every effect is released at the end";
        EXPECT_EQ(emem_GetLiveCount(), liveBlocks_);
    }

    static int32_t NoWait(int32_t ms)
    {
        EXPECT_GT(ms, 0);
        EXPECT_LT(ms, 1000) << "each kind plays for under a second";
        return waits_++ == interruptAt_ ? -1 : 0;
    }

    // Runs the command line; out_ and err_ get what it printed.
    int32_t Run(std::vector<std::string> words)
    {
        words.insert(words.begin(), "stickwise");
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        char* outText = nullptr;
        char* errText = nullptr;
        size_t outSize = 0;
        size_t errSize = 0;
        FILE* out = open_memstream(&outText, &outSize);
        FILE* err = open_memstream(&errText, &errSize);
        const int32_t code = app_CliRun(static_cast<int>(argv.size()), argv.data(), out, err);
        std::fclose(out);
        std::fclose(err);
        out_ = outText;
        err_ = errText;
        std::free(outText);
        std::free(errText);
        return code;
    }

    static int32_t AddWheel()
    {
        FAKE_DEVICE_DESC desc = fake_DefaultDesc();
        desc.instanceName = "Wheel (event5)";
        desc.productName = "Wheel";
        desc.forceFeedback = 1;
        desc.objects = FAKE_OBJECTS_XY | FAKE_OBJECT_RZ | FAKE_OBJECT_POV0;
        desc.buttons = 12;
        desc.effectSlots = 10;
        desc.hasGain = 0;
        desc.nodePath = "/dev/input/event5";
        return fake_AddDevice(&desc);
    }

    static int32_t AddPad()
    {
        FAKE_DEVICE_DESC desc = fake_DefaultDesc();
        desc.instanceName = "Pad \"2\" (event6)";
        desc.productName = "Pad \"2\"";
        desc.nodePath = "/dev/input/event6";
        return fake_AddDevice(&desc);
    }

    // Number of the first input-layer effect the wheel gets for kind, in
    // the order ffb_Init creates them (Twitch and Jolt make two each).
    static int32_t EffectOf(int32_t kind)
    {
        const int32_t first[] = {0, 1, 2, 3, 5, 7};
        return first[kind];
    }

    std::string out_;
    std::string err_;
    static int32_t waits_;
    static int32_t interruptAt_;

private:
    int32_t liveBlocks_ = 0;
};

int32_t CliTest::waits_ = 0;
int32_t CliTest::interruptAt_ = -1;

TEST_F(CliTest, WantedOnlyForItsOwnWords)
{
    char program[] = "stickwise", list[] = "--list", check[] = "--check", json[] = "--json", help[] = "-h";
    char* withList[] = {program, list};
    char* withJson[] = {program, help, json};
    char* withCheck[] = {program, check};
    char* plain[] = {program, help};
    EXPECT_EQ(app_CliWanted(2, withList), 1);
    EXPECT_EQ(app_CliWanted(3, withJson), 1);
    EXPECT_EQ(app_CliWanted(2, withCheck), 1);
    EXPECT_EQ(app_CliWanted(2, plain), 0);
    char end[] = "--";
    char* afterEnd[] = {program, end, list};
    char* beforeEnd[] = {program, list, end};
    EXPECT_EQ(app_CliWanted(3, afterEnd), 0) << "after -- no word is an option";
    EXPECT_EQ(app_CliWanted(3, beforeEnd), 1);
    EXPECT_EQ(app_CliWanted(1, plain), 0);
    EXPECT_EQ(app_CliWanted(2, nullptr), 0);
}

TEST_F(CliTest, ListDescribesEveryStick)
{
    AddWheel();
    AddPad();
    ASSERT_EQ(Run({"--list"}), APP_CLI_OK);
    EXPECT_EQ(out_, "Stick 0: Wheel\n"
                    "  instance:     Wheel (event5)\n"
                    "  node:         /dev/input/event5\n"
                    "  axes:         3\n"
                    "  buttons:      12\n"
                    "  hats:         1\n"
                    "  effects:      Force Resistence Vibrate Twitch Jolt Shock\n"
                    "  effect slots: 10\n"
                    "  gain:         no\n"
                    "  autocentre:   yes\n"
                    "Stick 1: Pad \"2\"\n"
                    "  instance:     Pad \"2\" (event6)\n"
                    "  node:         /dev/input/event6\n"
                    "  axes:         2\n"
                    "  buttons:      8\n"
                    "  hats:         0\n"
                    "  effects:      none\n"
                    "  effect slots: 0\n"
                    "  gain:         no\n"
                    "  autocentre:   no\n");
    EXPECT_EQ(err_, "");
    EXPECT_EQ(fake_CountCalls(FAKE_SETPARAMETERS, FAKE_ANY), 0) << "listing plays nothing";
}

TEST_F(CliTest, ListAsJson)
{
    AddWheel();
    AddPad();
    ASSERT_EQ(Run({"--json", "--list"}), APP_CLI_OK);
    EXPECT_EQ(out_,
              "{\"sticks\":[{\"index\":0,\"name\":\"Wheel\",\"instance\":\"Wheel (event5)\",\"node\":\"/dev/input/"
              "event5\",\"axes\":3,\"buttons\":12,\"hats\":1,\"forceFeedback\":true,\"kinds\":[\"Force\","
              "\"Resistence\",\"Vibrate\",\"Twitch\",\"Jolt\",\"Shock\"],\"effectSlots\":10,\"gain\":false,"
              "\"autocentre\":true},{\"index\":1,\"name\":\"Pad \\\"2\\\"\",\"instance\":\"Pad \\\"2\\\" (event6)\","
              "\"node\":\"/dev/input/event6\",\"axes\":2,\"buttons\":8,\"hats\":0,\"forceFeedback\":false,"
              "\"kinds\":[],\"effectSlots\":0,\"gain\":false,\"autocentre\":false}]}\n");
}

// A device's name is the device's own text: escape sequences, line breaks
// and bytes that are no UTF-8 must neither reach the terminal raw nor make
// the JSON invalid.
TEST_F(CliTest, NamesWithControlCharactersAreEscaped)
{
    FAKE_DEVICE_DESC desc = fake_DefaultDesc();
    desc.productName = "Evil\x1b]0;owned\a\nStick 9: Fake";
    desc.instanceName = "Csi\xc2\x9b"
                        "2J bad\xff\xc3 caf\xc3\xa9\x7f";
    desc.nodePath = "/dev/input/event7";
    desc.forceFeedback = 1;
    fake_AddDevice(&desc);

    ASSERT_EQ(Run({"--list"}), APP_CLI_OK);
    EXPECT_EQ(out_.rfind("Stick 0: Evil\\e]0;owned\\a\\nStick 9: Fake\n"
                         "  instance:     Csi\\u009b2J bad\\xff\\xc3 caf\xc3\xa9\\x7f\n",
                         0),
              0u)
        << out_;

    ASSERT_EQ(Run({"--check"}), APP_CLI_OK);
    EXPECT_EQ(out_.rfind("Checking stick 0: Evil\\e]0;owned\\a\\nStick 9: Fake (/dev/input/event7)\n", 0), 0u) << out_;

    // JSON: controls as \u00XX (C1 too), each stray byte as U+FFFD (EF BF BD).
    ASSERT_EQ(Run({"--list", "--json"}), APP_CLI_OK);
    EXPECT_NE(out_.find("\"name\":\"Evil\\u001b]0;owned\\u0007\\u000aStick 9: Fake\",\"instance\":"
                        "\"Csi\\u009b2J bad\xef\xbf\xbd\xef\xbf\xbd caf\xc3\xa9\\u007f\","),
              std::string::npos)
        << out_;
    ASSERT_EQ(Run({"--check", "--json"}), APP_CLI_OK);
    EXPECT_EQ(out_.rfind("{\"index\":0,\"name\":\"Evil\\u001b]0;owned\\u0007\\u000aStick 9: Fake\",", 0), 0u) << out_;
}

TEST_F(CliTest, ListWithoutSticks)
{
    EXPECT_EQ(Run({"--list"}), APP_CLI_OK);
    EXPECT_EQ(out_, "No joystick found.\n");
    EXPECT_EQ(Run({"--list", "--json"}), APP_CLI_OK);
    EXPECT_EQ(out_, "{\"sticks\":[]}\n");
}

TEST_F(CliTest, ListAndCheckNameTheUinputFixOnlyWithoutAccess)
{
    ASSERT_EQ(AddWheel(), 0);
    EXPECT_EQ(Run({"--list"}), APP_CLI_OK);
    EXPECT_EQ(err_, "") << "/dev/null opens: nothing to advise";
    app_CliSetUinputPath("/nonexistent/uinput");
    EXPECT_EQ(Run({"--list"}), APP_CLI_OK);
    EXPECT_EQ(err_, "") << "a missing module is --virtual's to tell";

    // A node this user may not open (root opens any file: the commands run as
    // user nobody in a child then).
    char path[] = "/tmp/cli_uinput.XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(chmod(path, 0000), 0);
    app_CliSetUinputPath(path);
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(pipes[0]);
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        std::string said;
        for (const char* command : {"--list", "--check"}) {
            Run({command, "--json"});
            said += err_ + "|";
        }
        _exit(write(pipes[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 3);
    }
    close(pipes[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t got; (got = read(pipes[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(got));
    close(pipes[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::remove(path);
    const std::string advice = std::string("stickwise: --virtual and --twin cannot open ") + path +
                               " (Permission denied). " + vstick_AccessAdvice(EACCES) + "\n";
    EXPECT_EQ(said, advice + "|" + advice + "|");
}

TEST_F(CliTest, CheckPlaysEveryKindGentlyAndStopsEachOne)
{
    const int32_t wheel = AddWheel();
    ASSERT_EQ(Run({"--check"}), APP_CLI_OK);
    EXPECT_EQ(out_, "Checking stick 0: Wheel (/dev/input/event5)\n"
                    "  Kind        Advertised  Answer\n"
                    "  Force       yes         played\n"
                    "  Resistence  yes         played\n"
                    "  Vibrate     yes         played\n"
                    "  Twitch      yes         played\n"
                    "  Jolt        yes         played\n"
                    "  Shock       yes         played\n"
                    "Verdict: OK: all 6 advertised kinds played\n");
    EXPECT_EQ(waits_, 6);
    // A quarter of full strength: the Force sends magnitude 2500, the Shock too.
    EXPECT_EQ(fake_NthCall(FAKE_SETPARAMETERS, wheel, 0)->constant.lMagnitude, 2500);
    EXPECT_EQ(fake_LastCall(FAKE_SETPARAMETERS, wheel)->periodic.dwMagnitude, 2500u);
    for (int32_t kind = 0; kind < 6; ++kind) {
        bool stopped = false;
        for (int32_t i = 0; i < fake_CallCount(); ++i) {
            const FAKE_CALL* call = fake_Call(i);
            stopped = stopped || (call->method == FAKE_STOP && call->effect == EffectOf(kind));
        }
        EXPECT_TRUE(stopped) << "kind " << kind;
    }
}

// A wheel that refuses four kinds, each differently.
void ScriptRefusals(int32_t wheel, int32_t (*effectOf)(int32_t))
{
    fake_Script(FAKE_SETPARAMETERS, wheel, effectOf(0), DIERR_UNSUPPORTED, FAKE_ALWAYS);
    fake_Script(FAKE_SETPARAMETERS, wheel, effectOf(1), DIERR_DEVICEFULL, FAKE_ALWAYS);
    fake_Script(FAKE_SETPARAMETERS, wheel, effectOf(2), DIERR_INSUFFICIENTPRIVS, FAKE_ALWAYS);
    fake_Script(FAKE_SETPARAMETERS, wheel, effectOf(4) + 1, DIERR_INVALIDPARAM, FAKE_ALWAYS); // the Jolt's buzz
}

// One refusal per kind, each told as a sentence with its code in the table
// and by name in the verdict; no function name reaches the reader.
TEST_F(CliTest, CheckNamesEachRefusal)
{
    ScriptRefusals(AddWheel(), EffectOf);
    ASSERT_EQ(Run({"--check", "0"}), APP_CLI_FAILED);
    EXPECT_EQ(out_, "Checking stick 0: Wheel (/dev/input/event5)\n"
                    "  Kind        Advertised  Answer\n"
                    "  Force       yes         not supported: the stick does not support this effect "
                    "(DIERR_UNSUPPORTED)\n"
                    "  Resistence  yes         device full: the stick has no room for another effect "
                    "(DIERR_DEVICEFULL)\n"
                    "  Vibrate     yes         no permission: the system does not let this program use the stick "
                    "(DIERR_INSUFFICIENTPRIVS)\n"
                    "  Twitch      yes         played\n"
                    "  Jolt        yes         refused: the stick refused the effect's parameters "
                    "(DIERR_INVALIDPARAM)\n"
                    "  Shock       yes         played\n"
                    "Verdict: FAILED: 4 of 6 advertised kinds did not play (Force: not supported; Resistence: "
                    "device full; Vibrate: no permission; Jolt: refused)\n");
    EXPECT_EQ(out_.find("ejoy_"), std::string::npos) << "no function names";
    EXPECT_EQ(waits_, 2) << "only what played is waited for";
}

// For scripts: the answer, the sentence, the code and the step apart.
TEST_F(CliTest, CheckJsonKeepsAnswerAndCodeApart)
{
    ScriptRefusals(AddWheel(), EffectOf);
    ASSERT_EQ(Run({"--check", "0", "--json"}), APP_CLI_FAILED);
    EXPECT_NE(out_.find("{\"kind\":\"Jolt\",\"advertised\":true,\"played\":false,\"answer\":\"refused\","
                        "\"reason\":\"the stick refused the effect's parameters\",\"code\":\"DIERR_INVALIDPARAM\","
                        "\"step\":\"set parameters\"}"),
              std::string::npos)
        << out_;
    EXPECT_NE(out_.find("{\"kind\":\"Twitch\",\"advertised\":true,\"played\":true,\"answer\":\"played\","
                        "\"reason\":\"the stick took the effect\",\"code\":\"DI_OK\",\"step\":\"set parameters\"}"),
              std::string::npos)
        << out_;
    EXPECT_EQ(out_.find("ejoy_"), std::string::npos) << "no function names";
}

TEST_F(CliTest, DeviceHeldByAnotherProgramIsNoPermission)
{
    const int32_t wheel = AddWheel();
    fake_Script(FAKE_ACQUIRE, wheel, FAKE_ANY, DIERR_OTHERAPPHASPRIO, FAKE_ALWAYS);
    ASSERT_EQ(Run({"--check", "--json"}), APP_CLI_FAILED);
    EXPECT_NE(out_.find("{\"kind\":\"Force\",\"advertised\":true,\"played\":false,\"answer\":\"no permission\","
                        "\"reason\":\"another program holds the stick\",\"code\":\"DIERR_OTHERAPPHASPRIO\","
                        "\"step\":\"acquire\"}"),
              std::string::npos)
        << out_;
    EXPECT_NE(out_.find("\"advertised\":6,\"failed\":6,\"interrupted\":false,\"ok\":false"), std::string::npos);
}

TEST_F(CliTest, KindTheStickLacksIsNotCounted)
{
    const int32_t wheel = AddWheel();
    // The spring is not made: Resistence is absent from the stick.
    fake_Script(FAKE_CREATEEFFECT, wheel, FAKE_ANY, DI_OK, 1);
    fake_Script(FAKE_CREATEEFFECT, wheel, FAKE_ANY, DIERR_UNSUPPORTED, 1);
    ASSERT_EQ(Run({"--check"}), APP_CLI_OK);
    EXPECT_NE(out_.find("  Resistence  no          -\n"), std::string::npos) << out_;
    EXPECT_NE(out_.find("Verdict: OK: all 5 advertised kinds played\n"), std::string::npos);
}

TEST_F(CliTest, StickWithoutForceFeedbackHasNothingToPlay)
{
    AddPad();
    ASSERT_EQ(Run({"--check"}), APP_CLI_OK);
    EXPECT_NE(out_.find("  Force       no          -\n"), std::string::npos);
    EXPECT_NE(out_.find("Verdict: OK: the stick advertises no force feedback, nothing to play\n"), std::string::npos);
}

TEST_F(CliTest, InterruptStopsEveryForce)
{
    const int32_t wheel = AddWheel();
    interruptAt_ = 1; // during the Resistence
    ASSERT_EQ(Run({"--check"}), APP_CLI_INTERRUPTED);
    EXPECT_NE(out_.find("Verdict: interrupted; every force was stopped\n"), std::string::npos);
    EXPECT_EQ(out_.find("Vibrate"), std::string::npos) << "nothing after the interruption plays";
    // Everything started was stopped after the last start.
    int32_t lastStart = -1;
    for (int32_t i = 0; i < fake_CallCount(); ++i)
        if (fake_Call(i)->method == FAKE_SETPARAMETERS) lastStart = i;
    for (int32_t effect : {EffectOf(0), EffectOf(1)}) {
        bool stopped = false;
        for (int32_t i = lastStart; i < fake_CallCount(); ++i)
            stopped = stopped || (fake_Call(i)->method == FAKE_STOP && fake_Call(i)->effect == effect);
        EXPECT_TRUE(stopped) << "effect " << effect;
    }
    (void)wheel;
}

TEST_F(CliTest, SignalHandlersAreGivenBack)
{
    AddWheel();
    struct sigaction mine = {};
    mine.sa_handler = [](int) {};
    struct sigaction before = {};
    ASSERT_EQ(sigaction(SIGINT, &mine, &before), 0);
    ASSERT_EQ(Run({"--check"}), APP_CLI_OK);
    struct sigaction after = {};
    sigaction(SIGINT, &before, &after);
    EXPECT_EQ(after.sa_handler, mine.sa_handler);
}

TEST_F(CliTest, UsageErrors)
{
    AddWheel();
    struct Case {
        std::vector<std::string> words;
        const char* error;
    };
    const Case cases[] = {
        {{"--check", "3"}, "stickwise: no stick with index 3 (1 found; see stickwise --list)\n"},
        {{"--check", "x"},
         "stickwise: unexpected argument \"x\" (usage: stickwise --list [--json] | stickwise --check [--motion] "
         "[INDEX] "
         "[--json] | stickwise --doctor [INDEX] [--json] | stickwise --report FILE [--motion] [INDEX])\n"},
        {{"--check", "0", "1"}, "stickwise: --check takes one stick index\n"},
        {{"--list", "0"},
         "stickwise: unexpected argument \"0\" (usage: stickwise --list [--json] | stickwise --check [--motion] "
         "[INDEX] [--json] | stickwise --doctor [INDEX] [--json] | stickwise --report FILE [--motion] [INDEX])\n"},
        {{"--list", "--check"}, "stickwise: give one of --list, --check, --doctor or --report, once\n"},
        {{"--report"}, "stickwise: --report needs the name of the file to write\n"},
        {{"--list", "--motion"}, "stickwise: --motion goes with --check or --report\n"},
        {{"--json"}, "stickwise: --json goes with --list, --check or --doctor\n"},
        {{"--doctor", "0", "1"}, "stickwise: --doctor takes one stick index\n"},
        {{"--doctor", "2"}, "stickwise: no stick with index 2 (1 found; see stickwise --list)\n"},
        {{"--list", "x\x1b]0;t\a\n"},
         "stickwise: unexpected argument \"x\\e]0;t\\a\\n\" (usage: stickwise --list [--json] | stickwise --check "
         "[--motion] [INDEX] [--json] | stickwise --doctor [INDEX] [--json] | stickwise --report FILE [--motion] "
         "[INDEX])\n"},
        {{"--list", "--", "--json"},
         "stickwise: unexpected argument \"--json\" (usage: stickwise --list [--json] | stickwise --check "
         "[--motion] [INDEX] [--json] | stickwise --doctor [INDEX] [--json] | stickwise --report FILE [--motion] "
         "[INDEX])\n"},
        {{"--", "--list"},
         "stickwise: unexpected argument \"--list\" (usage: stickwise --list [--json] | stickwise --check "
         "[--motion] [INDEX] [--json] | stickwise --doctor [INDEX] [--json] | stickwise --report FILE [--motion] "
         "[INDEX])\n"},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(Run(row.words), APP_CLI_USAGE) << row.error;
        EXPECT_EQ(err_, row.error);
        EXPECT_EQ(out_.find("Verdict"), std::string::npos);
    }
    fake_Reset();
    EXPECT_EQ(Run({"--check"}), APP_CLI_USAGE);
    EXPECT_EQ(err_, "stickwise: no joystick found\n");
    EXPECT_EQ(out_, "");
}

// Scripts that ask for JSON get JSON when there is no stick to check; the
// exit code and the error line stay.
TEST_F(CliTest, CheckWithoutStickAsJson)
{
    EXPECT_EQ(Run({"--check", "--json"}), APP_CLI_USAGE);
    EXPECT_EQ(out_, "{\"index\":null,\"ok\":false,\"error\":\"no joystick found\"}\n");
    EXPECT_EQ(err_, "stickwise: no joystick found\n");
    AddWheel();
    EXPECT_EQ(Run({"--json", "--check", "2"}), APP_CLI_USAGE);
    EXPECT_EQ(out_, "{\"index\":2,\"ok\":false,\"error\":\"no stick with index 2 (1 found; see stickwise --list)\"}\n");
}

TEST_F(CliTest, DoubleDashEndsTheOptions)
{
    AddWheel();
    ASSERT_EQ(Run({"--check", "--", "0"}), APP_CLI_OK);
    EXPECT_NE(out_.find("Checking stick 0: Wheel"), std::string::npos) << out_;
}

// The report holds the stick's facts and the check's verdicts in one valid
// JSON object; a stick the system does not know has no descriptor.
TEST_F(CliTest, ReportWritesOneJsonFileWithTheCheck)
{
    AddWheel();
    char pattern[] = "/tmp/stickwise-report-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/report.json";
    ASSERT_EQ(Run({"--report", path, "0"}), APP_CLI_OK);
    EXPECT_EQ(out_, "Checking stick 0 for the report...\nReport written to " + path + "\n");
    EXPECT_EQ(waits_, 6) << "the check ran";
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonObject report = QJsonDocument::fromJson(file.readAll(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(report["format"].toString(), "stickwise-report");
    EXPECT_EQ(report["version"].toInt(), 1);
    EXPECT_FALSE(report["kernel"].toString().isEmpty());
    const QJsonObject device = report["device"].toObject();
    EXPECT_EQ(device["name"].toString(), "Wheel");
    EXPECT_EQ(device["node"].toString(), "/dev/input/event5");
    EXPECT_EQ(device["kinds"].toArray().size(), 6);
    EXPECT_EQ(device["axes"].toInt(), 3);
    EXPECT_EQ(device["effectSlots"].toInt(), 10);
    EXPECT_FALSE(device["gain"].toBool());
    EXPECT_TRUE(device["autocentre"].toBool());
    EXPECT_EQ(report["descriptor"].toObject()["bytes"].toInt(), 0);
    EXPECT_TRUE(report["doctor"].isNull());
    EXPECT_TRUE(report["motion"].isNull());
    const QJsonObject check = report["check"].toObject();
    EXPECT_TRUE(check["ok"].toBool());
    EXPECT_EQ(check["kinds"].toArray().size(), 6);
    EXPECT_TRUE(report["permissions"].toObject().contains("udevTags"));
    std::remove(path.c_str());
    rmdir(pattern);

    EXPECT_EQ(Run({"--report", "/nonexistent-folder/report.json"}), APP_CLI_FAILED);
    EXPECT_NE(err_.find("stickwise: cannot write the report to /nonexistent-folder/report.json"), std::string::npos)
        << err_;
}

// A stick without an event node cannot be checked for motion; the check
// says so and the kinds' verdict stands.
TEST_F(CliTest, MotionOnAStickWithoutNodeCannotBeChecked)
{
    const DINPUT_BACKEND* backends[] = {sim_Backend()};
    ASSERT_EQ(dinput_SetBackends(backends, 1), 0);
    ASSERT_EQ(Run({"--check", "--motion"}), APP_CLI_OK);
    EXPECT_NE(out_.find("Motion check: let go of the stick; it will move by itself"), std::string::npos) << out_;
    EXPECT_NE(out_.find("Motion:\n  cannot be checked: the stick has no event node\nVerdict: OK"), std::string::npos)
        << out_;
    ASSERT_EQ(Run({"--check", "--motion", "--json"}), APP_CLI_OK);
    EXPECT_NE(out_.find(",\"motion\":{\"checkable\":false,"), std::string::npos) << out_;
}

TEST_F(CliTest, SimulatedStickPlaysEveryKind)
{
    const DINPUT_BACKEND* backends[] = {sim_Backend()};
    ASSERT_EQ(dinput_SetBackends(backends, 1), 0);
    ASSERT_EQ(Run({"--check"}), APP_CLI_OK);
    EXPECT_NE(out_.find("Checking stick 0: Stickwise Simulated Force-Feedback Stick (no node)\n"), std::string::npos);
    EXPECT_NE(out_.find("Verdict: OK: all 6 advertised kinds played\n"), std::string::npos) << out_;
    EXPECT_EQ(sim_PlayingCount(), 0) << "nothing plays on after the check";
    ASSERT_EQ(Run({"--list"}), APP_CLI_OK);
    EXPECT_NE(out_.find("  effect slots: 16\n  gain:         yes\n  autocentre:   yes\n"), std::string::npos);
    fake_Install();
}

} // namespace
