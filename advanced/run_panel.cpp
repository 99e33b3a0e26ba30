/*
 * Builds a fixed-geometry strip with a progress bar, a time label, a hidden failure-count button
 * and three disabled command buttons. The owner drives it in order: runStarted resets the counters
 * and starts a one-second clock tick and a 200 ms pause poll; progressed moves the bar and the
 * time; runEnded freezes the elapsed time, stops both timers and enables retry and continue
 * through setOffers. The stored failed-keyword list feeds the count, its tool tip, both copy forms
 * and the list window, which is built on first use.
 */
#include "advanced/run_panel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "queries/progress_text.h"
#include "ui/qt_text.h"
#include "ui/ui_seams.h"

namespace korvalo {
namespace {

// The tool tip lists this many failed keywords; the window lists them all.
constexpr int kTipLines = 15;

// One display line for the tool tip and the list window, with a full-width colon before the
// reason. The clipboard form in failedLines uses a tab instead.
QString lineOf(const FailedKeyword& f) {
    return f.reason.isEmpty() ? f.keyword : f.keyword + QStringLiteral("：") + f.reason;
}

}  // namespace

RunPanel::RunPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("runPanel"));
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("runProgress"));
    bar_->setAccessibleName(QStringLiteral("查询进度"));
    bar_->setGeometry(0, 0, 284, 20);
    // A range of 0..1 at value 0 shows an empty bar before any run; the text stays hidden until
    // runStarted.
    bar_->setRange(0, 1);
    bar_->setValue(0);
    // %v and %m are filled in by QProgressBar with the value and the maximum, e.g. "已查询 3/10".
    bar_->setFormat(QStringLiteral("已查询 %v/%m"));
    bar_->setTextVisible(false);

    time_ = new QLabel(this);
    time_->setObjectName(QStringLiteral("runTime"));
    time_->setGeometry(0, 22, 196, 18);
    time_->setTextFormat(Qt::PlainText);

    // The failure count: a click lists the keywords with their reasons, its menu copies them.
    failures_ = new QToolButton(this);
    failures_->setObjectName(QStringLiteral("runFailures"));
    failures_->setAccessibleName(QStringLiteral("查询失败的关键词"));
    failures_->setGeometry(198, 21, 86, 20);
    failures_->setAutoRaise(true);
    failures_->setStyleSheet(QStringLiteral(
        "QToolButton { color: #c0392b; } QToolButton::menu-indicator { image: none; }"));
    failures_->setCursor(Qt::PointingHandCursor);
    // Right-clicking lists the three actions added below, so no separate menu object is needed.
    failures_->setContextMenuPolicy(Qt::ActionsContextMenu);
    failures_->hide();
    // Each action is parented to and added on the failure button, so it shows in that button's
    // context menu.
    const auto action = [this](const char* name, const QString& text) {
        auto* a = new QAction(text, failures_);
        a->setObjectName(QString::fromUtf8(name));
        failures_->addAction(a);
        return a;
    };
    connect(action("showFailedKeywords", QStringLiteral("查看失败的关键词和原因")),
            &QAction::triggered, this, [this] { showFailedKeywords(); });
    connect(action("copyFailedKeywords", QStringLiteral("复制失败的关键词")), &QAction::triggered,
            this, [this] { ui::seams().setClipboardText(failedLines(false)); });
    connect(action("copyFailedReasons", QStringLiteral("复制失败的关键词和原因")),
            &QAction::triggered, this, [this] { ui::seams().setClipboardText(failedLines(true)); });
    connect(failures_, &QToolButton::clicked, this, [this] { showFailedKeywords(); });

    // All three commands start disabled; only refreshPause and setOffers enable them.
    const auto button = [this](const char* name, const QString& text, const QRect& rect) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromUtf8(name));
        b->setGeometry(rect);
        b->setEnabled(false);
        return b;
    };
    resume_ = button("runResume", QStringLiteral("继续查询"), QRect(0, 44, 64, 28));
    resume_->setToolTip(QStringLiteral("查询暂停时可用：完成验证后，从暂停的关键词继续查询"));
    retry_ = button("runRetryFailed", QStringLiteral("重试失败的关键词"), QRect(66, 44, 108, 28));
    continue_ = button("runContinue", QStringLiteral("继续未完成的查询"), QRect(176, 44, 108, 28));
    // Once clicked the run goes on; the next pause enables it again.
    connect(resume_, &QPushButton::clicked, this, [this] { resume_->setEnabled(false); });

    // Redraws the time once a second so the elapsed time advances between progress reports.
    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, [this] { showTime(); });
    // A pause may also come from the list's menu ("暂停"), which tells no one.
    pauseCheck_.setInterval(200);
    connect(&pauseCheck_, &QTimer::timeout, this, &RunPanel::refreshPause);
}

