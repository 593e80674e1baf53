// win_qt: the Qt 6 Widgets backend.
#include "platform/win/win_qt.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCompleter>
#include <QDialog>
#include <QFileDialog>
#include <QFont>
#include <QFontInfo>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QFrame>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QPolygonF>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstddef>
#include <string>

#include "platform/win/win_core.h"
#include "platform/win/win_qtstart.h"

namespace {

// Win32's light grey class background.
const QColor kBackground(192, 192, 192);
// Disabled text: dark grey with a white emboss below and right of it, as
// the classic controls draw it, so a greyed page stays readable on the
// light grey face.
const QColor kDisabledText(128, 128, 128);
const QColor kEmboss(255, 255, 255);
// The ground of an entry the program refused (win_MarkRefused).
const QColor kRefusedGround(255, 190, 190);

// The platform's style with the classic look where it matters for reading:
// embossed disabled text and a plain dotted focus rectangle around the
// focused control.
//
// Its colours (the grey class background, the disabled text) come in as
// the style's own palette, the base the application palette is built on,
// not as a palette set on the application or on a window: a palette set
// there makes Qt give every widget made later a copy of its own, with a
// cache key of its own, and the style keeps what it paints in Qt's pixmap
// cache under that key. A page's controls are made anew on every visit, so
// every visit added its pictures to the cache for good. Made from the
// style's palette, every widget shares one palette and one key.
class ClassicStyle : public QProxyStyle {
public:
    explicit ClassicStyle(QStyle* base) : QProxyStyle(base) {}

    using QProxyStyle::polish;

    void polish(QPalette& palette) override
    {
        QProxyStyle::polish(palette);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            palette.setColor(QPalette::Disabled, role, kDisabledText);
        }
        palette.setColor(QPalette::Disabled, QPalette::Light, kEmboss);
        dialogPalette_ = palette;
        palette.setColor(QPalette::Window, kBackground);
    }

    void polish(QWidget* widget) override
    {
        QProxyStyle::polish(widget);
        // Boxes and dialogs keep the platform's face; they are few and
        // short-lived, so their own palettes cost the cache little.
        if (qobject_cast<QDialog*>(widget) != nullptr) widget->setPalette(dialogPalette_);
    }

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole textRole) const override
    {
        if (!enabled && !text.isEmpty()) {
            // The emboss: the text once more in white, one pixel down and right.
            painter->save();
            painter->setPen(palette.color(QPalette::Disabled, QPalette::Light));
            painter->drawText(rect.translated(1, 1), flags, text);
            painter->restore();
        }
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element == CE_PushButton || element == CE_CheckBox || element == CE_TabBarTab) {
            DrawFocusRing(option, painter, element == CE_PushButton ? 4 : 1);
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control == CC_Slider) DrawFocusRing(option, painter, 1);
    }

private:
    static void DrawFocusRing(const QStyleOption* option, QPainter* painter, int inset)
    {
        if (!(option->state & State_HasFocus) || !(option->state & State_Enabled)) return;
        painter->save();
        QPen pen(Qt::black, 1, Qt::DotLine);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(inset, inset, -inset - 1, -inset - 1));
        painter->restore();
    }

    QPalette dialogPalette_;
};

// The style's palette is the application's (ClassicStyle::polish).
void ApplyClassicLook(QApplication* application)
{
    if (dynamic_cast<ClassicStyle*>(QApplication::style()) == nullptr) {
        QStyle* base = QStyleFactory::create(QApplication::style()->name());
        application->setStyle(new ClassicStyle(base));
    }
}

QString Text(const char* text) { return QString::fromUtf8(text != nullptr ? text : ""); }

QWidget* WidgetOf(HWND window)
{
    WIN_WINDOW* w = winc_Window(window);
    return w != nullptr ? static_cast<QWidget*>(w->native) : nullptr;
}

// A font's Qt form and the stretch that gives its width.
struct QtFont {
    QFont font;
    int stretch;
};

const QFont* FontOf(const WIN_WINDOW* w)
{
    const WIN_FONT* f = winc_Font(w->font);
    return (f != nullptr && f->native != nullptr) ? &static_cast<const QtFont*>(f->native)->font : nullptr;
}

// A window of a registered class: reports resizes, moves and the close box.
class WindowWidget : public QWidget {
public:
    WindowWidget(HWND window, QWidget* parent) : QWidget(parent), hwnd(window) {}
    HWND hwnd;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (hwnd != nullptr) winc_UserResized(hwnd, width(), height());
    }
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        if (hwnd != nullptr && isWindow()) winc_UserMoved(hwnd, x(), y());
    }
    void closeEvent(QCloseEvent* event) override
    {
        // The procedure decides; its default destroys the window.
        event->ignore();
        if (hwnd != nullptr) winc_UserClose(hwnd);
    }
};

// Texts are never cut: a text that needs more room than its control has is
// set in a narrower (and, when the control is too low, smaller) form of the
// control's font, down to half its width. The layout's proportions stay as
// the program gives them, on any window size and with any fixed-pitch face.
constexpr int kNarrowestStretch = 50;
constexpr int kSmallestPixelSize = 8;

QSize TextSize(const QFont& font, const QString& text) { return QFontMetrics(font).size(Qt::TextExpandTabs, text); }

QFont FittedFont(const QFont& base, const QString& text, int roomWidth, int roomHeight)
{
    QFont font = base;
    if (text.isEmpty() || roomWidth <= 0 || roomHeight <= 0) return font;
    QSize needed = TextSize(font, text);
    if (needed.height() > roomHeight && font.pixelSize() > kSmallestPixelSize) {
        const int size = font.pixelSize() * roomHeight / needed.height();
        font.setPixelSize(size < kSmallestPixelSize ? kSmallestPixelSize : size);
        needed = TextSize(font, text);
    }
    if (needed.width() <= roomWidth) return font;
    const int own = font.stretch() > 0 ? font.stretch() : 100;
    int stretch = own * roomWidth / needed.width();
    if (stretch < kNarrowestStretch) stretch = kNarrowestStretch;
    font.setStretch(stretch);
    while (stretch > kNarrowestStretch && TextSize(font, text).width() > roomWidth) font.setStretch(--stretch);
    return font;
}

// The smallest client area of a main window: three quarters of the
// 800 x 600 reference layout, where every page still reads (texts narrow to
// fit). On a screen smaller than that (a high scale factor makes the
// logical screen small) the screen's free area is the limit.
constexpr int kMinimumClientWidth = 600;
constexpr int kMinimumClientHeight = 450;
// Room left around the client area for the window manager's frame.
constexpr int kFrameAllowance = 40;
// The open dialog's size (less on a smaller screen).
constexpr int kOpenDialogWidth = 860;
constexpr int kOpenDialogHeight = 520;

QSize MinimumClientSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    QSize minimum(kMinimumClientWidth, kMinimumClientHeight);
    if (screen != nullptr) {
        const QRect free = screen->availableGeometry();
        minimum = minimum.boundedTo(QSize(free.width() - 8, free.height() - kFrameAllowance));
    }
    return minimum.expandedTo(QSize(1, 1));
}

