// A termination signal reaches the window through the message loop at once:
// it stops every force, ends a box showing as its close button would, and
// closes the program without a question and without dropping changes.
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "app/app_signals.h"
#include "shell_fixture.h"

namespace {

class SignalTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_EQ(app_InstallSignalHandlers(), 0);
        app_TakeSignal();
    }

    // A real signal to this process, then one pass of the loop's fd watch.
    static void Terminate(int signalNumber)
    {
        ASSERT_EQ(raise(signalNumber), 0);
        headless_PollWatches(0);
    }

    static void TerminateWhileShowing(void*) { Terminate(SIGTERM); }
};

TEST_F(SignalTest, StopsEveryStickThenEndsWithoutWaitingForATick)
{
    const int32_t first = AddStick("Stick 1", "Rumbler", 1);
    const int32_t second = AddStick("Stick 2", "Shaker", 1);
    ASSERT_NE(Start(), nullptr);

    // Nothing happens on a tick or a pass without a signal.
    fake_ClearCalls();
    headless_AdvanceTimers(100);
    EXPECT_EQ(headless_PollWatches(0), 0);
    EXPECT_TRUE(MainAlive());
    EXPECT_EQ(fake_CountCalls(FAKE_STOP, first), 0);

    Terminate(SIGTERM);

    // Both sticks were told to stop before anything was taken down: the
    // window's destruction releases devices one by one, which would leave the
    // second stick playing while the first is released.
    int32_t firstRelease = -1;
    int32_t firstStop[2] = {-1, -1};
    for (int32_t i = 0; i < fake_CallCount(); i++) {
        const FAKE_CALL* call = fake_Call(i);
        if (call->method == FAKE_EFFECTRELEASE && firstRelease < 0) firstRelease = i;
        if (call->method == FAKE_STOP && (call->device == first || call->device == second)) {
            int32_t& slot = firstStop[call->device == first ? 0 : 1];
            if (slot < 0) slot = i;
        }
    }
    ASSERT_GE(firstRelease, 0);
    ASSERT_GE(firstStop[0], 0);
    ASSERT_GE(firstStop[1], 0);
    EXPECT_LT(firstStop[0], firstRelease);
    EXPECT_LT(firstStop[1], firstRelease);
    EXPECT_FALSE(MainAlive());
    // No file was open, so the settings went to the initialisation file.
    EXPECT_TRUE(std::filesystem::exists(IniPath()));
    EXPECT_EQ(app_SignalPending(), 0);
}

TEST_F(SignalTest, AboutBoxShowingIsEndedAndTheProgramEnds)
{
    ASSERT_NE(StartWithStick(), nullptr);
    headless_SetDialogHandler(TerminateWhileShowing, nullptr);
    ASSERT_EQ(Click(1), 0); // About
    headless_SetDialogHandler(nullptr, nullptr);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].answer, IDOK); // as its close button
    EXPECT_TRUE(MainAlive());         // the box's caller is back in the loop first

    headless_PollWatches(0);
    EXPECT_FALSE(MainAlive());
    EXPECT_TRUE(std::filesystem::exists(IniPath()));
    EXPECT_EQ(headless_MessageBoxCount(), 1);
}

TEST_F(SignalTest, ChangedFileIsKeptBesideItWithoutAQuestion)
{
    WriteText(work_ + "/mine.FFB", HalfForceFile());
    ASSERT_NE(StartWithStick(), nullptr);
    ASSERT_NE(app_FileOpen(), 0);
    ToggleForceSwitch();

    testing::internal::CaptureStderr();
    Terminate(SIGINT);
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_EQ(headless_MessageBoxCount(), 0);
    EXPECT_FALSE(MainAlive());
    EXPECT_EQ(ReadText(work_ + "/mine.FFB"), HalfForceFile());
    EXPECT_NE(ReadText(work_ + "/mine.FFB.save").find("\r\nFORCE 1 0.500000\r\n"), std::string::npos);
    EXPECT_NE(said.find("mine.FFB.save"), std::string::npos) << said;
}

