// Page visits on the Qt backend leave nothing behind: every widget of a page
// that is taken down goes, and with it what Qt keeps about it (here the
// accessibility interface an assistive technology asks for), over many visits.
#include "shell_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QTabBar>
#include <QTimer>
#include <QWidget>

#include <vector>

#include "app/frame.h"
#include "platform/win/win_qt.h"

namespace {

// Runs the deletions Qt deferred (widgets taken down inside their own signals).
void FlushDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

TEST_F(ShellTest, QtPageVisitsLeaveNoWidgetOrAccessibleInterfaceBehind)
{
    if (!win_QtAvailable()) GTEST_SKIP() << "no Qt platform available";
    win_Shutdown();
    ASSERT_EQ(win_UseBackend(win_QtBackend()), 0);
    AddStick("Stick 1", "Rumbler", 1);
    ASSERT_NE(Start(), nullptr);
    QAccessible::setActive(true); // as with a screen reader running

    auto* tabBar = win_QtWidget(frame_TabControl())->findChild<QTabBar*>();
    ASSERT_NE(tabBar, nullptr);
    QWidget* window = win_QtWidget(main_);
    ASSERT_NE(window, nullptr);

    // One visit of every page, asking for each control's interface as an
    // assistive technology does; returns the ids handed out.
    auto visitAll = [&]() {
        std::vector<QAccessible::Id> ids;
        for (int page = 0; page < PAGES_COUNT; ++page) {
            tabBar->setCurrentIndex((page + 1) % PAGES_COUNT);
            for (QWidget* child : window->findChildren<QWidget*>()) {
                if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(child))
                    ids.push_back(QAccessible::uniqueId(face));
            }
            FlushDeferredDeletes();
        }
        return ids;
    };

    visitAll();
    FlushDeferredDeletes();
    const qsizetype widgetsAfterOneRound = QApplication::allWidgets().size();

    int32_t stale = 0;
    for (int round = 0; round < 100; ++round) {
        const std::vector<QAccessible::Id> ids = visitAll();
        FlushDeferredDeletes();
        // Back on the first page: only its controls and the frame remain, so
        // an interface of any other page's control must be gone with it.
        for (QAccessible::Id id : ids) {
            QAccessibleInterface* face = QAccessible::accessibleInterface(id);
            if (face != nullptr && face->object() == nullptr) ++stale; // an interface whose widget is gone
        }
    }
    EXPECT_EQ(stale, 0) << "accessibility interfaces outlived their widgets";
    EXPECT_EQ(QApplication::allWidgets().size(), widgetsAfterOneRound);

    QAccessible::setActive(false);
    win_SendMessage(main_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(MainAlive());
    win_Shutdown();
    // The closed window asked the application to quit outside its loop,
    // which would end the next modal loop of this process at once; one
    // pass of the application's loop takes that request.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

} // namespace