// A push button that Return and Enter click as well as Space, as the
// classic buttons do once they have the focus.
class PushButton : public QPushButton {
public:
    explicit PushButton(QWidget* parent) : QPushButton(parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !event->isAutoRepeat() &&
            (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            animateClick();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

// Where Qt puts a tool tip relative to the point it is given (below and
// right of a pointer), and the size of the tip for a text.
const QPoint kTipOffset(2, 16);

QSize TipSize(const QString& text)
{
    const QFontMetrics metrics(QToolTip::font());
    return metrics.size(0, text) + QSize(8, 6);
}

// A trackbar position in the units the pages use: positions are values
// times 100, so 36 reads "0.36" and -150 reads "-1.50".
QString TrackbarText(int position) { return QString::number(position / 100.0, 'f', 2); }

// A trackbar that shows its value: the position read in the units the
// pages use (positions are values times 100, so 36 reads "0.36"), as a
// tool tip while the pointer rests on it and beside the handle while it is
// dragged or moved with the keys.
class TrackbarWidget : public QSlider {
public:
    explicit TrackbarWidget(QWidget* parent) : QSlider(parent)
    {
        connect(this, &QSlider::valueChanged, this, [this](int value) {
            setToolTip(TrackbarText(value));
            if (isSliderDown() || hasFocus()) ShowValueAtHandle();
        });
        setToolTip(TrackbarText(value()));
    }

    // The value shows inside the slider's own rectangle, on the side away
    // from the handle, so it never covers a neighbouring control's text.
    void ShowValueAtHandle()
    {
        if (!isVisible()) return;
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        const QSize tip = TipSize(toolTip());
        QPoint at;
        if (orientation() == Qt::Horizontal)
            at = QPoint(handle.center().x() < width() / 2 ? width() - tip.width() : 0, 0);
        else
            at = QPoint(0, handle.center().y() < height() / 2 ? height() - tip.height() : 0);
        QToolTip::showText(mapToGlobal(at) - kTipOffset, toolTip(), this);
    }

protected:
    void sliderChange(SliderChange change) override
    {
        QSlider::sliderChange(change);
        if (change == SliderValueChange) setToolTip(TrackbarText(value()));
    }
};

// A list box whose items are never cut unseen: a name wider than the list
// is first set narrower (as every text, see FittedFont), then, if it still
// does not fit, shortened with "…", its whole text in the item's tool tip.
// There is no sideways scrolling. With the focus, a dotted ring inside its
// edge shows it, as the buttons' ring does.
class ListWidget : public QListWidget {
public:
    explicit ListWidget(QWidget* parent) : QListWidget(parent)
    {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTextElideMode(Qt::ElideNone); // eliding is done here, with the tool tip
        base_ = font();
    }

    void SetBaseFont(const QFont& font)
    {
        base_ = font;
        Fit();
    }

    // Sets the texts, kept whole for the tool tips and the fitting.
    void SetItems(const std::vector<std::string>& items)
    {
        clear();
        for (const std::string& item : items) {
            QListWidgetItem* entry = new QListWidgetItem(Text(item.c_str()));
            entry->setData(Qt::UserRole, entry->text());
            addItem(entry);
        }
        Fit();
    }

    void Fit()
    {
        const int room = viewport()->width() - 2 * kTextMargin;
        if (room <= 0) return;
        QString widest;
        int widestWidth = 0;
        for (int row = 0; row < count(); ++row) {
            const QString full = item(row)->data(Qt::UserRole).toString();
            const int width = TextSize(base_, full).width();
            if (width > widestWidth) {
                widestWidth = width;
                widest = full;
            }
        }
        const QFont fitted = FittedFont(base_, widest, room, TextSize(base_, widest).height());
        if (font() != fitted) setFont(fitted);
        const QFontMetrics metrics(fitted);
        for (int row = 0; row < count(); ++row) {
            QListWidgetItem* entry = item(row);
            const QString full = entry->data(Qt::UserRole).toString();
            const QString shown =
                metrics.horizontalAdvance(full) > room ? metrics.elidedText(full, Qt::ElideRight, room) : full;
            if (entry->text() != shown) entry->setText(shown);
            entry->setToolTip(shown != full ? full : QString());
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QListWidget::resizeEvent(event);
        Fit();
    }
    void paintEvent(QPaintEvent* event) override
    {
        QListWidget::paintEvent(event);
        if (!hasFocus() || !isEnabled()) return;
        QPainter painter(viewport());
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        for (int inset : {1, 2}) painter.drawRect(viewport()->rect().adjusted(inset, inset, -inset - 1, -inset - 1));
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QListWidget::focusInEvent(event);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QListWidget::focusOutEvent(event);
        viewport()->update();
    }

private:
    // Room the item view keeps on either side of an item's text.
    static constexpr int kTextMargin = 6;
    QFont base_;
};

// A Yes/No question that only a button answers, as on the classic
// platform: Escape is ignored and closing the box (its title-bar button or
// the window manager) does nothing, so no answer is ever taken for No.
class QuestionBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool mustAnswer = false;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (mustAnswer && event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        if (mustAnswer && clickedButton() == nullptr) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }
};

// The code of a key beyond the function keys for a window that takes every
// key (win.h), 0 for a modifier pressed alone.
uint32_t OtherKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_unknown:
        return 0;
    default:
        break;
    }
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Space)
        return static_cast<uint32_t>(key); // Qt's codes are the upper-case characters
    return WIN_KEY_OTHER;
}

// Function keys, Escape and Ctrl+W go to the procedure of the top-level
// window they were typed in, whichever control has the focus (a list box
// would take F2 for itself).
class FunctionKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        const QKeyEvent* key = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        uint32_t code = 0;
        if (key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F12 && modifiers == Qt::NoModifier)
            code = VK_F1 + static_cast<uint32_t>(key->key() - Qt::Key_F1);
        else if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier)
            code = VK_ESCAPE;
        else if (key->key() == Qt::Key_W && modifiers == Qt::ControlModifier)
            code = WIN_KEY_CTRL | 'W';
        const QWidget* widget = qobject_cast<const QWidget*>(watched);
        const WindowWidget* top = widget != nullptr ? dynamic_cast<const WindowWidget*>(widget->window()) : nullptr;
        if (top == nullptr || top->hwnd == nullptr) return false;
        if (code == 0 && win_TakeAllKeysOf(top->hwnd) != 0) code = OtherKey(key->key());
        if (code == 0) return false;
        winc_UserKey(top->hwnd, code);
        return true;
    }
};

QColor ColorOf(uint32_t rgb)
{
    return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>(rgb & 0xFF));
}

// The scope control: paints the picture in its record (WIN_SCOPE), the plot
// inside the layer's margins. Grid, axis texts and legend change only with
// the size, the span or the set of lines: they are drawn once into a
// picture of their own and copied under every redraw of the lines.
class ScopeWidget : public QWidget {
public:
    ScopeWidget(HWND window, QWidget* parent) : QWidget(parent), hwnd(window) { setAttribute(Qt::WA_OpaquePaintEvent); }
    HWND hwnd;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const WIN_WINDOW* w = winc_Window(hwnd);
        if (w == nullptr || !w->scope) {
            painter.fillRect(rect(), QColor(255, 255, 255));
            return;
        }
        const WIN_SCOPE& scope = *w->scope;
        BackgroundKey key = {};
        key.width = width();
        key.height = height();
        key.timeFrom = scope.timeFrom;
        key.timeTo = scope.timeTo;
        key.valueMin = scope.valueMin;
        key.valueMax = scope.valueMax;
        key.lineCount = scope.lineCount;
        for (int32_t n = 0; n < scope.lineCount; ++n) {
            key.colors[n] = scope.lines[n].color;
            key.widths[n] = scope.lines[n].width;
            std::memcpy(key.names[n], scope.lines[n].name, sizeof key.names[n]);
        }
        const bool newBackground = background_.isNull() || std::memcmp(&key, &backgroundKey_, sizeof key) != 0;
        if (newBackground) legendRows_ = LegendRows(scope, [](int32_t, double, double) {});
        if (!Geometry(scope)) {
            painter.fillRect(rect(), QColor(255, 255, 255));
            background_ = QPixmap();
            return;
        }
        if (newBackground) {
            backgroundKey_ = key;
            background_ = QPixmap(size() * devicePixelRatioF());
            background_.setDevicePixelRatio(devicePixelRatioF());
            QPainter backgroundPainter(&background_);
            PaintBackground(backgroundPainter, scope);
        }
        painter.drawPixmap(0, 0, background_);
        PaintLines(painter, scope);
    }