// Needs a running run and a paused test that answers true; with no test set, the button stays off.
void RunPanel::refreshPause() {
    resume_->setEnabled(running_ && paused_ && paused_());
}

// Clears the failed keywords and the offers from the previous run or session before this run
// reports any.
void RunPanel::runStarted(long long total) {
    running_ = true;
    done_ = 0;
    total_ = total;
    delayedMs_ = 0;
    delayAheadMs_ = 0;
    // A run of 0 keywords still gets a maximum of 1, because a 0..0 range would turn the bar into
    // a busy indicator.
    bar_->setRange(0, static_cast<int>(total > 0 ? total : 1));
    bar_->setValue(0);
    bar_->setTextVisible(true);
    clock_.start();
    tick_.start();
    pauseCheck_.start();
    refreshPause();
    retry_->setEnabled(false);
    continue_->setEnabled(false);
    setFailedKeywords({});
    showTime();
}

// Called with the failure count's own update from the window thread; it takes the total from the
// progress, not from runStarted.
void RunPanel::progressed(const RunProgress& progress, long long delayedMs) {
    const long long done = progress.done;
    const long long total = progress.total;
    done_ = done;
    total_ = total;
    delayedMs_ = delayedMs;
    delayAheadMs_ = progress.delayAheadMs;
    bar_->setRange(0, static_cast<int>(total > 0 ? total : 1));
    // With total 0 the value is 1 in a 0..1 range, so the bar shows full instead of empty.
    bar_->setValue(static_cast<int>(total > 0 ? done : 1));
    showTime();
}

void RunPanel::runEnded(long long failed, long long unfinished) {
    running_ = false;
    // Keeps the final duration so showTime stops counting after the run while still showing the
    // time it took.
    elapsedAtEnd_ = clock_.isValid() ? clock_.elapsed() : 0;
    tick_.stop();
    pauseCheck_.stop();
    // Only a run that never reported progress and had total 0 reaches here with the bar not yet
    // full.
    if (total_ == 0) bar_->setValue(bar_->maximum());  // nothing to ask is a whole run
    resume_->setEnabled(false);
    setOffers(failed, unfinished);
    showTime();
}

// While running_ is true both buttons stay disabled, but their tool tips still take the new
// counts; runEnded clears running_ first so that its call can enable them.
void RunPanel::setOffers(long long failed, long long unfinished) {
    retry_->setEnabled(!running_ && failed > 0);
    continue_->setEnabled(!running_ && unfinished > 0);
    retry_->setToolTip(failed > 0 ? QStringLiteral("%1个关键词查询失败").arg(failed) : QString());
    continue_->setToolTip(unfinished > 0 ? QStringLiteral("%1个关键词还未查询").arg(unfinished)
                                         : QString());
}

void RunPanel::setFailedKeywords(std::vector<FailedKeyword> failed) {
    failed_ = std::move(failed);
    showFailures();
}

// Each line ends in CRLF, the last one included; e.g. "a" with reason "x" and "b" with none gives
// "a\tx\r\nb\r\n" when withReasons is true, and "a\r\nb\r\n" when it is false.
QString RunPanel::failedLines(bool withReasons) const {
    QString text;
    for (const FailedKeyword& f : failed_) {
        text += f.keyword;
        if (withReasons && !f.reason.isEmpty()) text += QLatin1Char('\t') + f.reason;
        text += QStringLiteral("\r\n");
    }
    return text;
}

