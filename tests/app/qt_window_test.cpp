// The real main window on the Qt backend (offscreen): a tab click, the
// About box, and a screenshot for the README.
#include "shell_fixture.h"

#include <cerrno>
#include <cstring>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include "app/app_window.h"
#include "pages/page_files.h"
#include "app/frame.h"
#include "platform/win/win_qt.h"
#include "support/qt_box.h"

namespace {

// Closes the first modal box that shows up, and remembers its text.
void CloseNextModalBox(QString* seenText)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, seenText] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) *seenText = box->text();
            modal->close();
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(20);
}

TEST_F(ShellTest, QtMainWindowSwitchesTabsShowsAboutAndIsPictured)
{
    if (!win_QtAvailable()) GTEST_SKIP() << "no Qt platform available";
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
    QTest::mouseClick(tabBar, Qt::LeftButton, {}, tabBar->tabRect(PAGES_INFO).center());
    EXPECT_EQ(app_CurrentPage(), PAGES_INFO);
    EXPECT_NE(Control(200), nullptr);

    QString aboutText;
    CloseNextModalBox(&aboutText);
    auto* about = qobject_cast<QPushButton*>(win_QtWidget(Control(FRAME_ID_ABOUT)));
    ASSERT_NE(about, nullptr);
    QTest::mouseClick(about, Qt::LeftButton);
    EXPECT_TRUE(aboutText.startsWith("Application \tStickwise")) << aboutText.toStdString();
    EXPECT_TRUE(MainAlive());

    QTest::mouseClick(tabBar, Qt::LeftButton, {}, tabBar->tabRect(PAGES_FILES).center());
    EXPECT_EQ(app_CurrentPage(), PAGES_FILES);
    QApplication::processEvents();

    const char* artifacts = std::getenv("STICKWISE_ARTIFACTS");
    const std::filesystem::path folder =
        artifacts != nullptr && artifacts[0] != '\0' ? std::filesystem::path(artifacts) : std::filesystem::path(root_);
    std::filesystem::create_directories(folder);
    const std::string picture = (folder / "main-window.png").string();
    ASSERT_EQ(win_SaveScreenshot(main_, picture.c_str()), 0);
    EXPECT_GT(std::filesystem::file_size(picture), 1000u);

    win_SendMessage(main_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(MainAlive());
    win_Shutdown();
}

// The whole program on the Qt backend with one force-feedback stick.
class QtShellTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        if (!win_QtAvailable()) GTEST_SKIP() << "no Qt platform available";
        win_Shutdown();
        ASSERT_EQ(win_UseBackend(win_QtBackend()), 0);
        AddStick("Stick 1", "Rumbler", 1);
    }
    void TearDown() override
    {
        if (MainAlive()) win_DestroyWindow(main_);
        win_Shutdown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ShellTest::TearDown();
    }

    QTabBar* Bar() const { return win_QtWidget(frame_TabControl())->findChild<QTabBar*>(); }

    void ShowPage(int32_t page)
    {
        QTest::mouseClick(Bar(), Qt::LeftButton, {}, Bar()->tabRect(page).center());
        ASSERT_EQ(app_CurrentPage(), page);
    }

    QWidget* Widget(intptr_t id) const { return win_QtWidget(win_GetDlgItem(main_, id)); }
};

// Whether a control's text, in the font it is drawn with, fits inside it.
bool TextFits(QWidget* widget, QString* text)
{
    const QFontMetrics metrics(widget->font());
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        *text = label->text();
        const QSize needed = metrics.size(Qt::TextExpandTabs, *text);
        const QRect inside = label->contentsRect();
        return needed.width() <= inside.width() - 2 * label->indent() && needed.height() <= inside.height();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        *text = button->text();
        return metrics.horizontalAdvance(*text) <= button->width() - 10;
    }
    return true;
}