private:
    // What the background was drawn for (zero-filled, compared as bytes).
    struct BackgroundKey {
        int32_t width, height;
        float timeFrom, timeTo, valueMin, valueMax;
        int32_t lineCount;
        uint32_t colors[WIN_SCOPE_MAX_LINES];
        int32_t widths[WIN_SCOPE_MAX_LINES];
        char names[WIN_SCOPE_MAX_LINES][WIN_SCOPE_TEXT_MAX + 1];
    };

    // The plot's rectangle and scales; false when there is nothing to draw.
    bool Geometry(const WIN_SCOPE& scope)
    {
        // Each legend row past the first takes its height off the plot's top.
        const double top = WIN_SCOPE_MARGIN_TOP + (legendRows_ - 1) * (WIN_SCOPE_MARGIN_TOP - 6);
        plot_ = QRectF(WIN_SCOPE_MARGIN_LEFT, top, width() - WIN_SCOPE_MARGIN_LEFT - WIN_SCOPE_MARGIN_RIGHT,
                       height() - top - WIN_SCOPE_MARGIN_BOTTOM);
        span_ = scope.timeTo - scope.timeFrom;
        range_ = scope.valueMax - scope.valueMin;
        return plot_.width() >= 2 && plot_.height() >= 2 && span_ > 0 && range_ > 0;
    }
    double XOf(const WIN_SCOPE& scope, double time) const
    {
        return plot_.left() + (time - scope.timeFrom) / span_ * plot_.width();
    }
    double YOf(const WIN_SCOPE& scope, double value) const
    {
        return plot_.top() + (scope.valueMax - value) / range_ * plot_.height();
    }

    // Grid and axes (every half unit of value, every second of time) and
    // the legend along the top.
    void PaintBackground(QPainter& painter, const WIN_SCOPE& scope)
    {
        painter.fillRect(rect(), QColor(255, 255, 255));
        painter.setFont(font());
        const QFontMetrics metrics(font());
        char text[32];
        for (double v = std::ceil(scope.valueMin * 2.0) / 2.0; v <= scope.valueMax + 1e-6; v += 0.5) {
            const double y = YOf(scope, v);
            painter.setPen(QPen(std::fabs(v) < 1e-6 ? QColor(120, 120, 120) : QColor(225, 225, 225), 1));
            painter.drawLine(QPointF(plot_.left(), y), QPointF(plot_.right(), y));
            std::snprintf(text, sizeof text, "%g", v);
            painter.setPen(Qt::black);
            // The lowest text stays above the time axis' texts.
            const double top = y - 8 > plot_.bottom() - 16 ? plot_.bottom() - 16 : y - 8;
            painter.drawText(QRectF(0, top, WIN_SCOPE_MARGIN_LEFT - 4, 16), Qt::AlignRight | Qt::AlignVCenter, text);
        }
        const double step = span_ > 30 ? 5.0 : 1.0;
        for (double t = std::ceil(scope.timeFrom / step) * step; t <= scope.timeTo + 1e-6; t += step) {
            const double x = XOf(scope, t);
            painter.setPen(QPen(QColor(225, 225, 225), 1));
            painter.drawLine(QPointF(x, plot_.top()), QPointF(x, plot_.bottom()));
            std::snprintf(text, sizeof text, t >= scope.timeTo - 1e-6 ? "%g s" : "%g", std::fabs(t) < 1e-6 ? 0.0 : t);
            painter.setPen(Qt::black);
            // The last text ends just inside the right edge instead of
            // running off it or touching the window's frame.
            const bool last = t + step > scope.timeTo + 1e-6;
            const QRectF cell =
                last ? QRectF(x - 60, plot_.bottom() + 2, 60 + WIN_SCOPE_MARGIN_RIGHT - 3, WIN_SCOPE_MARGIN_BOTTOM - 2)
                     : QRectF(x - 30, plot_.bottom() + 2, 60, WIN_SCOPE_MARGIN_BOTTOM - 2);
            painter.drawText(cell, (last ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignTop, text);
        }
        painter.setPen(QPen(QColor(80, 80, 80), 1));
        painter.drawRect(plot_);

        LayLegend(scope, [&](int32_t n, double x, double y) {
            const WIN_SCOPE_LINE& line = scope.lines[n];
            painter.setPen(QPen(ColorOf(line.color), line.width < 2 ? 2 : line.width));
            painter.drawLine(QPointF(x, y), QPointF(x + kSwatch, y));
            painter.setPen(Qt::black);
            painter.drawText(QPointF(x + kSwatch + 4, y + metrics.ascent() / 2.0 - 1), QString::fromUtf8(line.name));
        });
    }

    // The legend runs in rows along the top: an entry that would pass the
    // right edge starts the next row. place(n, x, y) gets each entry's swatch
    // start and middle line; returns the number of rows.
    template <typename Place> int LegendRows(const WIN_SCOPE& scope, Place place) const
    {
        const QFontMetrics metrics(font());
        const double rowHeight = WIN_SCOPE_MARGIN_TOP - 6;
        const double left = WIN_SCOPE_MARGIN_LEFT;
        const double right = width() - WIN_SCOPE_MARGIN_RIGHT;
        double x = left;
        int rows = 1;
        for (int32_t n = 0; n < scope.lineCount; ++n) {
            const double entry = kSwatch + 4 + metrics.horizontalAdvance(QString::fromUtf8(scope.lines[n].name));
            if (x > left && x + entry > right) {
                x = left;
                rows++;
            }
            place(n, x, WIN_SCOPE_MARGIN_TOP / 2.0 + (rows - 1) * rowHeight);
            x += entry + 12;
        }
        return rows;
    }
    template <typename Place> void LayLegend(const WIN_SCOPE& scope, Place place) const { LegendRows(scope, place); }
    static constexpr double kSwatch = 14;

    // The lines, broken where a sample is not a number, and the marks:
    // starts and stops on the time axis, alerts across the plot.
    void PaintLines(QPainter& painter, const WIN_SCOPE& scope)
    {
        // Only one-pixel pens take the raster engine's fast path (a wide pen
        // is stroked as a shape, some 30 times slower for a wavy line): a
        // wider line is drawn as that many one-pixel lines, one pixel apart.
        // (Clipped to the plot they draw twice as fast as unclipped, measured.)
        // Thin lines first, so the wide ones stay on top.
        painter.setClipRect(plot_.adjusted(-1, -1, 1, 1));
        for (int32_t k = 0; k < 2 * scope.lineCount; ++k) {
            const WIN_SCOPE_LINE& line = scope.lines[k % scope.lineCount];
            if ((k < scope.lineCount) != (line.width <= 1)) continue;
            painter.setPen(QPen(ColorOf(line.color), 0));
            for (int32_t offset = 0; offset < line.width; ++offset) {
                const double shift = offset - (line.width - 1) / 2.0;
                points_.clear();
                for (int32_t i = 0; i < line.count; ++i) {
                    const float value = line.samples[i];
                    if (std::isnan(value)) {
                        if (points_.size() > 1) painter.drawPolyline(points_);
                        points_.clear();
                        continue;
                    }
                    const double time = line.count > 1 ? scope.timeFrom + span_ * i / (line.count - 1) : scope.timeTo;
                    points_.append(QPointF(XOf(scope, time), YOf(scope, value) + shift));
                }
                if (points_.size() > 1) painter.drawPolyline(points_);
            }
        }
        const QFontMetrics metrics(font());
        painter.setFont(font());
        for (int32_t n = 0; n < scope.markCount; ++n) {
            const WIN_SCOPE_MARK& mark = scope.marks[n];
            const double x = XOf(scope, mark.time);
            const QColor color = ColorOf(mark.color);
            painter.setPen(QPen(color, 0));
            painter.setBrush(color);
            if (mark.shape == WIN_SCOPE_MARK_START) {
                const QPointF triangle[3] = {QPointF(x, plot_.bottom() - 8), QPointF(x - 4, plot_.bottom()),
                                             QPointF(x + 4, plot_.bottom())};
                painter.drawPolygon(triangle, 3);
            } else if (mark.shape == WIN_SCOPE_MARK_STOP) {
                painter.drawRect(QRectF(x - 3, plot_.bottom() - 7, 6, 6));
            } else {
                painter.drawLine(QPointF(x, plot_.top()), QPointF(x, plot_.bottom()));
                painter.drawLine(QPointF(x + 1, plot_.top()), QPointF(x + 1, plot_.bottom()));
                painter.drawText(QPointF(x + 4, plot_.top() + metrics.ascent() + 2), QString::fromUtf8(mark.text));
            }
        }
        painter.setBrush(Qt::NoBrush);
        painter.setClipping(false);
    }

    QRectF plot_;
    double span_ = 1.0;
    double range_ = 1.0;
    QPolygonF points_; // kept between paints
    QPixmap background_;
    BackgroundKey backgroundKey_ = {};
    int legendRows_ = 1; // for the background drawn
};

