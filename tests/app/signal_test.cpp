// A termination signal stops every force and closes the window like its close box.
#include <csignal>
#include <filesystem>

#include "app/app_signals.h"
#include "shell_fixture.h"

TEST_F(ShellTest, TerminationSignalStopsEveryStickThenClosesLikeTheCloseBox)
{
    const int32_t first = AddStick("Stick 1", "Rumbler", 1);
    const int32_t second = AddStick("Stick 2", "Shaker", 1);
    ASSERT_NE(Start(), nullptr);

    // Nothing happens on a tick without a signal.
    fake_ClearCalls();
    headless_AdvanceTimers(100);
    EXPECT_TRUE(MainAlive());
    EXPECT_EQ(fake_CountCalls(FAKE_STOP, first), 0);

    app_NoteSignal(SIGTERM);
    fake_ClearCalls();
    headless_AdvanceTimers(100);

    // Both sticks were told to stop before anything was taken down: the
    // window's destruction releases devices one by one, which would leave the
    // second stick playing while the first is released.
    int32_t firstRelease = -1;
    int32_t firstStop[2] = {-1, -1};
    for (int32_t i = 0; i < fake_CallCount(); i++)
    {
        const FAKE_CALL* call = fake_Call(i);
        if (call->method == FAKE_EFFECTRELEASE && firstRelease < 0)
            firstRelease = i;
        if (call->method == FAKE_STOP && (call->device == first || call->device == second))
        {
            int32_t& slot = firstStop[call->device == first ? 0 : 1];
            if (slot < 0)
                slot = i;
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
    EXPECT_EQ(app_TakeSignal(), 0);
}

TEST_F(ShellTest, TerminationSignalWithAChangedFileAsksFirst)
{
    WriteText(work_ + "/mine.FFB", HalfForceFile());
    ASSERT_NE(StartWithStick(), nullptr);
    ASSERT_NE(app_FileOpen(), 0);
    ToggleForceSwitch();

    headless_PushMessageBoxAnswer(IDNO);
    app_NoteSignal(SIGINT);
    headless_AdvanceTimers(100);

    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(std::string(boxes[0].text).find("before closing?"), std::string::npos);
    EXPECT_FALSE(MainAlive());
    EXPECT_EQ(ReadText(work_ + "/mine.FFB"), HalfForceFile());
}
