// The real main window on the Qt backend (offscreen): a tab click, the
// About box, and a screenshot for the README.
#include "shell_fixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include "app/frame.h"
#include "platform/win/win_qt.h"

namespace {

// Closes the first modal box that shows up, and remembers its text.
void CloseNextModalBox(QString* seenText)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, seenText] {
        if (QWidget* modal = QApplication::activeModalWidget())
        {
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                *seenText = box->text();
            modal->close();
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(20);
}

TEST_F(ShellTest, QtMainWindowSwitchesTabsShowsAboutAndIsPictured)
{
    if (!win_QtAvailable())
        GTEST_SKIP() << "no Qt platform available";
    win_Shutdown();
    ASSERT_EQ(win_UseBackend(win_QtBackend()), 0);
    AddStick("Stick 1", "Rumbler", 1);
    ASSERT_NE(Start(), nullptr);
    win_MoveWindow(main_, 0, 0, 1000, 720, 1);

    QWidget* tabContainer = win_QtWidget(frame_TabControl());
    ASSERT_NE(tabContainer, nullptr);
    auto* tabBar = tabContainer->findChild<QTabBar*>();
    ASSERT_NE(tabBar, nullptr);
    ASSERT_EQ(tabBar->count(), 6);
    EXPECT_EQ(tabBar->tabText(1), QString(" Info "));
    QTest::mouseClick(tabBar, Qt::LeftButton, {}, tabBar->tabRect(APP_PAGE_INFO).center());
    EXPECT_EQ(app_CurrentPage(), APP_PAGE_INFO);
    EXPECT_NE(Control(200), nullptr);

    QString aboutText;
    CloseNextModalBox(&aboutText);
    auto* about = qobject_cast<QPushButton*>(win_QtWidget(Control(FRAME_ID_ABOUT)));
    ASSERT_NE(about, nullptr);
    QTest::mouseClick(about, Qt::LeftButton);
    EXPECT_TRUE(aboutText.startsWith("Application \tStickwise")) << aboutText.toStdString();
    EXPECT_TRUE(MainAlive());

    QTest::mouseClick(tabBar, Qt::LeftButton, {}, tabBar->tabRect(APP_PAGE_FILES).center());
    EXPECT_EQ(app_CurrentPage(), APP_PAGE_FILES);
    QApplication::processEvents();

    const char* artifacts = std::getenv("STICKWISE_ARTIFACTS");
    const std::filesystem::path folder = artifacts != nullptr && artifacts[0] != '\0'
                                             ? std::filesystem::path(artifacts)
                                             : std::filesystem::path(root_);
    std::filesystem::create_directories(folder);
    const std::string picture = (folder / "main-window.png").string();
    ASSERT_EQ(win_SaveScreenshot(main_, picture.c_str()), 0);
    EXPECT_GT(std::filesystem::file_size(picture), 1000u);

    win_SendMessage(main_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(MainAlive());
    win_Shutdown();
}

} // namespace