// The tab control: tabs along the top of a panel, like the classic control.
class TabWidget : public QWidget {
public:
    explicit TabWidget(QWidget* parent) : QWidget(parent), bar(new QTabBar(this)), panel(new QFrame(this))
    {
        bar->setExpanding(false);
        bar->setDrawBase(false);
        bar->setUsesScrollButtons(false);
        panel->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
        panel->lower();
        // Ctrl+Tab / Ctrl+Shift+Tab and Ctrl+PgDn / Ctrl+PgUp step through
        // the pages from anywhere in the window, wrapping at the ends.
        const QKeySequence next[] = {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)};
        const QKeySequence previous[] = {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                                         QKeySequence(Qt::CTRL | Qt::Key_PageUp)};
        for (const QKeySequence& keys : next) AddStepKey(keys, 1);
        for (const QKeySequence& keys : previous) AddStepKey(keys, -1);
    }
    QTabBar* bar;
    QFrame* panel;

    void Step(int direction)
    {
        const int count = bar->count();
        if (count < 2 || !isEnabled()) return;
        bar->setCurrentIndex((bar->currentIndex() + direction + count) % count);
    }

    void Arrange()
    {
        // All tabs stay in view, narrowed when the row is too short for them.
        bar->setFont(font());
        QString texts;
        for (int i = 0; i < bar->count(); ++i) texts += bar->tabText(i);
        const int padding = bar->sizeHint().width() - TextSize(font(), texts).width();
        if (bar->count() > 0 && bar->sizeHint().width() > width()) {
            QFont narrow = FittedFont(font(), texts, width() - padding, TextSize(font(), texts).height());
            bar->setFont(narrow);
            while (bar->sizeHint().width() > width() && narrow.stretch() > kNarrowestStretch) {
                narrow.setStretch(narrow.stretch() - 1);
                bar->setFont(narrow);
            }
        }
        const int barHeight = bar->sizeHint().height();
        bar->setGeometry(0, 0, width(), barHeight);
        panel->setGeometry(0, barHeight - 1, width(), height() - barHeight + 1);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        Arrange();
    }

private:
    void AddStepKey(const QKeySequence& keys, int direction)
    {
        QShortcut* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, direction]() { Step(direction); });
    }
};

// The status window: panes at the right edges the program gives.
class StatusWidget : public QWidget {
public:
    explicit StatusWidget(QWidget* parent) : QWidget(parent) {}
    std::vector<QLabel*> panes;

    void Arrange(const WIN_WINDOW* w)
    {
        while (static_cast<int32_t>(panes.size()) < w->paneCount) {
            QLabel* pane = new QLabel(this);
            pane->setTextFormat(Qt::PlainText);
            pane->setIndent(2);
            pane->show();
            panes.push_back(pane);
        }
        int left = 0;
        for (int32_t i = 0; i < static_cast<int32_t>(panes.size()); ++i) {
            QLabel* pane = panes[i];
            if (i >= w->paneCount) {
                pane->hide();
                continue;
            }
            const WIN_STATUS_PANE& p = w->panes[i];
            const int right = p.rightEdge < 0 ? width() : p.rightEdge;
            pane->setGeometry(left, 1, right > left ? right - left : 0, height() - 2);
            if (p.flags & SBT_NOBORDERS)
                pane->setFrameStyle(QFrame::NoFrame);
            else if (p.flags & SBT_POPOUT)
                pane->setFrameStyle(QFrame::Panel | QFrame::Raised);
            else
                pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            const QString text = Text(p.text);
            if (pane->text() != text) pane->setText(text);
            const QString tip = Text(p.tip);
            if (pane->toolTip() != tip) pane->setToolTip(tip);
            pane->show();
            left = right;
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        WIN_WINDOW* w = winc_Window(hwnd);
        if (w != nullptr) Arrange(w);
    }

public:
    HWND hwnd = nullptr;
};

QIcon ProgramIcon()
{
    // The program's icon "A": a stick on a base.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(70, 70, 90));
    painter.drawRoundedRect(4, 22, 24, 8, 3, 3);
    painter.setBrush(QColor(40, 40, 40));
    painter.drawRect(14, 8, 4, 16);
    painter.setBrush(QColor(200, 30, 30));
    painter.drawEllipse(10, 2, 12, 10);
    return QIcon(pixmap);
}

const QString kThemeIconName = QStringLiteral("org.stickwise.Stickwise");

// Whether an icon theme holds the program's icon: the package installs it
// into hicolor, the theme every theme falls back to. Without it the lookup
// by name is skipped: Qt reads the whole index of the user's theme and of
// hicolor for it (several milliseconds of the start) to find nothing.
bool ThemeIconInstalled()
{
    const QString file = QStringLiteral("/hicolor/scalable/apps/") + kThemeIconName + QStringLiteral(".svg");
    for (const QString& folder : QIcon::themeSearchPaths()) {
        if (QFileInfo::exists(folder + file)) return true;
    }
    return false;
}

// The windows' icon: the installed theme icon when there is one, else the
// drawn one. Made once, like the application it lives with: an icon made
// per window is a new pixmap each time, and Qt caches every size it scales
// of each one, so opening and closing a window grew the pixmap cache.
const QIcon& WindowIcon()
{
    static const QIcon* icon =
        new QIcon(ThemeIconInstalled() ? QIcon::fromTheme(kThemeIconName, ProgramIcon()) : ProgramIcon());
    return *icon;
}

void ApplyLabelStyle(QLabel* label, const WIN_WINDOW* w)
{
    if (w->exStyle & WS_EX_CLIENTEDGE) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(2);
    } else if (w->exStyle & WS_EX_STATICEDGE) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
    } else {
        label->setFrameStyle(QFrame::NoFrame);
    }
    const uint32_t align = w->style & 0x3u;
    if (align == SS_CENTER)
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    else if (align == SS_RIGHT)
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    else
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void ApplySliderStyle(QSlider* slider, const WIN_WINDOW* w)
{
    const bool vertical = (w->style & TBS_VERT) != 0;
    slider->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
    slider->setInvertedAppearance(vertical); // minimum at the top, as the classic trackbar
    if (w->style & TBS_AUTOTICKS)
        slider->setTickPosition(vertical ? QSlider::TicksRight : QSlider::TicksBelow);
    else
        slider->setTickPosition(QSlider::NoTicks);
}