// Refreshes every view of the list: count button, tool tip and, when open, the list window's text
// and title.
void RunPanel::showFailures() {
    const int count = static_cast<int>(failed_.size());
    failures_->setVisible(count > 0);
    failures_->setText(QStringLiteral("%1个失败").arg(count));
    QStringList tip;
    // With 20 failures the tip shows the first 15 lines, then "……共20个", then the click/right-click
    // hint.
    for (int i = 0; i < count && i < kTipLines; ++i) tip << lineOf(failed_[i]);
    if (count > kTipLines) tip << QStringLiteral("……共%1个").arg(count);
    tip << QStringLiteral("（点击查看全部，右键复制）");
    failures_->setToolTip(count > 0 ? tip.join(QLatin1Char('\n')) : QString());
    // The window finds its text box by type, so it must keep only one QPlainTextEdit.
    if (failedWindow_) {
        if (auto* list = failedWindow_->findChild<QPlainTextEdit*>()) {
            QStringList lines;
            for (const FailedKeyword& f : failed_) lines << lineOf(f);
            list->setPlainText(lines.join(QLatin1Char('\n')));
        }
        failedWindow_->setWindowTitle(QStringLiteral("查询失败的关键词（%1个）").arg(count));
    }
}

// Reuses the open window if there is one; otherwise builds it, fills it through showFailures, and
// then shows and raises it either way.
QWidget* RunPanel::showFailedKeywords() {
    if (!failedWindow_) {
        // A small window of its own beside the advanced window, never blocking it.
        auto* w = new QWidget(window(), Qt::Tool);
        w->setObjectName(QStringLiteral("failedKeywordsWindow"));
        // Closing deletes the window; the destroyed handler below then clears failedWindow_ so the
        // next call builds a fresh one.
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->resize(420, 320);
        auto* layout = new QVBoxLayout(w);
        auto* list = new QPlainTextEdit(w);
        list->setObjectName(QStringLiteral("failedKeywordsText"));
        list->setReadOnly(true);
        list->setLineWrapMode(QPlainTextEdit::NoWrap);
        layout->addWidget(list, 1);
        auto* buttons = new QHBoxLayout;
        auto* copyWords = new QPushButton(QStringLiteral("复制关键词"), w);
        copyWords->setObjectName(QStringLiteral("copyFailedKeywordsButton"));
        auto* copyAll = new QPushButton(QStringLiteral("复制关键词和原因"), w);
        copyAll->setObjectName(QStringLiteral("copyFailedReasonsButton"));
        auto* close = new QPushButton(QStringLiteral("关闭"), w);
        buttons->addWidget(copyWords);
        buttons->addWidget(copyAll);
        buttons->addStretch(1);
        buttons->addWidget(close);
        layout->addLayout(buttons);
        connect(copyWords, &QPushButton::clicked, this,
                [this] { ui::seams().setClipboardText(failedLines(false)); });
        connect(copyAll, &QPushButton::clicked, this,
                [this] { ui::seams().setClipboardText(failedLines(true)); });
        connect(close, &QPushButton::clicked, w, &QWidget::close);
        failedWindow_ = w;
        // Without this reset, failedWindow_ would dangle after the window is closed and deleted.
        connect(w, &QObject::destroyed, this, [this] { failedWindow_ = nullptr; });
        showFailures();
    }
    failedWindow_->show();
    failedWindow_->raise();
    failedWindow_->activateWindow();
    return failedWindow_;
}

// The clock is only started by runStarted, so nothing is drawn before the first run.
void RunPanel::showTime() {
    if (!clock_.isValid()) return;
    const long long elapsed = running_ ? clock_.elapsed() : elapsedAtEnd_;
    time_->setText(
        toQString(runTimeText(elapsed, done_, total_, running_, delayedMs_, delayAheadMs_)));
}

}  // namespace korvalo
