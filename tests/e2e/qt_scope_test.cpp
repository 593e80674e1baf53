// The Scope window on the real window (Qt, offscreen) with the simulated
// stick: opened with F2 typed into the main window, redrawn while a Twitch
// plays, pictured into $STICKWISE_ARTIFACTS as scope.png.
#include "e2e_fixture.h"

#include <filesystem>
#include <set>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include "app/scope.h"
#include "joy/ejoy_effect.h"
#include "joy/ejoy_info.h"
#include "joy/ejoy_kinds.h"
#include "platform/win/win_qt.h"

namespace {

int64_t SimClockUs(void) { return sim_NowMs() * 1000; }

// Lets ms of the stick's time pass, redrawing the scope every 20 ms as its
// timer would.
void RunScope(int32_t ms)
{
    for (int32_t done = 0; done < ms; done += static_cast<int32_t>(SCOPE_TIMER_MS)) {
        sim_AdvanceTime(SCOPE_TIMER_MS);
        scope_Refresh();
    }
    QApplication::processEvents();
}

TEST_F(WholeProgramTest, QtScopeDrawsATwitchOnTheSimulatedStick)
{
    if (!win_QtAvailable()) GTEST_SKIP() << "no Qt platform available";
    win_Shutdown();
    ASSERT_EQ(win_UseBackend(win_QtBackend()), 0);
    ejoy_EffectSetClock(SimClockUs);
    sim_AdvanceTime(5000);
    ASSERT_NE(Start(), nullptr);
    QWidget* mainWidget = win_QtWidget(main_);
    ASSERT_NE(mainWidget, nullptr);

    // F2 reaches the main window whichever control has the focus.
    QWidget* exitButton = win_QtWidget(Control(3));
    ASSERT_NE(exitButton, nullptr);
    QTest::keyClick(exitButton, Qt::Key_F2);
    HWND scope = scope_Window();
    ASSERT_NE(scope, nullptr);
    QWidget* scopeWidget = win_QtWidget(scope);
    ASSERT_NE(scopeWidget, nullptr);
    EXPECT_TRUE(scopeWidget->isWindow());
    EXPECT_EQ(scopeWidget->windowTitle(), QString(SCOPE_TITLE));
    win_MoveWindow(scope, 0, 0, 760, 420, 1);
    QApplication::processEvents();

    // A Force pushing right, turned round to push left and back, stopped;
    // then a Twitch, pictured while its buzz still fades.
    RunScope(2000);
    EJOY_EFFECT_FORCE* force = ejoy_EffectAsForce(ejoy_EffectFind(ejoy_InfoCurrent(), EJOY_KIND_FORCE));
    ASSERT_NE(force, nullptr);
    force->scale = nullptr;
    force->x = 0.4f;
    force->y = 0.0f;
    ASSERT_EQ(ejoy_EffectStart(&force->effect), 0);
    RunScope(2000);
    force->x = -0.3f;
    force->y = 0.2f;
    ASSERT_EQ(ejoy_EffectStart(&force->effect), 0);
    RunScope(1500);
    ASSERT_EQ(ejoy_EffectStop(&force->effect), 0);
    RunScope(1500);
    EJOY_EFFECT_TWITCH* twitch = ejoy_EffectAsTwitch(ejoy_EffectFind(ejoy_InfoCurrent(), EJOY_KIND_TWITCH));
    ASSERT_NE(twitch, nullptr);
    twitch->x = 0.8f;
    twitch->y = -0.4f;
    twitch->duration = 1500;
    twitch->buzzOn = 1;
    twitch->scale = nullptr;
    ASSERT_EQ(ejoy_EffectStart(&twitch->effect), 0);
    RunScope(1100); // during the Twitch: its buzz still fades

    const WIN_SCOPE* picture = reinterpret_cast<const WIN_SCOPE*>(win_SendMessage(scope_Control(), SCM_GETDATA, 0, 0));
    ASSERT_NE(picture, nullptr);
    ASSERT_GE(picture->lineCount, 6); // sums, Force, Twitch, stick X and Y
    EXPECT_EQ(picture->lines[0].count, 760 - WIN_SCOPE_MARGIN_LEFT - WIN_SCOPE_MARGIN_RIGHT);

    // The painted plot holds the Twitch's colour near the right edge.
    const QImage image = scopeWidget->grab().toImage();
    int32_t twitchPixels = 0;
    for (int y = WIN_SCOPE_MARGIN_TOP; y < image.height() - WIN_SCOPE_MARGIN_BOTTOM; y++) {
        for (int x = image.width() - 160; x < image.width() - WIN_SCOPE_MARGIN_RIGHT; x++) {
            if (image.pixel(x, y) == QColor(0xD0, 0x30, 0x7F).rgb()) twitchPixels++;
        }
    }
    EXPECT_GT(twitchPixels, 10) << "the Twitch line is painted";

    const char* artifacts = std::getenv("STICKWISE_ARTIFACTS");
    const std::filesystem::path folder =
        artifacts != nullptr && artifacts[0] != '\0' ? std::filesystem::path(artifacts) : std::filesystem::path(root_);
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "scope.png").string();
    ASSERT_EQ(win_SaveScreenshot(scope, path.c_str()), 0);
    EXPECT_GT(std::filesystem::file_size(path), 1000u);