bool IsCheckBox(const WIN_WINDOW* w)
{
    const uint32_t type = w->style & BS_TYPEMASK;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX;
}

void SyncCheck(QCheckBox* box, const WIN_WINDOW* w)
{
    const QSignalBlocker block(box);
    box->setCheckState(w->check == 2 ? Qt::PartiallyChecked : (w->check ? Qt::Checked : Qt::Unchecked));
}

QWidget* MakeWidget(HWND hwnd, QWidget* parent)
{
    WIN_WINDOW* w = hwnd;
    switch (w->kind) {
    case WIN_KIND_STATIC: {
        QLabel* label = new QLabel(parent);
        label->setTextFormat(Qt::PlainText);
        label->setIndent(2);
        ApplyLabelStyle(label, w);
        return label;
    }
    case WIN_KIND_BUTTON: {
        if (IsCheckBox(w)) {
            QCheckBox* box = new QCheckBox(parent);
            QPointer<QCheckBox> guard(box);
            QObject::connect(box, &QCheckBox::clicked, box, [hwnd, guard]() {
                winc_UserClick(hwnd);
                // A plain check box does not toggle itself: show the record.
                WIN_WINDOW* alive = winc_Window(hwnd);
                if (guard && alive != nullptr && alive->native == guard.data()) SyncCheck(guard, alive);
            });
            return box;
        }
        QPushButton* button = new PushButton(parent);
        QObject::connect(button, &QPushButton::clicked, button, [hwnd]() { winc_UserClick(hwnd); });
        return button;
    }
    case WIN_KIND_EDIT: {
        QLineEdit* edit = new QLineEdit(parent);
        if (w->style & ES_NUMBER) {
            // A number box: digits, after an optional leading minus (-1
            // means unlimited in the duration boxes).
            static const QRegularExpression number(QStringLiteral("-?[0-9]*"));
            edit->setValidator(new QRegularExpressionValidator(number, edit));
        }
        QObject::connect(edit, &QLineEdit::textEdited, edit, [hwnd](const QString& text) {
            const QByteArray bytes = text.toUtf8();
            winc_UserEditText(hwnd, bytes.constData());
        });
        return edit;
    }
    case WIN_KIND_LISTBOX: {
        QListWidget* list = new ListWidget(parent);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        if (w->style & WS_VSCROLL) list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        QObject::connect(list, &QListWidget::currentRowChanged, list, [hwnd](int row) {
            // Mouse and keyboard; the program's own changes are blocked.
            if (row >= 0) winc_UserSelectItem(hwnd, row);
        });
        return list;
    }
    case WIN_KIND_TRACKBAR: {
        QSlider* slider = new TrackbarWidget(parent);
        ApplySliderStyle(slider, w);
        QObject::connect(slider, &QSlider::valueChanged, slider,
                         [hwnd](int value) { winc_UserSetTrackbarPos(hwnd, value); });
        return slider;
    }
    case WIN_KIND_TAB: {
        TabWidget* tab = new TabWidget(parent);
        QObject::connect(tab->bar, &QTabBar::currentChanged, tab, [hwnd](int index) {
            if (index >= 0) winc_UserSelectTab(hwnd, index);
        });
        return tab;
    }
    case WIN_KIND_STATUS: {
        StatusWidget* status = new StatusWidget(parent);
        status->hwnd = hwnd;
        return status;
    }
    case WIN_KIND_SCOPE:
        return new ScopeWidget(hwnd, parent);
    case WIN_KIND_CUSTOM:
    default: {
        WindowWidget* widget = new WindowWidget(hwnd, parent);
        if (parent == nullptr) {
            widget->setAttribute(Qt::WA_QuitOnClose, false);
            widget->setMinimumSize(MinimumClientSize());
            widget->setAutoFillBackground(true); // the style's grey (ClassicStyle)
            if (w->iconName[0] != '\0') widget->setWindowIcon(WindowIcon());
        }
        return widget;
    }
    }
}

void ApplyGeometry(QWidget* widget, const WIN_WINDOW* w)
{
    if (widget->isWindow()) {
        // Never below the minimum, and kept on the screen when the minimum
        // made it larger than asked.
        int x = w->x;
        int y = w->y;
        const QSize size = QSize(w->width, w->height).expandedTo(widget->minimumSize());
        if (size != QSize(w->width, w->height)) {
            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                const QRect free = screen->availableGeometry();
                x = std::max(free.left(), std::min(x, free.right() + 1 - size.width() - kFrameAllowance / 4));
                y = std::max(free.top(), std::min(y, free.bottom() + 1 - size.height() - kFrameAllowance / 2));
            }
        }
        widget->move(x, y);
        widget->resize(size);
    } else {
        widget->setGeometry(w->x, w->y, w->width, w->height);
    }
}

void ApplyText(QWidget* widget, const WIN_WINDOW* w)
{
    const QString text = Text(w->text.c_str());
    switch (w->kind) {
    case WIN_KIND_STATIC:
        static_cast<QLabel*>(widget)->setText(text);
        break;
    case WIN_KIND_BUTTON:
        static_cast<QAbstractButton*>(widget)->setText(text);
        break;
    case WIN_KIND_EDIT: {
        QLineEdit* edit = static_cast<QLineEdit*>(widget);
        if (edit->text() != text) {
            const QSignalBlocker block(edit);
            edit->setText(text);
        }
        break;
    }
    case WIN_KIND_CUSTOM:
        if (widget->isWindow()) widget->setWindowTitle(text);
        break;
    default:
        break;
    }
}

void ApplyItems(QWidget* widget, const WIN_WINDOW* w)
{
    if (w->kind == WIN_KIND_LISTBOX) {
        ListWidget* list = static_cast<ListWidget*>(widget);
        const QSignalBlocker block(list);
        list->SetItems(w->items);
    } else if (w->kind == WIN_KIND_TAB) {
        QTabBar* bar = static_cast<TabWidget*>(widget)->bar;
        const QSignalBlocker block(bar);
        while (bar->count() > 0) bar->removeTab(0);
        for (const std::string& item : w->items) bar->addTab(Text(item.c_str()));
        static_cast<TabWidget*>(widget)->Arrange();
    }
}

void ApplySelection(QWidget* widget, const WIN_WINDOW* w)
{
    if (w->kind == WIN_KIND_LISTBOX) {
        QListWidget* list = static_cast<QListWidget*>(widget);
        const QSignalBlocker block(list);
        if (w->selection < 0) {
            list->clearSelection();
            list->setCurrentRow(-1);
        } else {
            list->setCurrentRow(w->selection);
        }
    } else if (w->kind == WIN_KIND_TAB) {
        QTabBar* bar = static_cast<TabWidget*>(widget)->bar;
        const QSignalBlocker block(bar);
        if (w->selection >= 0) bar->setCurrentIndex(w->selection);
    }
}

void ApplyFont(QWidget* widget, const WIN_WINDOW* w)
{
    const QFont* font = FontOf(w);
    widget->setFont(font != nullptr ? *font : QApplication::font());
    if (w->kind == WIN_KIND_TAB) static_cast<TabWidget*>(widget)->Arrange();
    if (w->kind == WIN_KIND_LISTBOX) static_cast<ListWidget*>(widget)->SetBaseFont(widget->font());
}

