// win_qt: the Qt 6 Widgets backend of the window-system layer.
//
// win_QtBackend and win_QtAvailable are declared in win_backend.h, so the
// entry point needs no Qt header. This header is for code that already uses
// Qt (tests driving the real widgets with QTest). What the backend does
// before and while Qt starts (the display probe, the font warm-up, the
// session bus) is in win_qtstart.h.
//
// How the layer's windows become widgets:
//   registered class   -> a plain QWidget (top-level: title, class icon,
//                         light grey background; closing it sends WM_CLOSE,
//                         resizing it WM_SIZE)
//   "STATIC"           -> QLabel, plain text; sunken panel for the static
//                         or client edge; centred for SS_CENTER
//   "BUTTON"           -> QPushButton, or QCheckBox for BS_CHECKBOX and
//                         BS_AUTOCHECKBOX
//   "EDIT"             -> QLineEdit
//   "LISTBOX"          -> QListWidget
//   "msctls_trackbar32"-> QSlider with tick marks, vertical with the
//                         minimum at the top for TBS_VERT
//   "SysTabControl32"  -> a QTabBar over a panel frame
//   status window      -> a bar of sunken QLabel panes
// Children sit at the client coordinates the program gives. Timers are
// QTimers, the loop is the QApplication's, message boxes are QMessageBox,
// the open dialog is Qt's own QFileDialog (patterns match regardless of
// case; a name of a file that does not exist yet is handed back too). Fonts
// are QFont(face) at the pixel height, stretched to the width asked for;
// "courier" (and the other classic faces) name the metric-compatible
// Liberation face first, so the choice does not depend on what else is
// installed.
//
// What the user meets beyond the classic controls' look:
//   - disabled text is #808080 with a white emboss (readable on the grey);
//   - the focused button, check box, tab or slider has a dotted ring;
//     Return and Enter click a focused push button as Space does;
//   - Ctrl+Tab / Ctrl+Shift+Tab and Ctrl+PgDn / Ctrl+PgUp select the next /
//     previous tab (wrapping), as if clicked;
//   - a trackbar shows its position / 100 ("0.36") as a tool tip, and beside
//     the handle while dragged or moved with the keys;
//   - an ES_NUMBER edit takes digits after an optional leading minus only;
//   - a MB_YESNO box ignores Escape and its close button;
//   - a label's, button's or tab's text that does not fit is set in a
//     narrower (down to half width) or smaller form of its font, never cut;
//   - a top-level window is at least 600 x 450 (bounded by the screen).
#pragma once

#include <cstdint>

#include "platform/win/win.h"
#include "platform/win/win_backend.h"

class QWidget;

// The widget showing window (for a tab control its container, which holds
// the QTabBar), or null for a dead window or when the Qt backend is not in
// use.
QWidget* win_QtWidget(HWND window);

// The stretch factor (percent) the backend gave font, 0 when the font is
// dead, has no width of its own or the Qt backend is not in use.
int32_t win_QtFontStretch(HFONT font);

// The family Qt resolved font to (for example "Liberation Mono" for
// "courier"), copied into buffer (cut to size - 1). Returns the length, 0
// when the font is dead, the buffer null or the Qt backend not in use.
int32_t win_QtFontFamily(HFONT font, char* buffer, int32_t size);
