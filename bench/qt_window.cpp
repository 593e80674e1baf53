// The least a Qt 6 Widgets program can be with the window Stickwise opens:
// three quarters of the screen, one line of text, nothing else. Started
// beside Stickwise and jstest-gtk by bench/measure_window.sh, it shows what
// of Stickwise's start-up and peak RSS is Qt's own with a window that size.
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    const QSize screen = QGuiApplication::primaryScreen()->size();
    window.resize(screen.width() * 6 / 8, screen.height() * 6 / 8);
    QLabel label(QStringLiteral("A bare Qt Widgets window"), &window);
    label.move(10, 10);
    window.show();
    return app.exec();
}
