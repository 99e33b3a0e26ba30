#include "advanced/run_panel.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "queries/progress_text.h"
#include "ui/qt_text.h"

namespace korvalo {

RunPanel::RunPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("runPanel"));
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("runProgress"));
    bar_->setAccessibleName(QStringLiteral("查询进度"));
    bar_->setGeometry(0, 0, 284, 20);
    bar_->setRange(0, 1);
    bar_->setValue(0);
    bar_->setFormat(QStringLiteral("已查询 %v/%m"));
    bar_->setTextVisible(false);

    time_ = new QLabel(this);
    time_->setObjectName(QStringLiteral("runTime"));
    time_->setGeometry(0, 22, 284, 18);
    time_->setTextFormat(Qt::PlainText);

    const auto button = [this](const char* name, const QString& text, const QRect& rect) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromUtf8(name));
        b->setGeometry(rect);
        b->setEnabled(false);
        return b;
    };
    resume_ = button("runResume", QStringLiteral("开始"), QRect(0, 44, 52, 28));
    resume_->setToolTip(QStringLiteral("完成验证后，从暂停的关键词继续查询"));
    retry_ = button("runRetryFailed", QStringLiteral("重试失败的关键词"), QRect(56, 44, 112, 28));
    continue_ = button("runContinue", QStringLiteral("继续未完成的查询"), QRect(172, 44, 112, 28));

    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, [this] { showTime(); });
}

void RunPanel::runStarted(long long total) {
    running_ = true;
    done_ = 0;
    total_ = total;
    delayedMs_ = 0;
    delayAheadMs_ = 0;
    bar_->setRange(0, static_cast<int>(total > 0 ? total : 1));
    bar_->setValue(0);
    bar_->setTextVisible(true);
    clock_.start();
    tick_.start();
    resume_->setEnabled(true);
    retry_->setEnabled(false);
    continue_->setEnabled(false);
    showTime();
}

void RunPanel::progressed(const RunProgress& progress, long long delayedMs) {
    const long long done = progress.done;
    const long long total = progress.total;
    done_ = done;
    total_ = total;
    delayedMs_ = delayedMs;
    delayAheadMs_ = progress.delayAheadMs;
    bar_->setRange(0, static_cast<int>(total > 0 ? total : 1));
    bar_->setValue(static_cast<int>(total > 0 ? done : 1));
    showTime();
}

void RunPanel::runEnded(long long failed, long long unfinished) {
    running_ = false;
    elapsedAtEnd_ = clock_.isValid() ? clock_.elapsed() : 0;
    tick_.stop();
    if (total_ == 0) bar_->setValue(bar_->maximum());  // nothing to ask is a whole run
    resume_->setEnabled(false);
    setOffers(failed, unfinished);
    showTime();
}

void RunPanel::setOffers(long long failed, long long unfinished) {
    retry_->setEnabled(!running_ && failed > 0);
    continue_->setEnabled(!running_ && unfinished > 0);
    retry_->setToolTip(failed > 0 ? QStringLiteral("%1个关键词查询失败").arg(failed) : QString());
    continue_->setToolTip(unfinished > 0 ? QStringLiteral("%1个关键词还未查询").arg(unfinished)
                                         : QString());
}

void RunPanel::showTime() {
    if (!clock_.isValid()) return;
    const long long elapsed = running_ ? clock_.elapsed() : elapsedAtEnd_;
    time_->setText(
        toQString(runTimeText(elapsed, done_, total_, running_, delayedMs_, delayAheadMs_)));
}

}  // namespace korvalo
