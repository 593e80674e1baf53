// bench_qt: what the measurements need from Qt itself: running the posted
// events (so the window repaints what a tick changed) and counting paints.
#pragma once

#include <cstdint>

// Counts QEvent::Paint events of every widget from now on (installs an
// application-wide filter once; the QApplication must exist).
void benchqt_CountPaints(void);

// Paint events seen since benchqt_CountPaints.
uint64_t benchqt_PaintCount(void);

// Delivers what is pending: posted events (update requests among them, so
// dirty widgets are painted and flushed) and window-system events.
void benchqt_ProcessEvents(void);

// Deletes the widgets whose deletion is pending (a page's controls after a
// page change), as the event loop does when control returns to it.
void benchqt_DeletePending(void);

// Calls done once, right after the first paint event of any widget has been
// handled (on the next turn of the event loop). Install before the first
// window is shown.
void benchqt_OnFirstPaint(void (*done)(void* context), void* context);

// Calls done after ms milliseconds of the running event loop.
void benchqt_After(uint32_t ms, void (*done)(void* context), void* context);
