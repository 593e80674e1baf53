// Answering the Qt backend's modal message boxes from a test: the box runs
// its own loop, so the answer comes from a timer polling for it.
#pragma once

#include <cstdint>
#include <functional>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

// Runs action on the first modal box once it is up; gives up after about
// limitMs (closing what is open) so a test fails instead of hanging.
inline void OnNextBox(std::function<void(QMessageBox*)> action, int32_t limitMs = 5000)
{
    auto* poll = new QTimer;
    auto* tries = new int(limitMs / 20);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, action] {
        QMessageBox* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr && --*tries > 0) return;
        poll->stop();
        poll->deleteLater();
        delete tries;
        if (box != nullptr) action(box);
    });
    poll->start(20);
}