// A settings folder that cannot be used is named at start with the system's
// reason; a termination then says the settings were not saved and why,
// never an empty name with a stale reason.
TEST_F(SignalTest, UnusableSettingsFolderIsToldAtStartAndAtTermination)
{
    const std::string file = root_ + "/plain-file";
    WriteText(file, "not a folder");
    setenv("XDG_CONFIG_HOME", file.c_str(), 1);
    const std::string problem = "the settings cannot be kept in \"" + file + "/stickwise\": Not a directory";

    testing::internal::CaptureStderr();
    ASSERT_NE(StartWithStick(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "stickwise: " + problem + "; they will be neither read nor saved\n");
    EXPECT_STREQ(app_CurrentFileName(), "");

    errno = EAGAIN; // what the last unrelated call may have left
    testing::internal::CaptureStderr();
    Terminate(SIGTERM);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "stickwise: terminated; the settings were not saved: " + problem + "\n");
    EXPECT_FALSE(MainAlive());
}

TEST_F(SignalTest, QuestionShowingIsEndedWithoutDroppingTheChanges)
{
    WriteText(work_ + "/mine.FFB", HalfForceFile());
    ASSERT_NE(StartWithStick(), nullptr);
    ToggleForceSwitch();

    headless_SetDialogHandler(TerminateWhileShowing, nullptr);
    ASSERT_EQ(Click(3), 0); // Exit asks "Save ... before closing?"
    headless_SetDialogHandler(nullptr, nullptr);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(std::string(boxes[0].text).find("before closing?"), std::string::npos);
    EXPECT_EQ(boxes[0].answer, IDNO); // ended as its close button would...
    EXPECT_TRUE(MainAlive());         // ...but not taken as the user's No

    testing::internal::CaptureStderr();
    headless_PollWatches(0);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(MainAlive());
    EXPECT_EQ(ReadText(work_ + "/mine.FFB"), HalfForceFile());
    EXPECT_NE(ReadText(work_ + "/mine.FFB.save").find("\r\nFORCE 1 0.500000\r\n"), std::string::npos);
}

TEST_F(SignalTest, KeptChangesNeverOverwriteWhatIsThere)
{
    // In a folder others can write, someone planted the settings file and a
    // ".save" link to a file this user may write but they may not.
    const std::string secret = root_ + "/private/secret.txt";
    std::filesystem::create_directories(root_ + "/private");
    WriteText(secret, "not theirs to change\n");
    ASSERT_EQ(chmod((root_ + "/private").c_str(), 0700), 0);
    ASSERT_EQ(chmod(work_.c_str(), 01777), 0);
    WriteText(work_ + "/joystick.FFB", HalfForceFile());
    ASSERT_EQ(chmod((work_ + "/joystick.FFB").c_str(), 0666), 0);
    ASSERT_EQ(symlink(secret.c_str(), (work_ + "/joystick.FFB.save").c_str()), 0);
    WriteText(work_ + "/joystick.FFB.save1", "an earlier copy\n");
    if (geteuid() == 0) { // planted by another user, as in a shared folder
        ASSERT_EQ(lchown((work_ + "/joystick.FFB.save").c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown((work_ + "/joystick.FFB").c_str(), 65534, 65534), 0);
    }
    ASSERT_NE(StartWithStick(), nullptr);
    ASSERT_NE(app_FileOpen(), 0);
    ToggleForceSwitch();

    testing::internal::CaptureStderr();
    Terminate(SIGHUP);
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(MainAlive());
    EXPECT_EQ(ReadText(secret), "not theirs to change\n");
    EXPECT_EQ(ReadText(work_ + "/joystick.FFB.save1"), "an earlier copy\n");
    EXPECT_EQ(ReadText(work_ + "/joystick.FFB"), HalfForceFile());
    const std::string kept = work_ + "/joystick.FFB.save2";
    EXPECT_NE(ReadText(kept).find("\r\nFORCE 1 0.500000\r\n"), std::string::npos);
    struct stat status {};
    ASSERT_EQ(lstat(kept.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_uid, geteuid());
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_NE(said.find("joystick.FFB.save2"), std::string::npos) << said;
}

} // namespace
