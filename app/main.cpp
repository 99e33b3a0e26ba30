// Start-up: the data root, then the main window and the event loop.
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <cstdio>
#include <cstdlib>

#include "adplatform/filter_wiring.h"
#include "adplatform/keyword_marks_wiring.h"
#include "adplatform/platform_wiring.h"
#include "adplatform/query_jobs_wiring.h"
#include "app/data_root.h"
#include "app/main_window.h"
#include "app/product_preview.h"
#include "app/shared_state.h"
#include "history/history_service.h"
#include "history/history_wiring.h"

namespace {

// Reports, when KORVALO_STARTUP_TIMING is set, how long start-up took until the main window
// was first painted.
class StartupTimer : public QObject {
  public:
    explicit StartupTimer(const QElapsedTimer& sinceMain) : sinceMain_(sinceMain) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            std::fprintf(stderr, "korvalo: main window shown %lld ms after start (epoch ms %lld)\n",
                         static_cast<long long>(sinceMain_.elapsed()),
                         static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    const QElapsedTimer& sinceMain_;
    bool reported_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceMain;
    sinceMain.start();
    // The login window's browser engine needs this before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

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
        window, clock, [&window, historyEntry](korvalo::AdvancedWindow& advanced) {
            korvalo::registerQueryJobs(advanced);
            korvalo::wireKeywordFilterAndDeduplication(advanced);
            korvalo::wireKeywordMarks(advanced, korvalo::keywordMarksOf(window, clock));
            historyEntry->attach(advanced);
        });
    // Closing the main window ends the program, whatever other window is open.
    QObject::connect(&window, &korvalo::ui::MainWindow::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    StartupTimer timer(sinceMain);
    if (qEnvironmentVariableIsSet("KORVALO_STARTUP_TIMING")) window.installEventFilter(&timer);
    window.show();
    return app.exec();
}