// Gives a label, button or check box the form of its font in which its text
// fits (see FittedFont).
void FitText(QWidget* widget, const WIN_WINDOW* w)
{
    if (w->kind != WIN_KIND_STATIC && w->kind != WIN_KIND_BUTTON) return;
    const QFont* own = FontOf(w);
    const QFont base = own != nullptr ? *own : QApplication::font();
    const QString text = Text(w->text.c_str());
    QStyle* style = widget->style();
    int roomWidth = 0;
    int roomHeight = 0;
    if (QLabel* label = qobject_cast<QLabel*>(widget)) {
        const QRect inside = label->contentsRect();
        roomWidth = inside.width() - 2 * (label->indent() > 0 ? label->indent() : 0);
        roomHeight = inside.height();
    } else if (qobject_cast<QCheckBox*>(widget) != nullptr) {
        roomWidth = widget->width() - style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget) -
                    style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, widget) - 4;
        roomHeight = widget->height();
    } else {
        // The push button's margin and frame on both sides.
        const int edges = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, widget) +
                          2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, widget);
        roomWidth = widget->width() - edges;
        roomHeight = widget->height() - 4;
    }
    const QFont fitted = FittedFont(base, text, roomWidth, roomHeight);
    if (widget->font() != fitted) widget->setFont(fitted);
}

// --- the backend table ------------------------------------------------------

int32_t Start(void)
{
    if (QCoreApplication::instance() == nullptr) {
        if (!win_QtAvailable()) return -1;
        win_QtSkipUnreachableSessionBus();
        win_QtStartFontWarmUp();
        static int argc = 1;
        static char name[] = "stickwise";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv); // lives for the rest of the process
        win_QtCloseProbeConnection(); // Qt has its own now
        win_QtFontWarmUpQtUp();
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return -1;
    QApplication::setQuitOnLastWindowClosed(false);
    static bool styled = false;
    if (!styled) {
        ApplyClassicLook(qobject_cast<QApplication*>(QCoreApplication::instance()));
        styled = true;
    }
    static QPointer<FunctionKeys> keys;
    if (keys.isNull()) {
        keys = new FunctionKeys(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(keys);
    }
    return 0;
}

void Stop(void) { win_QtFinishFontWarmUp(); }

// Each live widget's link that forgets it in its window record when Qt
// deletes it; cut when the record goes first.
QHash<QObject*, QMetaObject::Connection> g_forgetOnDestroy;

// The program's tool tip; a trackbar keeps its value as its tip.
void ApplyToolTip(QWidget* widget, const WIN_WINDOW* w)
{
    if (w->kind == WIN_KIND_TRACKBAR) return;
    QWidget* target = w->kind == WIN_KIND_TAB ? static_cast<TabWidget*>(widget)->bar : widget;
    target->setToolTip(Text(w->toolTip.c_str()));
}

// A refused entry's ground turns light red; cleared, the inherited palette
// comes back.
void ApplyRefused(QWidget* widget, const WIN_WINDOW* w)
{
    if (w->refused) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Base, kRefusedGround);
        widget->setPalette(palette);
    } else {
        widget->setPalette(QPalette());
    }
}

// Puts the children that win_SetTabOrderLast put last at the end of their
// window's focus chain, in the order they were put there. Qt appends every
// new widget to the chain, so this runs again after each new sibling.
void ApplyTabOrder(WIN_WINDOW* parent)
{
    if (parent == nullptr || parent->native == nullptr) return;
    QWidget* top = static_cast<QWidget*>(parent->native)->window();
    uint64_t after = 0;
    for (;;) {
        WIN_WINDOW* next = nullptr;
        for (WIN_WINDOW* c = parent->firstChild; c != nullptr; c = c->nextSibling) {
            if (c->native != nullptr && c->lastInTabOrder > after &&
                (next == nullptr || c->lastInTabOrder < next->lastInTabOrder))
                next = c;
        }
        if (next == nullptr) return;
        QWidget* widget = static_cast<QWidget*>(next->native);
        QWidget* tail = top->previousInFocusChain();
        if (tail != widget) QWidget::setTabOrder(tail, widget);
        after = next->lastInTabOrder;
    }
}

bool HasTabOrderLast(const WIN_WINDOW* parent)
{
    if (parent == nullptr) return false;
    for (const WIN_WINDOW* c = parent->firstChild; c != nullptr; c = c->nextSibling) {
        if (c->lastInTabOrder != 0) return true;
    }
    return false;
}

int32_t CreateNative(HWND window)
{
    QWidget* parent = window->parent != nullptr ? WidgetOf(window->parent) : nullptr;
    if (window->parent != nullptr && parent == nullptr) return -1;
    QWidget* widget = MakeWidget(window, parent);
    if (widget == nullptr) return -1;
    window->native = widget;
    // A widget Qt deletes with its parent leaves no dangling pointer behind.
    g_forgetOnDestroy.insert(widget, QObject::connect(widget, &QObject::destroyed, [window, widget]() {
                                 g_forgetOnDestroy.remove(widget);
                                 if (window->native == widget) window->native = nullptr;
                             }));
    ApplyGeometry(widget, window);
    ApplyText(widget, window);
    ApplyFont(widget, window);
    FitText(widget, window);
    widget->setEnabled(!(window->style & WS_DISABLED));
    if (window->kind == WIN_KIND_TRACKBAR) {
        QSlider* slider = static_cast<QSlider*>(widget);
        const QSignalBlocker block(slider);
        slider->setRange(window->rangeMin, window->rangeMax);
        slider->setValue(window->position);
    }
    ApplyToolTip(widget, window);
    if (window->refused) ApplyRefused(widget, window);
    widget->hide(); // shown once the window is complete (WS_VISIBLE)
    if (HasTabOrderLast(window->parent)) ApplyTabOrder(window->parent);
    return 0;
}

void DestroyNative(HWND window)
{
    QWidget* widget = static_cast<QWidget*>(window->native);
    window->native = nullptr;
    if (widget == nullptr) return;
    if (WindowWidget* own = dynamic_cast<WindowWidget*>(widget)) own->hwnd = nullptr;
    if (StatusWidget* status = dynamic_cast<StatusWidget*>(widget)) status->hwnd = nullptr;
    if (ScopeWidget* scope = dynamic_cast<ScopeWidget*>(widget)) scope->hwnd = nullptr;
    // The window record goes now; the widget must not reach it when it is
    // deleted.
    QObject::disconnect(g_forgetOnDestroy.take(widget));
    // The widget may be inside its own signal (a button whose click closed
    // the page): silence it and its parts (the tab control's bar), hide it
    // and let Qt delete it later. Blocking keeps every connection: Qt's own
    // clean-up on destruction (accessibility, style animations) still runs,
    // as destroyed() is sent even from a blocked object.
    widget->blockSignals(true);
    for (QObject* child : widget->children()) child->blockSignals(true);
    widget->hide();
    widget->deleteLater();
}

