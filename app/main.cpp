// Start-up: the data root, then the main window and the event loop.
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <cstdio>
#include <cstdlib>

#include "advanced/filter_wiring.h"
#include "advanced/history_wiring.h"
#include "advanced/query_jobs_wiring.h"
#include "app/keyword_marks_wiring.h"
#include "app/main_window.h"
#include "app/platform_wiring.h"
#include "app/product_preview.h"
#include "app/shared_state.h"
#include "book/data_root.h"
#include "history/history_service.h"
#include "queries/memory_return.h"
#include "ui/form_style.h"
#include "ui/qt_translations.h"

namespace {

// At the main window's first paint: reports, when KORVALO_STARTUP_TIMING is set, how long
// start-up took; ends the program, when KORVALO_QUIT_AFTER_PAINT=1, so a script can time
// whole runs.
class FirstPaintWatch : public QObject {
  public:
    FirstPaintWatch(const QElapsedTimer& sinceMain, bool report, bool quit)
        : sinceMain_(sinceMain), report_(report), quit_(quit) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            if (report_) {
                std::fprintf(stderr,
                             "korvalo: main window shown %lld ms after start (epoch ms %lld)\n",
                             static_cast<long long>(sinceMain_.elapsed()),
                             static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            }
            if (quit_)
                QMetaObject::invokeMethod(
                    qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    const QElapsedTimer& sinceMain_;
    bool report_;
    bool quit_;
    bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceMain;
    sinceMain.start();
    korvalo::prepareAllocatorForRuns();
    // The browser engine lives in the login process (korvalo-login), started only when the
    // seller logs in.
    QApplication app(argc, argv);
    QApplication::setStyle(new korvalo::ui::FormStyle);  // the application owns it
    app.setQuitOnLastWindowClosed(false);
    korvalo::ui::installQtChineseTranslations();

#ifdef _WIN32
    // The setting's wide form as UTF-8, so a Chinese folder name survives.
    const QByteArray dataDir = qEnvironmentVariable("KORVALO_DATA_DIR").toUtf8();
    const char* dataDirSetting = dataDir.isEmpty() ? nullptr : dataDir.constData();
#else
    const char* dataDirSetting = std::getenv("KORVALO_DATA_DIR");
#endif
    korvalo::sharedState().dataRoot = korvalo::prepareDataRoot(
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String()),
        dataDirSetting);

    static const korvalo::SystemClock clock;
    const auto history = korvalo::history::startHistory(korvalo::sharedState().dataRoot);
    korvalo::ui::MainWindow window(clock);
    auto* historyEntry = new korvalo::history::HistoryEntry(window, *history);
    new korvalo::ui::ProductPreview(&window);  // the window owns it
    historyEntry->setKeywordMarks(korvalo::keywordMarksOf(window, clock));
    korvalo::connectPlatform(
        window, clock, [&window, &history, historyEntry](korvalo::AdvancedWindow& advanced) {
            korvalo::registerQueryJobs(advanced, history->runQueue());
            korvalo::wireKeywordFilterAndDeduplication(advanced);
            korvalo::wireKeywordMarks(advanced, korvalo::keywordMarksOf(window, clock));
            historyEntry->attach(advanced);
        });
    // Closing the main window ends the program, whatever other window is open. exit() rather
    // than quit(): quit() first asks every window to close and gives up when one refuses, and
    // no other window may keep the program alive once its main window is closed.
    QObject::connect(
        &window, &korvalo::ui::MainWindow::closed, &app, [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);

    FirstPaintWatch firstPaint(sinceMain, qEnvironmentVariableIsSet("KORVALO_STARTUP_TIMING"),
                               qgetenv("KORVALO_QUIT_AFTER_PAINT") == "1");
    window.installEventFilter(&firstPaint);
    window.show();
    return app.exec();
}
