// The Scope's Check motion button on the real window (Qt, offscreen) with the
// simulated stick in real time: the warning box answered OK, the check
// running while the window keeps drawing, its verdicts in a box; and a key
// typed into the window in the middle of a push stopping every force.
#include "e2e_fixture.h"

#include <chrono>
#include <functional>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "app/scope.h"
#include "platform/win/win_qt.h"
#include "support/qt_box.h"

namespace {

// Answers the next box with button, keeping its text.
void AnswerNextBox(QMessageBox::StandardButton button, QString* text, int32_t limitMs = 5000)
{
    OnNextBox(
        [button, text](QMessageBox* box) {
            *text = box->text();
            box->button(button)->click();
        },
        limitMs);
}

// Runs the event loop until done() or limitMs passed.
bool RunUntil(const std::function<bool()>& done, int32_t limitMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done() && std::chrono::steady_clock::now() < until) QTest::qWait(10);
    return done();
}

TEST_F(WholeProgramTest, QtMotionCheckFromTheScopeButton)
{
    if (!win_QtAvailable()) GTEST_SKIP() << "no Qt platform available";
    win_Shutdown();
    ASSERT_EQ(win_UseBackend(win_QtBackend()), 0);
    sim_UseRealClock(); // the window's timers run in real time
    // Four pushes, not eight: a stick without gain control or springs.
    sim_SetVariant(SIM_INVERTED_X | SIM_NO_GAIN | SIM_NO_SPRING);
    ASSERT_NE(Start(), nullptr);
    ASSERT_EQ(scope_Open(), 0);
    auto* button = qobject_cast<QPushButton*>(win_QtWidget(headless_FindChild(scope_Window(), SCOPE_ID_CHECK)));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString("Check motion (F5)"));
    EXPECT_TRUE(button->isVisible());

    QString warning;
    AnswerNextBox(QMessageBox::Ok, &warning);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(warning, QString("let go of the stick; it will move by itself"));
    ASSERT_EQ(scope_Checking(), 1);
    EXPECT_EQ(button->text(), QString("Stop the check"));

    QString verdicts;
    AnswerNextBox(QMessageBox::Ok, &verdicts, 45000);
    EXPECT_TRUE(RunUntil([] { return scope_Checking() == 0; }, 40000));
    EXPECT_TRUE(RunUntil([&verdicts] { return !verdicts.isEmpty(); }, 6000));
    EXPECT_TRUE(verdicts.startsWith("Motion check:\nX axis: moved the wrong way (polarity inverted)"))
        << verdicts.toStdString();
    EXPECT_TRUE(verdicts.contains("\nY axis: moved as told")) << verdicts.toStdString();
    EXPECT_EQ(button->text(), QString("Check motion (F5)"));
    EXPECT_EQ(sim_PlayingCount(), 0);

    // Again; a letter typed into the window during a push stops it.
    AnswerNextBox(QMessageBox::Ok, &warning);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(RunUntil([] { return sim_PlayingCount() > 0; }, 5000));
    QString stopped;
    AnswerNextBox(QMessageBox::Ok, &stopped);
    QTest::keyClick(button, Qt::Key_A);
    EXPECT_EQ(scope_Checking(), 0);
    EXPECT_EQ(sim_PlayingCount(), 0);
    EXPECT_TRUE(RunUntil([&stopped] { return !stopped.isEmpty(); }, 6000));
    EXPECT_TRUE(stopped.contains("stopped; every force was stopped")) << stopped.toStdString();
    EXPECT_NE(scope_Window(), nullptr) << "the key stopped the check, not the window";

    win_SendMessage(main_, WM_CLOSE, 0, 0);
    sim_SetVariant(0);
    win_Shutdown();
}

} // namespace