void Update(HWND window, uint32_t changed)
{
    QWidget* widget = static_cast<QWidget*>(window->native);
    if (widget == nullptr) return;
    if (changed & WIN_CHANGED_STYLE) {
        if (window->kind == WIN_KIND_STATIC) ApplyLabelStyle(static_cast<QLabel*>(widget), window);
        if (window->kind == WIN_KIND_TRACKBAR) ApplySliderStyle(static_cast<QSlider*>(widget), window);
    }
    if (changed & WIN_CHANGED_GEOMETRY) ApplyGeometry(widget, window);
    if (changed & WIN_CHANGED_TEXT) ApplyText(widget, window);
    if (changed & WIN_CHANGED_FONT) ApplyFont(widget, window);
    if (changed & (WIN_CHANGED_STYLE | WIN_CHANGED_GEOMETRY | WIN_CHANGED_TEXT | WIN_CHANGED_FONT)) {
        FitText(widget, window);
    }
    if (changed & WIN_CHANGED_ENABLED) widget->setEnabled(!(window->style & WS_DISABLED));
    if ((changed & WIN_CHANGED_CHECK) && window->kind == WIN_KIND_BUTTON && IsCheckBox(window)) {
        SyncCheck(static_cast<QCheckBox*>(widget), window);
    }
    if (window->kind == WIN_KIND_TRACKBAR && (changed & (WIN_CHANGED_RANGE | WIN_CHANGED_POS))) {
        QSlider* slider = static_cast<QSlider*>(widget);
        const QSignalBlocker block(slider);
        const int32_t low = window->rangeMin < window->rangeMax ? window->rangeMin : window->rangeMax;
        const int32_t high = window->rangeMin < window->rangeMax ? window->rangeMax : window->rangeMin;
        slider->setRange(low, high);
        slider->setTickInterval(window->ticFrequency > 0 ? window->ticFrequency : 0);
        slider->setValue(window->position);
    }
    if (changed & WIN_CHANGED_ITEMS) ApplyItems(widget, window);
    if (changed & (WIN_CHANGED_ITEMS | WIN_CHANGED_SELECTION)) ApplySelection(widget, window);
    if ((changed & WIN_CHANGED_PARTS) && window->kind == WIN_KIND_STATUS) {
        static_cast<StatusWidget*>(widget)->Arrange(window);
    }
    if (changed & (WIN_CHANGED_VISIBLE | WIN_CHANGED_STYLE)) widget->setVisible((window->style & WS_VISIBLE) != 0);
    if ((changed & WIN_CHANGED_ACTIVATE) && widget->isWindow() && widget->isVisible()) {
        if ((changed & WIN_CHANGED_RESTORE) && widget->isMinimized()) widget->showNormal();
        widget->raise();
        widget->activateWindow();
    }
    if (changed & WIN_CHANGED_TIP) ApplyToolTip(widget, window);
    if (changed & WIN_CHANGED_REFUSED) ApplyRefused(widget, window);
    if (changed & WIN_CHANGED_ORDER) ApplyTabOrder(window->parent);
    if (changed & WIN_CHANGED_FOCUS) {
        QWidget* target = window->kind == WIN_KIND_TAB ? static_cast<TabWidget*>(widget)->bar : widget;
        target->setFocus(Qt::OtherFocusReason);
    }
    if (changed & WIN_CHANGED_REPAINT) widget->update();
}

int32_t StartTimer(WIN_TIMER* timer)
{
    QTimer* qtimer = new QTimer();
    qtimer->setInterval(static_cast<int>(timer->intervalMs));
    QObject::connect(qtimer, &QTimer::timeout, qtimer, [timer]() { winc_TimerFired(timer); });
    timer->native = qtimer;
    qtimer->start();
    return 0;
}

void StopTimer(WIN_TIMER* timer)
{
    QTimer* qtimer = static_cast<QTimer*>(timer->native);
    timer->native = nullptr;
    if (qtimer == nullptr) return;
    qtimer->stop();
    qtimer->disconnect();
    qtimer->deleteLater(); // it may be inside its own timeout
}

int32_t StartWatch(WIN_WATCH* watch)
{
    QSocketNotifier* notifier = new QSocketNotifier(watch->fd, QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [watch]() { winc_WatchReady(watch); });
    watch->native = notifier;
    return 0;
}

void StopWatch(WIN_WATCH* watch)
{
    QSocketNotifier* notifier = static_cast<QSocketNotifier*>(watch->native);
    watch->native = nullptr;
    if (notifier == nullptr) return;
    notifier->setEnabled(false);
    notifier->disconnect();
    notifier->deleteLater(); // it may be inside its own activation
}

// Whether the application's loop runs. A quit asked for outside it is kept
// by the layer (the loop is then not entered); telling Qt would leave its
// "quit now" mark set, and every later modal box would close unseen.
bool g_looping = false;

int32_t RunLoop(void)
{
    g_looping = true;
    QApplication::exec();
    g_looping = false;
    return 0;
}

void PostQuit(int32_t code)
{
    if (g_looping) QCoreApplication::exit(code);
}

QWidget* OwnerWidget(HWND owner)
{
    QWidget* widget = WidgetOf(owner);
    return widget != nullptr ? widget->window() : nullptr;
}

// The boxes and dialogs showing now, innermost last; EndDialogs ends them.
QList<QPointer<QDialog>> g_openDialogs;

// Keeps a dialog in g_openDialogs while it shows.
struct ShowingDialog {
    explicit ShowingDialog(QDialog* dialog) { g_openDialogs.append(QPointer<QDialog>(dialog)); }
    ~ShowingDialog() { g_openDialogs.removeLast(); }
    ShowingDialog(const ShowingDialog&) = delete;
    ShowingDialog& operator=(const ShowingDialog&) = delete;
};

// Ends every box and dialog with a result no button gives, which the
// callers read as their close button's answer.
void EndDialogs(void)
{
    // A dialog Qt opened on top of ours (the file dialog's own questions)
    // goes first, or our dialog's loop would not get back.
    if (auto* inner = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        bool ours = false;
        for (const QPointer<QDialog>& dialog : g_openDialogs) ours = ours || dialog.data() == inner;
        if (!ours) inner->reject();
    }
    for (const QPointer<QDialog>& dialog : g_openDialogs) {
        if (!dialog.isNull()) dialog->done(-1);
    }
}

int32_t MessageBox(HWND owner, const char* text, const char* caption, uint32_t flags)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (flags & MB_ICONMASK) {
    case MB_ICONHAND:
        icon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        icon = QMessageBox::Question;
        break;
    case MB_ICONEXCLAMATION:
        icon = QMessageBox::Warning;
        break;
    case MB_ICONASTERISK:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    int32_t closed = IDOK;
    const bool yesNo = (flags & MB_TYPEMASK) == MB_YESNO;
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        closed = IDCANCEL;
        break;
    case MB_YESNO:
        buttons = QMessageBox::Yes | QMessageBox::No;
        closed = 0;
        break;
    case MB_YESNOCANCEL:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        closed = IDCANCEL;
        break;
    default:
        break;
    }
    QuestionBox box(icon, Text(caption), Text(text), buttons, OwnerWidget(owner));
    box.setTextFormat(Qt::PlainText);
    if (yesNo) {
        // No escape button and no working close button: only Yes or No answers.
        box.mustAnswer = true;
        box.setEscapeButton(static_cast<QAbstractButton*>(nullptr));
        box.setWindowFlags((box.windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                           ~Qt::WindowCloseButtonHint);
    }
    const ShowingDialog showing(&box);
    switch (box.exec()) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return closed;
    }
}

// One filter pair in Qt's form: "Name (patterns)". A name that already ends
// in parentheses loses them, so the patterns are not shown twice. "*.*"
// means every file, as on the classic platform.
QString QtFilter(const char* name, const char* patterns)
{
    QString label = Text(name).trimmed();
    if (label.endsWith(QLatin1Char(')'))) {
        const qsizetype open = label.lastIndexOf(QLatin1Char('('));
        if (open >= 0) label = label.left(open).trimmed();
    }
    QStringList list = Text(patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : list) {
        pattern = pattern.trimmed();
        if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    }
    return label + QStringLiteral(" (") + list.join(QLatin1Char(' ')) + QStringLiteral(")");
}

