// The advanced window "高级功能-涉及抓取直通车数据": four tab pages, the status label, the
// context menus of the result lists and the start buttons of the query jobs. The jobs
// themselves are registered from outside (setJob); the window starts one worker per click.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "lists/gui_thread_calls.h"
#include "lists/list_commands.h"
#include "queries/job_runner.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace korvalo {

namespace lists {
class CheckListView;
}

enum class JobKind { Regional, Batch, Related, Filter, Deduplicate };

class AdvancedWindow : public QWidget {
    Q_OBJECT
  public:
    explicit AdvancedWindow(const Clock& clock, QWidget* parent = nullptr);
    ~AdvancedWindow() override;

    using JobBody = std::function<void(JobContext&)>;
    // The work behind a start button. `beforeLock` runs on the worker before the run lock is
    // taken. Without a registered body the button starts nothing.
    void setJob(JobKind kind, JobBody body, JobBody beforeLock = {});

    // Starts a run of the page of `kind` with `body` in place of its registered job (retry and
    // continue): the same run lock, the list not cleared; the batch page's pause and stop
    // flags are reset as by its start button.
    void startRunOf(JobKind kind, JobBody body);
    // A tab page: 0 "地域透视", 1 "关键词批量查询", 2 "标准推广计划", 3 "直通车关键词获取".
    QWidget* page(int index) const;
    QTabWidget* tabs() const { return tabs_; }

    // "返回主页": brings up the main window.
    void setReturnToMain(std::function<void()> bringUpMainWindow);
    // The main window's login-state caption; must be callable from any thread.
    void setLoginCaptionSetter(std::function<void(const Text&)> setter);

    // Called on the window thread as each run is handed to the runner (start buttons, retry,
    // continue); may wrap the job's body and surface (the query history watches runs end this
    // way).
    void setJobStartHook(std::function<void(JobKind, JobStart&)> hook) {
        jobStartHook_ = std::move(hook);
    }

    // The status label; callable from any thread, texts of one thread shown in call order.
    void setStatusText(const Text& text);
    // What the status label shows now (window thread).
    QString statusText() const;
    // Runs `work` on the window thread in order with the status texts and other calls of the
    // calling thread, without waiting; dropped once the jobs are shut down.
    void postToWindow(std::function<void()> work);

    // What a job of this kind is lent: its inputs, label, caption, messages and list.
    JobSurface surfaceFor(JobKind kind);

    // Cancels every running job and waits for the workers, keeping the window thread's
    // events flowing meanwhile. Called when the program quits; later clicks start nothing.
    void shutdownJobs();
    JobRunner& runner() { return runner_; }

  signals:
    // Each text as the status label takes it, on the window thread.
    void statusTextShown(const QString& text);

  public:
    // The hidden top-level menus the lists pop up on a right click.
    QMenu* regionalMenu() const { return regionalMenu_; }
    QMenu* batchMenu() const { return batchMenu_; }
    QMenu* relatedMenu() const { return relatedMenu_; }

    lists::CheckListView* regionalList() const { return regionalList_; }
    lists::CheckListView* batchList() const { return batchList_; }
    lists::CheckListView* relatedList() const { return relatedList_; }

  private:
    struct RegisteredJob {
        JobBody body;
        JobBody beforeLock;
    };

    void buildRegionalPage(QWidget* page);
    void buildBatchPage(QWidget* page);
    void buildStandardPlanPage(QWidget* page);
    void buildRelatedPage(QWidget* page);
    void buildMenus();
    void bindListCommands();
    void startJob(JobKind kind);
    // Hands one run to the runner: its run lock, surface and the job start hook.
    void launch(JobKind kind, JobStart start);
    void startBatchJob();
    JobInputs readInputs(JobKind kind);
    std::mutex& runLockOf(JobKind kind) const;

    // Declared before the runner so that it outlives the workers' last calls.
    lists::GuiThreadCalls calls_;
    JobRunner runner_;
    bool closing_ = false;  // set once the jobs are shut down; no message box after that
    RegisteredJob jobs_[5];
    std::function<void()> bringUpMainWindow_;
    std::function<void(const Text&)> setLoginCaption_;
    std::function<void(JobKind, JobStart&)> jobStartHook_;

    QTabWidget* tabs_ = nullptr;
    QLabel* status_ = nullptr;
    QPlainTextEdit* regionalKeywords_ = nullptr;
    QComboBox* regionalDates_ = nullptr;
    QComboBox* regionalDelays_ = nullptr;
    QCheckBox* mergeMode_ = nullptr;
    QPlainTextEdit* batchKeywords_ = nullptr;
    QComboBox* batchDates_ = nullptr;
    QComboBox* batchDelays_ = nullptr;
    QPlainTextEdit* relatedKeywords_ = nullptr;
    QComboBox* relatedDates_ = nullptr;
    QComboBox* relatedDelays_ = nullptr;
    QPlainTextEdit* wordList_ = nullptr;
    lists::CheckListView* regionalList_ = nullptr;
    lists::CheckListView* batchList_ = nullptr;
    lists::CheckListView* relatedList_ = nullptr;
    QMenu* regionalMenu_ = nullptr;
    QMenu* batchMenu_ = nullptr;
    QMenu* relatedMenu_ = nullptr;
    // The range check of each list; armed and stepped only on the window thread.
    RangeCheckState regionalRange_, batchRange_, relatedRange_;
};

}  // namespace korvalo
