// The login browser process: shows the login window and speaks the login pipe over its
// standard input and output with the program that started it.
//
//   korvalo-login <platform URL> [<window id to stay above>]
//
// It ends when its window closes, when the program says "close", or when the program is gone
// (end of input).
#include <QApplication>
#include <QWindow>
#include <cerrno>
#include <mutex>
#include <thread>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "login/login_pipe.h"
#include "login/login_window.h"
#include "login/message_output.h"
#include "ui/qt_translations.h"

namespace {

using namespace korvalo;

constexpr int kIn = 0;
int g_out = -1;  // the pipe to the program; standard output goes elsewhere

// The reading thread hands lines to the window only while the window lives.
std::mutex g_windowMutex;
bool g_windowAlive = false;

#ifdef _WIN32
int readSome(int fd, char* buffer, unsigned size) {
    return ::_read(fd, buffer, size);
}
int writeSome(int fd, const char* data, unsigned size) {
    return ::_write(fd, data, size);
}
#else
int readSome(int fd, char* buffer, unsigned size) {
    return int(::read(fd, buffer, size));
}
int writeSome(int fd, const char* data, unsigned size) {
    return int(::write(fd, data, size));
}
#endif

void send(const loginpipe::Message& message) {
    const std::string line = loginpipe::encode(message);
    std::size_t written = 0;
    while (written < line.size()) {
        const int n = writeSome(g_out, line.data() + written, unsigned(line.size() - written));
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
    g_out = loginpipe::takeStandardOutputForMessages();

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

    // The program's lines are read on a thread of their own (a blocking read works on every
    // system) and handled on the window thread. The thread ends with the process.
    {
        std::lock_guard guard(g_windowMutex);
        g_windowAlive = true;
    }
    std::thread([&app, &window] {
        loginpipe::LineReader reader;
        char buffer[16384];
        while (true) {
            const int n = readSome(kIn, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // the program has gone
            reader.feed(std::string_view(buffer, std::size_t(n)));
            if (reader.broken()) break;
            while (auto line = reader.nextLine()) {
                auto message = loginpipe::decode(*line);
                std::lock_guard guard(g_windowMutex);
                if (!g_windowAlive) return;
                if (message) {
                    QMetaObject::invokeMethod(
                        &window, [&window, m = *message] { handle(window, m); },
                        Qt::QueuedConnection);
                }
            }
        }
        std::lock_guard guard(g_windowMutex);
        if (g_windowAlive)
            QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    }).detach();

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
    const int exitCode = app.exec();
    {
        std::lock_guard guard(g_windowMutex);
        g_windowAlive = false;
    }
    return exitCode;
}