    win_SendMessage(main_, WM_CLOSE, 0, 0);
    EXPECT_EQ(scope_Window(), nullptr);
    ejoy_EffectSetClock(nullptr);
    win_Shutdown();
}

// The Scope key and button bring an open Scope window back to the front,
// behind the main window or minimised, instead of doing nothing visible.
TEST_F(WholeProgramTest, QtScopeKeyBringsTheOpenScopeBackToTheFront)
{
    if (!win_QtAvailable()) GTEST_SKIP() << "no Qt platform available";
    win_Shutdown();
    ASSERT_EQ(win_UseBackend(win_QtBackend()), 0);
    ASSERT_NE(Start(), nullptr);
    QWidget* mainWidget = win_QtWidget(main_);
    QWidget* exitButton = win_QtWidget(Control(3));
    ASSERT_TRUE(mainWidget != nullptr && exitButton != nullptr);

    QTest::keyClick(exitButton, Qt::Key_F2);
    QWidget* scopeWidget = win_QtWidget(scope_Window());
    ASSERT_NE(scopeWidget, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(scopeWidget));

    // The user goes back to the main window; the Scope is behind it.
    mainWidget->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainWidget));
    QTest::keyClick(exitButton, Qt::Key_F2);
    EXPECT_TRUE(QTest::qWaitForWindowActive(scopeWidget)) << "F2 with the Scope behind the main window";

    // Minimised, then asked for again.
    scopeWidget->showMinimized();
    mainWidget->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainWidget));
    ASSERT_TRUE(scopeWidget->isMinimized());
    QTest::keyClick(exitButton, Qt::Key_F2);
    EXPECT_FALSE(scopeWidget->isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(scopeWidget)) << "F2 with the Scope minimised";

    win_SendMessage(main_, WM_CLOSE, 0, 0);
    win_Shutdown();
}

// A window's icon is a pixmap, and Qt caches every size it scales of each
// pixmap under that pixmap's own key: when every new window drew its icon
// anew, opening and closing the Scope grew the cache (about 4 kB a time, up
// to the cache's limit). Every top-level window must show the one icon.
TEST_F(WholeProgramTest, QtScopeOpenedAgainAndAgainSharesTheMainWindowsIcon)
{
    if (!win_QtAvailable()) GTEST_SKIP() << "no Qt platform available";
    win_Shutdown();
    ASSERT_EQ(win_UseBackend(win_QtBackend()), 0);
    ASSERT_NE(Start(), nullptr);
    QWidget* mainWidget = win_QtWidget(main_);
    ASSERT_NE(mainWidget, nullptr);
    const qint64 mainIcon = mainWidget->windowIcon().cacheKey();
    std::set<qint64> scopeIcons;
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(scope_Open(), 0);
        QWidget* scopeWidget = win_QtWidget(scope_Window());
        ASSERT_NE(scopeWidget, nullptr);
        QApplication::processEvents();
        scopeIcons.insert(scopeWidget->windowIcon().cacheKey());
        scope_Close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    EXPECT_EQ(scopeIcons, std::set<qint64>{mainIcon});

    win_SendMessage(main_, WM_CLOSE, 0, 0);
    win_Shutdown();
}

} // namespace
