// The yardstick for the program's start-up: a minimal Qt Widgets window that reports its
// first paint the way the program does (KORVALO_STARTUP_TIMING, KORVALO_QUIT_AFTER_PAINT).
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <cstdio>

namespace {

// An event filter that acts on the first Paint event only; seen_ makes every later paint pass
// through untouched.
class FirstPaint : public QObject {
  public:
    explicit FirstPaint(const QElapsedTimer& sinceMain) : sinceMain_(sinceMain) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            if (qEnvironmentVariableIsSet("KORVALO_STARTUP_TIMING"))
                std::fprintf(stderr,
                             "korvalo: main window shown %lld ms after start (epoch ms %lld)\n",
                             static_cast<long long>(sinceMain_.elapsed()),
                             static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            // The exit is queued, so it runs after this paint event is finished rather than inside
            // it.
            if (qgetenv("KORVALO_QUIT_AFTER_PAINT") == "1")
                QMetaObject::invokeMethod(
                    qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        }
        // The event always goes on unfiltered, so the window still paints.
        return QObject::eventFilter(watched, event);
    }

  private:
    // A reference: the timer in main must outlive the filter, as it does there.
    const QElapsedTimer& sinceMain_;
    bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    // Started before QApplication, so the reported time includes the toolkit's own start-up.
    QElapsedTimer sinceMain;
    sinceMain.start();
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1050, 679);
    FirstPaint watch(sinceMain);
    window.installEventFilter(&watch);
    window.show();
    return app.exec();
}
