/*
 * Starts openbox as the window manager and waits until `wmctrl -m` succeeds, then drives windows
 * through outside tools: xdotool for searching, pointer, keys, typing and minimizing, and wmctrl
 * for the close request, with a direct client message for runs without a manager. Every tool call
 * goes through run, which waits up to a limit and returns the tool's standard output, or an empty
 * string when the tool overran. Window ids go to xdotool in decimal and to wmctrl in hex.
 */
#include "x_desktop.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include "x_delete_window.h"

namespace korvalo::testing {
namespace {

// A tool that overruns `ms` is killed and waited for, so no process outlives `p`; its empty result
// reads to callers the same as "no match".
QString run(const QString& program, const QStringList& arguments, int ms = 5000) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString windowArgument(unsigned long window) {
    return QString::number(window);
}

}  // namespace

XDesktop::XDesktop() {
    manager_ = std::make_unique<QProcess>();
    manager_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    manager_->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    // If openbox cannot start, ready_ stays false and the destructor only finds a process that is
    // not running.
    if (!manager_->waitForStarted()) return;
    QElapsedTimer waited;
    waited.start();
    // Polls every 50 ms for up to 10 s; the first successful `wmctrl -m` marks the manager as
    // ready.
    while (waited.elapsed() < 10000) {
        QProcess check;
        check.start(QStringLiteral("wmctrl"), {QStringLiteral("-m")});
        if (check.waitForFinished(2000) && check.exitCode() == 0) {
            ready_ = true;
            return;
        }
        QTest::qWait(50);
    }
}

XDesktop::~XDesktop() {
    if (manager_->state() != QProcess::NotRunning) {
        manager_->terminate();
        // terminate asks openbox to exit; kill follows only if it is still running after 2 s.
        if (!manager_->waitForFinished(2000)) manager_->kill();
    }
}

unsigned long XDesktop::findWindow(const QString& title, int ms) {
    QElapsedTimer waited;
    waited.start();
    do {
        // xdotool's --name takes a regular expression, so the title is escaped to match literally;
        // only the first listed id is used.
        const QStringList ids = run(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--name"), QRegularExpression::escape(title)})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!ids.isEmpty()) return ids.first().toULong();
        QTest::qWait(50);
    } while (waited.elapsed() < ms);
    return 0;
}

bool XDesktop::windowShown(const QString& title) {
    return findWindow(title, 0) != 0;
}

void XDesktop::click(unsigned long window, int x, int y, int button) {
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), windowArgument(window),
         QString::number(x), QString::number(y), QStringLiteral("click"), QString::number(button)});
}

void XDesktop::key(const QString& keys) {
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

void XDesktop::type(const QString& text) {
    run(QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

void XDesktop::requestClose(unsigned long window) {
    run(QStringLiteral("wmctrl"),
        {QStringLiteral("-i"), QStringLiteral("-c"), QStringLiteral("0x%1").arg(window, 0, 16)});
}

bool XDesktop::sendDeleteWindow(unsigned long window) {
    return sendWmDeleteWindow(window);
}

void XDesktop::minimize(unsigned long window) {
    run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), windowArgument(window)});
}

}  // namespace korvalo::testing
