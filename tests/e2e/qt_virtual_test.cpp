// The virtual stick's window on the real window system (Qt, offscreen), fed
// fftest's recording and a constant force to the right (linux/input.h:
// 0xC000 right) through the one event path: the rows are the real list's,
// the force is painted in its colour above the centre line, and Escape
// typed into the window closes it. Pictured into $STICKWISE_ARTIFACTS as
// virtual.png when that is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Before Qt's headers: Qt defines "slots" as a word of its own.
#include "virtual/rec.h"
#include "virtual/vwin.h"

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QTest>
#include <QWidget>

#include "platform/win/win_backend.h"
#include "platform/win/win_qt.h"

namespace {

TEST(QtVirtualWindow, ShowsTheRowsAndPaintsTheForceAndEscapeClosesIt)
{
    if (!win_QtAvailable()) GTEST_SKIP() << "no Qt platform available";
    win_Shutdown();
    ASSERT_EQ(win_UseBackend(win_QtBackend()), 0);
    REC_RECORDING recording;
    char error[REC_ERROR_BYTES] = "";
    ASSERT_EQ(rec_ReadFile(STICKWISE_FFTEST_RECORDING, &recording, error), 0) << error;
    HWND window = vwin_OpenFed(&recording.header);
    ASSERT_NE(window, nullptr);
    win_MoveWindow(window, 0, 0, VWIN_WIDTH, VWIN_HEIGHT, 1);
    for (const REC_EVENT& event : recording.events) {
        if (event.us > 285481) break; // up to fftest's second play
        ASSERT_EQ(vwin_Feed(&event), 0);
    }
    REC_EVENT upload;
    upload.kind = REC_UPLOAD;
    upload.us = 300000;
    upload.id = 6;
    upload.effect.type = FF_CONSTANT;
    upload.effect.id = 6;
    upload.effect.direction = 0xC000;
    upload.effect.u.constant.level = 0x5000;
    ASSERT_EQ(vwin_Feed(&upload), 0);
    REC_EVENT play;
    play.kind = REC_PLAY;
    play.us = 400000;
    play.id = 6;
    play.value = 1;
    ASSERT_EQ(vwin_Feed(&play), 0);
    ASSERT_EQ(vwin_StepTo(1200000), 0); // before fftest's sine starts after its delay
    QApplication::processEvents();

    auto* list = qobject_cast<QListWidget*>(win_QtWidget(vwin_Control(VWIN_TABLE_ID)));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 7);
    EXPECT_TRUE(list->item(6)->text().startsWith("slot 6   playing   plays 1    constant: 20480 (63 %)"))
        << list->item(6)->text().toStdString();

    // Force X at 20480 / 32767 = 0.63 of full strength, painted above the
    // plot's centre line (values run from -1 at the bottom to 1 at the top).
    QWidget* scope = win_QtWidget(vwin_Control(VWIN_SCOPE_ID));
    ASSERT_NE(scope, nullptr);
    const QImage image = scope->grab().toImage();
    const int plotTop = WIN_SCOPE_MARGIN_TOP;
    const int middle = plotTop + (image.height() - WIN_SCOPE_MARGIN_BOTTOM - plotTop) / 2;
    int above = 0;
    int below = 0;
    for (int y = plotTop; y < image.height() - WIN_SCOPE_MARGIN_BOTTOM; y++) {
        for (int x = image.width() - 60; x < image.width() - WIN_SCOPE_MARGIN_RIGHT; x++) {
            if (image.pixel(x, y) != QColor(0x1F, 0x4F, 0xD0).rgb()) continue;
            if (y < middle - 4) above++;
            if (y > middle + 4) below++;
        }
    }
    EXPECT_GT(above, 10) << "the push to the right is painted above the centre";
    EXPECT_EQ(below, 0);

    const char* artifacts = std::getenv("STICKWISE_ARTIFACTS");
    if (artifacts != nullptr && artifacts[0] != '\0') {
        std::filesystem::create_directories(artifacts);
        const std::string path = (std::filesystem::path(artifacts) / "virtual.png").string();
        EXPECT_EQ(win_SaveScreenshot(window, path.c_str()), 0);
    }

    QTest::keyClick(win_QtWidget(window), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(vwin_Window(), nullptr);
    win_Shutdown();
}

} // namespace
