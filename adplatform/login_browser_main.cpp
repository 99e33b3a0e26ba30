// The login browser process: shows the login window and speaks the login pipe over its
// standard input and output with the program that started it.
//
//   korvalo-login <platform URL> [<window id to stay above>]
//
// It ends when its window closes, when the program says "close", or when the program is gone
// (end of input).
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWindow>
#include <cerrno>

#include "adplatform/login_pipe.h"
#include "adplatform/login_window.h"
#include "app/qt_translations.h"

namespace {

using namespace korvalo;

int g_out = -1;  // the pipe to the program; standard output goes to standard error

void send(const loginpipe::Message& message) {
    const std::string line = loginpipe::encode(message);
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(g_out, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the program is gone; end of input follows
        written += std::size_t(n);
    }
}

std::string bytes(const QByteArray& b) {
    return b.toStdString();
}

void handle(LoginWindow& window, const loginpipe::Message& m) {
    if (m.kind == loginpipe::kCookie && m.fields.size() == 3) {
        window.keepCookie(QByteArray::fromStdString(m.fields[0]),
                          QByteArray::fromStdString(m.fields[1]), m.fields[2] == "1");
    } else if (m.kind == loginpipe::kAttemptDone) {
        window.finishAttempt();
    } else if (m.kind == loginpipe::kRaise) {
        window.showNormal();
        window.raise();
        window.activateWindow();
    } else if (m.kind == loginpipe::kClose) {
        window.closeWhenCookiesKept();
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Stray prints of libraries must not mix into the pipe.
    g_out = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);

    // The browser engine needs this before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc < 2 || g_out < 0) return 2;
    ui::installQtChineseTranslations();

    LoginWindow window(QString::fromUtf8(argv[1]));
    // The window's end is the process's end (the program's own window, which this one stays
    // above, would otherwise count as still open).
    app.setQuitOnLastWindowClosed(false);
    QObject::connect(&window, &QDialog::finished, &app, &QCoreApplication::quit);
    QObject::connect(&window, &LoginWindow::pageLoaded, [](bool ok) {
        send({std::string(loginpipe::kLoaded), {ok ? "1" : "0"}});
    });
    QObject::connect(&window, &LoginWindow::cookieSeen,
                     [](const QByteArray& name, const QByteArray& value, bool httpOnly) {
                         send({std::string(loginpipe::kCookie),
                               {bytes(name), bytes(value), httpOnly ? "1" : "0"}});
                     });
    QObject::connect(&window, &LoginWindow::cookieGone, [](const QByteArray& name) {
        send({std::string(loginpipe::kCookieGone), {bytes(name)}});
    });
    QObject::connect(&window, &LoginWindow::loginPressed, [] {
        send({std::string(loginpipe::kLoginPressed), {}});
    });

    loginpipe::LineReader reader;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[16384];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) return;
        if (n <= 0) {  // the program has gone
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        reader.feed(std::string_view(buffer, std::size_t(n)));
        while (auto line = reader.nextLine())
            if (auto message = loginpipe::decode(*line)) handle(window, *message);
        if (reader.broken()) QCoreApplication::quit();
    });

    // Above the program's main window, as a dialog of it would be.
    if (argc >= 3 && QGuiApplication::platformName() == QLatin1String("xcb")) {
        bool ok = false;
        const WId owner = QByteArray(argv[2]).toULongLong(&ok);
        window.winId();  // the window's own native window, so it can name its owner
        if (ok && owner != 0 && window.windowHandle()) {
            if (QWindow* foreign = QWindow::fromWinId(owner)) {
                static_cast<QObject*>(foreign)->setParent(&window);  // freed with the window
                window.windowHandle()->setTransientParent(foreign);
            }
        }
    }
    window.show();
    return app.exec();
}
