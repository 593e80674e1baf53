// The real main window on the Qt backend (offscreen) while sticks come and
// go: the device watch wakes Qt's event loop, and the joystick list and the
// status bar follow within a second, with nothing polling.
#include "shell_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTest>

#include "app/frame.h"
#include "app/statusbar.h"
#include "joy/ejoy_info.h"
#include "platform/win/win_qt.h"

namespace {

TEST_F(ShellTest, QtJoystickListFollowsSticksPluggedInAndPulledOut)
{
    if (!win_QtAvailable()) GTEST_SKIP() << "no Qt platform available";
    win_Shutdown();
    ASSERT_EQ(win_UseBackend(win_QtBackend()), 0);
    ASSERT_NE(Start(), nullptr);
    auto* list = qobject_cast<QListWidget*>(win_QtWidget(Control(105)));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 0);

    FAKE_DEVICE_DESC desc = fake_DefaultDesc();
    desc.instanceName = "Wheel (event9)";
    desc.productName = "Wheel";
    desc.forceFeedback = 1;
    desc.physicalPath = "usb-5/input0";
    QElapsedTimer clock;
    clock.start();
    const int32_t wheel = fake_AddDevice(&desc);
    EXPECT_TRUE(QTest::qWaitFor([list] { return list->count() == 1; }, 1000));
    std::printf("  listed after %lld ms\n", static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(list->item(0)->text(), QString("Wheel (event9) : Wheel"));
    EXPECT_EQ(list->currentRow(), 0) << "the first stick becomes current";

    clock.restart();
    fake_SetPlugged(wheel, 0);
    EXPECT_TRUE(QTest::qWaitFor([list] { return list->count() == 0; }, 1000));
    std::printf("  unlisted after %lld ms\n", static_cast<long long>(clock.elapsed()));
    ASSERT_NE(ejoy_InfoCurrent(), nullptr);
    EXPECT_EQ(ejoy_InfoCurrent()->unplugged, 1);
    ASSERT_NE(frame_StatusBar(), nullptr);
    char pane[256] = "";
    win_SendMessage(frame_StatusBar()->window, SB_GETTEXT, 0, reinterpret_cast<LPARAM>(pane));
    EXPECT_STREQ(pane, "Wheel (unplugged)");

    win_SendMessage(main_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(MainAlive());
    EXPECT_EQ(fake_Watching(), 0);
    win_Shutdown();
}

} // namespace