// The open dialog. A folder's name typed and entered only navigates: the
// dialog goes into the folder, the name and its completion list go (Return
// again would name a file like the folder inside it, or the folder with the
// default suffix) and the filter shown stays as it was.
class OpenDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        QLineEdit* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name != nullptr && !name->text().isEmpty()) {
            const QFileInfo typed(directory(), name->text());
            if (typed.isDir()) {
                const QString shownFilter = selectedNameFilter();
                setDirectory(typed.absoluteFilePath());
                name->clear();
                // The name's completion list would stay open over "Files of type".
                if (QCompleter* completer = name->completer()) completer->popup()->hide();
                name->setFocus(); // the next name typed goes there
                if (!shownFilter.isEmpty()) selectNameFilter(shownFilter);
                return;
            }
        }
        QFileDialog::accept();
    }
};

// The extension of the filter list's first pattern ("*.FFB" gives "FFB"),
// empty when it has none or a wildcard in it.
QString DefaultSuffix(const char* filter)
{
    if (filter[0] == '\0') return QString();
    const char* patterns = filter + std::strlen(filter) + 1;
    const QString first = Text(patterns).split(QLatin1Char(';')).value(0).trimmed();
    if (!first.startsWith(QLatin1String("*."))) return QString();
    const QString suffix = first.mid(2);
    if (suffix.isEmpty() || suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?'))) return QString();
    return suffix;
}

int32_t OpenFileDialog(HWND owner, const char* title, const char* filter, const char* initialDir, char* buffer,
                       uint32_t bufferSize)
{
    QStringList filters;
    const char* at = filter;
    for (int32_t pair = 0; pair < 16 && at[0] != '\0'; ++pair) {
        const char* name = at;
        const char* patterns = name + std::strlen(name) + 1;
        if (patterns[0] == '\0') break;
        filters << QtFilter(name, patterns);
        at = patterns + std::strlen(patterns) + 1;
    }
    OpenDialog dialog(OwnerWidget(owner), Text(title), Text(initialDir));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // A name that names no file yet is handed back too: the caller may
    // offer to create it.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("&Open"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Without QDir::CaseSensitive the patterns match regardless of case.
    dialog.setFilter(QDir::AllEntries | QDir::AllDirs | QDir::NoDotAndDotDot);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    // A name typed without an extension gets the first filter's, as a
    // default suffix does ("mystick" opens or creates "mystick.FFB").
    const QString suffix = DefaultSuffix(filter);
    if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);

    // Room for the name, size, type and date columns: the name takes what
    // is left, the others their contents' width.
    QSize size(kOpenDialogWidth, kOpenDialogHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, kFrameAllowance));
    }
    dialog.resize(size);
    if (QTreeView* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    const ShowingDialog showing(&dialog);
    if (dialog.exec() != QDialog::Accepted) return 0;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return 0;
    const QByteArray path = QFile::encodeName(chosen.first());
    if (static_cast<uint32_t>(path.size()) >= bufferSize) return 0;
    std::memcpy(buffer, path.constData(), static_cast<size_t>(path.size()) + 1);
    return 1;
}

int32_t DesktopSize(int32_t* width, int32_t* height)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return -1;
    const QRect geometry = screen->geometry();
    *width = geometry.width();
    *height = geometry.height();
    return 0;
}

void Beep(uint32_t) { QApplication::beep(); }

// The classic faces the program asks for, each with the metric-compatible
// face the program depends on (fonts-liberation). Naming it first makes the
// choice independent of what else is installed: fontconfig alone would map
// "courier" to whichever Courier clone it ranks first (URW's Nimbus Mono
// where ghostscript is installed).
struct FaceAlias {
    const char* classic;
    const char* installed;
};
const FaceAlias kFaceAliases[] = {
    {"courier", "Liberation Mono"},
    {"courier new", "Liberation Mono"},
    {"arial", "Liberation Sans"},
    {"times new roman", "Liberation Serif"},
};

QFont FontForFace(const char* face)
{
    if (face[0] == '\0') return QFont(QApplication::font().family());
    const QString asked = QString::fromUtf8(face);
    for (const FaceAlias& alias : kFaceAliases) {
        if (asked.compare(QLatin1String(alias.classic), Qt::CaseInsensitive) != 0) continue;
        QFont font;
        // The installed face first, the classic name as the fallback.
        font.setFamilies({QLatin1String(alias.installed), asked});
        return font;
    }
    return QFont(asked);
}

int32_t CreateFont(HFONT font)
{
    win_QtFinishFontWarmUp();
    QFont qfont = FontForFace(font->face);
    if (font->height > 0) qfont.setPixelSize(font->height);
    qfont.setWeight(static_cast<QFont::Weight>(font->weight < 1 ? 400 : (font->weight > 1000 ? 1000 : font->weight)));
    int stretch = 0;
    if (font->width > 0) {
        // Stretch the face's own average width to the width asked for.
        const qreal natural = QFontMetricsF(qfont).averageCharWidth();
        if (natural > 0) {
            stretch = static_cast<int>(std::lround(100.0 * font->width / natural));
            if (stretch < 1) stretch = 1;
            if (stretch > 4000) stretch = 4000;
            qfont.setStretch(stretch);
        }
    }
    font->native = new QtFont{qfont, stretch};
    return 0;
}

void DeleteFont(HFONT font)
{
    delete static_cast<QtFont*>(font->native);
    font->native = nullptr;
}

int32_t StatusHeight(HWND status)
{
    const QFont* font = FontOf(status);
    const QFontMetrics metrics(font != nullptr ? *font : QApplication::font());
    return metrics.height() + 8;
}

int32_t Screenshot(HWND window, const char* pngPath)
{
    QWidget* widget = static_cast<QWidget*>(window->native);
    if (widget == nullptr) return -1;
    const QPixmap picture = widget->grab();
    return picture.save(QString::fromLocal8Bit(pngPath), "PNG") ? 0 : -1;
}

const WIN_BACKEND kQt = {
    "qt",       Start,      Stop,         CreateNative, DestroyNative,  Update,      StartTimer,
    StopTimer,  RunLoop,    PostQuit,     MessageBox,   OpenFileDialog, DesktopSize, Beep,
    CreateFont, DeleteFont, StatusHeight, Screenshot,   StartWatch,     StopWatch,   EndDialogs,
};

bool QtInUse() { return win_CurrentBackend() == &kQt; }

} // namespace

const WIN_BACKEND* win_QtBackend(void) { return &kQt; }

int32_t win_QtAvailable(void)
{
    if (QCoreApplication::instance() != nullptr) {
        return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr ? 1 : 0;
    }
    return win_QtEnvironmentHasDisplay();
}

QWidget* win_QtWidget(HWND window) { return QtInUse() ? WidgetOf(window) : nullptr; }

int32_t win_QtFontStretch(HFONT font)
{
    WIN_FONT* f = winc_Font(font);
    if (!QtInUse() || f == nullptr || f->native == nullptr) return 0;
    return static_cast<QtFont*>(f->native)->stretch;
}

int32_t win_QtFontFamily(HFONT font, char* buffer, int32_t size)
{
    WIN_FONT* f = winc_Font(font);
    if (!QtInUse() || f == nullptr || f->native == nullptr || buffer == nullptr || size <= 0) return 0;
    const QByteArray family = QFontInfo(static_cast<QtFont*>(f->native)->font).family().toUtf8();
    const int32_t n = family.size() < size - 1 ? static_cast<int32_t>(family.size()) : size - 1;
    std::memcpy(buffer, family.constData(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}
