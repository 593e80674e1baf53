// The real window (Qt, offscreen) with the simulated stick: every page is
// visited through its tab and pictured into $STICKWISE_ARTIFACTS, and many
// visits leave nothing behind for the style's caches to grow on.
#include "pages/pages.h"
#include "e2e_fixture.h"

#include <filesystem>
#include <set>

#include <QApplication>
#include <QTabBar>
#include <QTest>

#include "app/app_window.h"
#include "app/frame.h"
#include "platform/win/win_qt.h"

namespace {

TEST_F(WholeProgramTest, QtWindowPicturesEveryPage)
{
    if (!win_QtAvailable()) GTEST_SKIP() << "no Qt platform available";
    win_Shutdown();
    ASSERT_EQ(win_UseBackend(win_QtBackend()), 0);
    ASSERT_NE(Start(), nullptr);
    win_MoveWindow(main_, 0, 0, 1024, 720, 1);

    QWidget* tabContainer = win_QtWidget(frame_TabControl());
    ASSERT_NE(tabContainer, nullptr);
    auto* tabBar = tabContainer->findChild<QTabBar*>();
    ASSERT_NE(tabBar, nullptr);

    // Something to show on the Info page.
    sim_SetButton(0, 1);
    sim_SetButton(9, 1);
    sim_SetHat(0, 9000);
    sim_SetAxis(DIJOFS_Z, 16384);
    sim_SetStick(0.25f, -0.5f);

    const char* artifacts = std::getenv("STICKWISE_ARTIFACTS");
    const std::filesystem::path folder =
        artifacts != nullptr && artifacts[0] != '\0' ? std::filesystem::path(artifacts) : std::filesystem::path(root_);
    std::filesystem::create_directories(folder);

    const char* names[PAGES_COUNT] = {"files", "info", "forcefeedback", "forces", "effects", "misc"};
    const intptr_t signature[PAGES_COUNT] = {105, 210, 347, 444, 553, 0};
    for (int32_t page : {1, 2, 3, 4, 5, 0}) {
        QTest::mouseClick(tabBar, Qt::LeftButton, {}, tabBar->tabRect(page).center());
        ASSERT_EQ(app_CurrentPage(), page);
        if (signature[page] != 0) {
            EXPECT_NE(Control(signature[page]), nullptr) << names[page];
        }
        win_SendMessage(main_, WM_TIMER, APP_TIMER_ID, 0); // one tick fills the live texts
        QApplication::processEvents();

        const std::string picture =
            (folder / ("page-" + std::to_string(page + 1) + "-" + names[page] + ".png")).string();
        ASSERT_EQ(win_SaveScreenshot(main_, picture.c_str()), 0) << picture;
        EXPECT_GT(std::filesystem::file_size(picture), 1000u) << picture;
    }

    win_SendMessage(main_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(MainAlive());
    win_Shutdown();
}

// Qt's styles keep what they paint in the application's pixmap cache under
// keys that include the palette's cache key. A page's controls are made
// anew on every visit: when each new control got a palette of its own
// (a fresh cache key), every visit added its pictures to the cache for
// good (about 10 kB a visit). Visiting every page many times must neither
// bring new palette keys after the first round nor leave widgets behind.
TEST_F(WholeProgramTest, QtPageVisitsReuseThePalettesAndFreeTheControls)
{
    if (!win_QtAvailable()) GTEST_SKIP() << "no Qt platform available";
    win_Shutdown();
    ASSERT_EQ(win_UseBackend(win_QtBackend()), 0);
    ASSERT_NE(Start(), nullptr);
    win_MoveWindow(main_, 0, 0, 1024, 720, 1);
    QWidget* window = win_QtWidget(main_);
    ASSERT_NE(window, nullptr);
    auto* tabBar = win_QtWidget(frame_TabControl())->findChild<QTabBar*>();
    ASSERT_NE(tabBar, nullptr);

    std::set<qint64> paletteKeys;
    auto visitEveryPage = [&]() {
        for (int32_t page : {1, 2, 3, 4, 5, 0}) {
            QTest::mouseClick(tabBar, Qt::LeftButton, {}, tabBar->tabRect(page).center());
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
            for (const QWidget* widget : window->findChildren<QWidget*>()) {
                if (widget->isVisible()) paletteKeys.insert(widget->palette().cacheKey());
            }
        }
    };
    visitEveryPage();
    const size_t keysAfterFirstRound = paletteKeys.size();
    const qsizetype widgetsAfterFirstRound = window->findChildren<QObject*>().size();
    for (int round = 0; round < 5; ++round) visitEveryPage();
    EXPECT_EQ(paletteKeys.size(), keysAfterFirstRound);
    EXPECT_EQ(window->findChildren<QObject*>().size(), widgetsAfterFirstRound);

    win_SendMessage(main_, WM_CLOSE, 0, 0);
    win_Shutdown();
}

} // namespace