TEST_F(QtShellTest, EveryPageShowsAllTabsAndWholeTextsAt800x600AndTheDefaultWindow)
{
    ASSERT_NE(Start(), nullptr);
    QWidget* window = win_QtWidget(main_);
    // The 800 x 600 reference and the default window on a 1024 x 768 desktop.
    for (const QSize size : {QSize(800, 600), QSize(768, 576)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        QApplication::processEvents();
        RECT client = {};
        win_GetClientRect(main_, &client);
        ASSERT_EQ(client.right, size.width());
        for (int32_t page = 0; page < PAGES_COUNT; page++) {
            SCOPED_TRACE(page);
            ShowPage(page);
            QApplication::processEvents();
            for (int tab = 0; tab < Bar()->count(); tab++) {
                EXPECT_LE(Bar()->tabRect(tab).right(), Bar()->width() - 1) << tab;
                EXPECT_GE(Bar()->tabRect(tab).width(),
                          QFontMetrics(Bar()->font()).horizontalAdvance(Bar()->tabText(tab)));
            }
            for (QWidget* child : window->findChildren<QWidget*>()) {
                if (!child->isVisible() || child->window() != window) continue;
                QString text;
                EXPECT_TRUE(TextFits(child, &text)) << text.toStdString();
            }
        }
    }
}

TEST_F(QtShellTest, EscapeOrCloseOnTheSaveQuestionKeepsTheWindowAndTheFile)
{
    const std::string path = work_ + "/only.FFB";
    WriteText(path, HalfForceFile());
    ASSERT_NE(Start(), nullptr);
    ASSERT_EQ(app_FileOpen(), 1);
    ShowPage(PAGES_FORCE_FEEDBACK);
    auto* force = qobject_cast<QAbstractButton*>(Widget(302));
    ASSERT_NE(force, nullptr);
    force->click();
    ASSERT_EQ(app_SettingsChanged(), 1);

    static bool upAfterEscape = false;
    static bool upAfterClose = false;
    static bool windowKept = false;
    static std::string fileDuring;
    static std::string question;
    upAfterEscape = upAfterClose = windowKept = false;
    OnNextBox([this, path](QMessageBox* box) {
        question = box->text().toStdString();
        QTest::keyClick(box, Qt::Key_Escape);
        upAfterEscape = box->isVisible();
        box->close();
        upAfterClose = box->isVisible();
        windowKept = MainAlive();
        fileDuring = ReadText(path);
        box->button(QMessageBox::No)->click();
    });
    win_QtWidget(main_)->close(); // the title bar's close button
    EXPECT_EQ(question, "Save \"only.FFB\" before closing?");
    EXPECT_TRUE(upAfterEscape);
    EXPECT_TRUE(upAfterClose);
    EXPECT_TRUE(windowKept);
    EXPECT_EQ(fileDuring, HalfForceFile());
    // Only the explicit No let the window go, the file untouched.
    EXPECT_FALSE(MainAlive());
    EXPECT_EQ(ReadText(path), HalfForceFile());
}

TEST_F(QtShellTest, SaveErrorNamesTheFullPathAndTheSystemsReason)
{
    const std::string path = work_ + "/only.FFB";
    WriteText(path, HalfForceFile());
    ASSERT_NE(Start(), nullptr);
    ASSERT_EQ(app_FileOpen(), 1);
    // A folder now stands where the file was: renaming onto it fails with
    // EISDIR.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);

    static QString text;
    static QMessageBox::Icon icon = QMessageBox::NoIcon;
    text.clear();
    OnNextBox([](QMessageBox* box) {
        text = box->text();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    auto* save = qobject_cast<QAbstractButton*>(Widget(PAGE_FILES_ID_SAVE));
    ASSERT_NE(save, nullptr);
    save->click();
    EXPECT_EQ(text.toStdString(),
              "An error occurred trying to save \"" + path + "\".\n\n" + std::strerror(EISDIR) + ".");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_TRUE(MainAlive());
}

} // namespace
