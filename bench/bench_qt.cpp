#include "bench_qt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

namespace {

class PaintWatcher : public QObject {
public:
    uint64_t paints = 0;
    void (*firstPaint)(void*) = nullptr;
    void* firstPaintContext = nullptr;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            paints++;
            if (firstPaint != nullptr) {
                void (*done)(void*) = firstPaint;
                void* context = firstPaintContext;
                firstPaint = nullptr;
                // Runs once this paint and its flush are over.
                QTimer::singleShot(0, qApp, [done, context] { done(context); });
            }
        }
        return false;
    }
};

PaintWatcher* g_watcher = nullptr;

PaintWatcher* Watcher(void)
{
    if (g_watcher == nullptr && qApp != nullptr) {
        g_watcher = new PaintWatcher();
        qApp->installEventFilter(g_watcher);
    }
    return g_watcher;
}

} // namespace

void benchqt_CountPaints(void)
{
    if (PaintWatcher* watcher = Watcher()) watcher->paints = 0;
}

uint64_t benchqt_PaintCount(void) { return g_watcher != nullptr ? g_watcher->paints : 0; }

void benchqt_ProcessEvents(void)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void benchqt_DeletePending(void) { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void benchqt_OnFirstPaint(void (*done)(void* context), void* context)
{
    if (PaintWatcher* watcher = Watcher()) {
        watcher->firstPaint = done;
        watcher->firstPaintContext = context;
    }
}

void benchqt_After(uint32_t ms, void (*done)(void* context), void* context)
{
    QTimer::singleShot(static_cast<int>(ms), qApp, [done, context] { done(context); });
}
