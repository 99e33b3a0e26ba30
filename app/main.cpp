// Start-up: the data root, then the main window and the event loop.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>

#include "advanced/filter_wiring.h"
#include "advanced/history_wiring.h"
#include "advanced/query_jobs_wiring.h"
#include "advanced/root_analysis_wiring.h"
#include "app/keyword_marks_wiring.h"
#include "app/main_window.h"
#include "app/platform_wiring.h"
#include "app/product_preview.h"
#include "app/program_end.h"
#include "book/data_folder_wait_box.h"
#include "book/data_root.h"
#include "history/history_service.h"
#include "insight/root_words.h"
#include "queries/memory_return.h"
#include "ui/form_style.h"
#include "ui/qt_translations.h"
#include "ui/ui_seams.h"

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
    // First in, last out: it outlasts everything below, so its end says the program ended.
    korvalo::ProgramEnd programEnd;
    QElapsedTimer sinceMain;
    sinceMain.start();
    korvalo::prepareAllocatorForRuns();
    // The browser engine lives in the login process (korvalo-login), started only when the
    // seller logs in.
    QApplication app(argc, argv);
    QApplication::setStyle(new korvalo::ui::FormStyle);  // the application owns it
    app.setQuitOnLastWindowClosed(false);
    korvalo::ui::installQtChineseTranslations();
    korvalo::ui::showDataFolderWaits();

#ifdef _WIN32
    // The setting's wide form as UTF-8, so a Chinese folder name survives.
    const QByteArray dataDir = qEnvironmentVariable("KORVALO_DATA_DIR").toUtf8();
    const char* dataDirSetting = dataDir.isEmpty() ? nullptr : dataDir.constData();
#else
    const char* dataDirSetting = std::getenv("KORVALO_DATA_DIR");
#endif
    // Where the program may not write (unpacked under Program Files), the book may go into the
    // user's own data folder instead: asked once, then found there at every start.
    const std::filesystem::path userDataRoot =
        std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                  .toStdU16String()) /
        "Korvalo" / "shuju";
    const std::filesystem::path dataRoot = korvalo::chooseDataRoot(
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String()),
        dataDirSetting, userDataRoot,
        [](const std::filesystem::path& unwritable, const std::filesystem::path& offered) {
            return korvalo::ui::seams().askYesNo(
                nullptr,
                QStringLiteral("程序所在的文件夹不能写入，数据无法保存在程序旁：\n%1\n\n"
                               "是否把数据保存在您自己的文件夹中？\n%2\n\n"
                               "选“否”则仍用程序旁的文件夹，每次保存都会失败。")
                    .arg(
                        QDir::toNativeSeparators(QString::fromStdU16String(unwritable.u16string())),
                        QDir::toNativeSeparators(QString::fromStdU16String(offered.u16string()))));
        });
    korvalo::insight::setRootWordPlaces(
        dataRoot, std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String()));

    static const korvalo::SystemClock clock;
    const auto history = korvalo::history::startHistory(dataRoot);
    korvalo::ui::MainWindow window(clock, dataRoot);
    auto* historyEntry = new korvalo::history::HistoryEntry(window, *history);
    new korvalo::ui::ProductPreview(&window);  // the window owns it
    historyEntry->setKeywordMarks(korvalo::keywordMarksOf(window, clock));
    korvalo::connectPlatform(
        window, clock,
        [&window, &dataRoot, &history, historyEntry](korvalo::AdvancedWindow& advanced) {
            korvalo::registerQueryJobs(advanced, history->runQueue());
            korvalo::wireKeywordFilterAndDeduplication(advanced, dataRoot);
            korvalo::wireKeywordMarks(advanced, korvalo::keywordMarksOf(window, clock));
            historyEntry->attach(advanced);
            korvalo::wireRootAnalysis(advanced);
        });
    // Closing the main window ends the program, whatever other window is open. exit() rather
    // than quit(): quit() first asks every window to close and gives up when one refuses, and
    // no other window may keep the program alive once its main window is closed. From the
    // close on, the program has a fixed time to end, whatever a worker waits for.
    programEnd.watch(window);
    QObject::connect(&window, &korvalo::ui::MainWindow::closed, &app,
                     [&programEnd] { programEnd.startDeadline(); });
    QObject::connect(
        &window, &korvalo::ui::MainWindow::closed, &app, [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);

    FirstPaintWatch firstPaint(sinceMain, qEnvironmentVariableIsSet("KORVALO_STARTUP_TIMING"),
                               qgetenv("KORVALO_QUIT_AFTER_PAINT") == "1");
    window.installEventFilter(&firstPaint);
    window.show();
    return app.exec();
}
