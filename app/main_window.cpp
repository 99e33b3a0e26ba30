/*
 * Builds the main window's fixed form and turns its buttons and combo boxes into keyword book
 * calls or signals for the rest of the program. Each book action opens a fresh RecordStore on the
 * data root and clock for that one click, so nothing read from the book is kept between clicks.
 * The login state is the login button's caption, mirrored in caption_ under captionMutex_ so other
 * threads can read it; a caption set from another thread is handed to the window thread and the
 * caller waits there. The plan window is made on first demand and deletes itself when closed, and
 * the QPointer then reads null.
 */
#include "app/main_window.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>

#include "app/plan_window.h"
#include "book/record_store.h"
#include "book/store_messages.h"
#include "ui/clickable_label.h"
#include "ui/form_captions.h"
#include "ui/form_layout.h"
#include "ui/qt_text.h"
#include "ui/ui_seams.h"

namespace korvalo::ui {
namespace {

// addItems on an empty box makes the first item current, so the index is reset to -1: the box then
// shows nothing, and runOperation ignores a click while showView asks for a choice, until the user
// picks an item.
QComboBox* listCombo(QWidget* parent, const QStringList& items = {}) {
    auto* combo = new QComboBox(parent);
    combo->addItems(items);
    combo->setCurrentIndex(-1);
    return combo;
}

}  // namespace

MainWindow::MainWindow(const Clock& clock, std::filesystem::path dataRoot, QWidget* parent)
    : QMainWindow(parent), clock_(clock), dataRoot_(std::move(dataRoot)) {
    setWindowTitle(QStringLiteral("Korvalo--直通车数据整合软件"));
    setFont(formFont());
    buildForm();
    setGeometry(50, 50, 1050, 679);
}

void MainWindow::buildForm() {
    QMenu* planMenu = menuBar()->addMenu(QStringLiteral("计划管理"));
    QAction* editPlans = planMenu->addAction(QStringLiteral("编辑管理"));
    connect(editPlans, &QAction::triggered, this, &MainWindow::openPlanWindow);

    auto* form = new QWidget(this);
    setCentralWidget(form);

    // The copy starts equal to the button's text; loginButtonClicked compares the copy, so this
    // starting caption leads to the login window, not the advanced one.
    caption_ = QStringLiteral("登陆直通车解锁高级功能");
    loginButton_ = placed(new QPushButton(caption_, form), "按钮2", 872, 12, 160, 24);
    placeCaption(form, QStringLiteral("已存在计划名："), "透明标签2", 9, 14, 85, 32);
    plans_ = placed(listCombo(form), "组合框1", 96, 23, 152, 20);
    placeCaption(form, QStringLiteral("该计划所有商品id："), "透明标签3", 269, 18, 102, 32);
    productIds_ = placed(listCombo(form), "组合框2", 380, 27, 152, 20);
    refreshPicture_ = placed(new ClickableLabel(form), "图片框1", 536, 19, 40, 32);
    pagePicture_ = placed(new ClickableLabel(form), "图片框2", 584, 22, 25, 25);

    // The controls placed into the group box below take coordinates inside it, not inside the
    // form.
    auto* records =
        placed(new QGroupBox(QStringLiteral("操作记录"), form), "分组框1", 8, 56, 1032, 560);
    placeCaption(records, QStringLiteral("操作选项："), "透明标签1", 9, 24, 56, 24);
    operations_ = placed(
        listCombo(records, {QStringLiteral("删除关键词"), QStringLiteral("添加关键词"),
                            QStringLiteral("记录优质关键词"), QStringLiteral("添加日志备注")}),
        "组合框3", 70, 26, 115, 20);
    auto* runButton =
        placed(new QPushButton(QStringLiteral("执行"), records), "按钮1", 196, 21, 104, 28);
    placeCaption(records, QStringLiteral("操作选项："), "透明标签4", 325, 24, 56, 24);
    views_ = placed(
        listCombo(records, {QStringLiteral("日志"), QStringLiteral("投放关键词"),
                            QStringLiteral("已删除关键词"), QStringLiteral("查看优质关键词")}),
        "组合框4", 386, 26, 115, 20);
    auto* viewButton =
        placed(new QPushButton(QStringLiteral("查看"), records), "按钮4", 510, 21, 104, 28);
    editBox_ = placed(new QPlainTextEdit(records), "编辑框1", 7, 53, 793, 496);
    productPicture_ = placed(new QLabel(records), "图片框3", 814, 345, 200, 200);

    plans_->setAccessibleName(QStringLiteral("计划名"));
    productIds_->setAccessibleName(QStringLiteral("宝贝id"));
    operations_->setAccessibleName(QStringLiteral("操作选项"));
    views_->setAccessibleName(QStringLiteral("查看选项"));
    editBox_->setAccessibleName(QStringLiteral("关键词与记录"));
    refreshPicture_->setAccessibleName(QStringLiteral("刷新计划列表"));
    refreshPicture_->setToolTip(QStringLiteral("刷新计划列表"));
    refreshPicture_->setPixmap(refreshIcon(24));
    pagePicture_->setAccessibleName(QStringLiteral("打开宝贝页面"));
    pagePicture_->setToolTip(QStringLiteral("打开宝贝页面"));
    pagePicture_->setPixmap(openPageIcon(21));
    for (ClickableLabel* picture : {refreshPicture_, pagePicture_}) {
        picture->setAlignment(Qt::AlignCenter);
        picture->setCursor(Qt::PointingHandCursor);
    }
    productPicture_->setAccessibleName(QStringLiteral("宝贝主图"));
    productPicture_->setAlignment(Qt::AlignCenter);
    productPicture_->setFrameShape(QFrame::StyledPanel);  // shows where the picture goes

    connect(loginButton_, &QPushButton::clicked, this, &MainWindow::loginButtonClicked);
    connect(refreshPicture_, &ClickableLabel::leftPressed, this, &MainWindow::refreshPlans);
    // activated comes only from the user's choice, so refilling the plan list by code does not
    // refill the product ids.
    connect(plans_, &QComboBox::activated, this, &MainWindow::showProducts);
    connect(productIds_, &QComboBox::activated, this, [this] {
        if (!productIds_->currentText().isEmpty()) emit productChosen(productIds_->currentText());
    });
    connect(pagePicture_, &ClickableLabel::leftPressed, this, [this] {
        if (!productIds_->currentText().isEmpty())
            emit productPageRequested(productIds_->currentText());
    });
    connect(runButton, &QPushButton::clicked, this, &MainWindow::runOperation);
    // currentTextChanged also fires when fillCombo refills or empties a box, so choosing a plan
    // that refills the product list can emit bookChoiceChanged twice, once per box.
    for (QComboBox* combo : {plans_, productIds_})
        connect(combo, &QComboBox::currentTextChanged, this,
                [this] { emit bookChoiceChanged(chosenPlan(), chosenProductId()); });
    connect(viewButton, &QPushButton::clicked, this, &MainWindow::showView);
}

void MainWindow::setLoginStateCaption(const QString& caption) {
    // The call repeats itself on the window thread, where it takes the ordinary path below, and
    // only then does the caller continue; the widget itself is touched only on the window thread.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, caption] { setLoginStateCaption(caption); }, Qt::BlockingQueuedConnection);
        return;
    }
    {
        // The lock guards only the copy that other threads read, and is released before the widget
        // is changed.
        std::lock_guard lock(captionMutex_);
        caption_ = caption;
    }
    loginButton_->setText(caption);
}

QString MainWindow::loginStateCaption() const {
    std::lock_guard lock(captionMutex_);
    return caption_;
}

QString MainWindow::chosenPlan() const {
    return plans_->currentText();
}

QString MainWindow::chosenProductId() const {
    return productIds_->currentText();
}

PlanWindow* MainWindow::planWindow() const {
    return planWindow_.data();
}

void MainWindow::bringToFront() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void MainWindow::openPlanWindow() {
    if (!planWindow_) {
        planWindow_ = new PlanWindow(clock_, dataRoot_, this);
        planWindow_->setAttribute(Qt::WA_DeleteOnClose);
        connect(planWindow_, &PlanWindow::productPageRequested, this,
                &MainWindow::productPageRequested);
    }
    planWindow_->show();
    planWindow_->raise();
    planWindow_->activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    emit closed();
}

void MainWindow::loginButtonClicked() {
    // Only this exact text opens the advanced window; any other caption, the starting one
    // included, asks for a login.
    if (loginStateCaption() == kLoggedInCaption)
        emit advancedWindowRequested();
    else
        emit loginWindowRequested();
}

void MainWindow::refreshPlans() {
    // The message is shown even when the book has no plans and the list is left empty.
    RecordStore store(dataRoot_, clock_);
    fillCombo(plans_, store.plans());
    seams().message(this, QStringLiteral("刷新完毕"));
}

void MainWindow::showProducts() {
    RecordStore store(dataRoot_, clock_);
    // The plan text is used as it stands; an empty choice is passed to the store unchanged.
    fillCombo(productIds_, store.productIds(toText(plans_->currentText())));
}

void MainWindow::runOperation() {
    // -1 means nothing is chosen, and the click then does nothing, without any message.
    const int operation = operations_->currentIndex();
    if (operation < 0) return;
    RecordStore store(dataRoot_, clock_);
    const Text plan = toText(plans_->currentText());
    const Text productId = toText(productIds_->currentText());
    const Text typed = toCrLfText(editBox_->toPlainText());
    StoreResult r;
    QString success;
    // The cases follow the order of the items of operations_ (delete, add, good keywords, log
    // note); reordering those items changes which store call runs. Good keywords report the same
    // success text as adding.
    switch (operation) {
        case 0:
            r = store.deleteKeywords(plan, productId, typed);
            success = QStringLiteral("关键词删除成功");
            break;
        case 1:
            r = store.addKeywords(plan, productId, typed);
            success = QStringLiteral("关键词添加成功");
            break;
        case 2:
            r = store.recordGoodKeywords(plan, productId, typed);
            success = QStringLiteral("关键词添加成功");
            break;
        default:
            r = store.addLogNote(plan, productId, typed);
            success = QStringLiteral("备注添加成功");
            break;
    }
    // Either the success text or the store's problem is shown, never both.
    if (r.done())
        seams().message(this, success);
    else
        showStoreProblem(this, r);
}

void MainWindow::showView() {
    // The view index is cast straight to BookView, so the order of views_' items must match that
    // enum's values: index 2, for example, gives the third enumerator.
    const int view = views_->currentIndex();
    if (view < 0) {
        seams().message(this, QStringLiteral("请选择需要查看的项目"));
        return;
    }
    RecordStore store(dataRoot_, clock_);
    const ViewResult v =
        store.view(toText(plans_->currentText()), toText(productIds_->currentText()),
                   static_cast<BookView>(view));
    if (!v.result.done()) {
        showStoreProblem(this, v.result);
        return;
    }
    // The edit box is replaced only when the view was read; on failure it keeps what it showed.
    editBox_->setPlainText(toEditText(v.text));
    seams().message(this, QStringLiteral("加载完毕"));
}

}  // namespace korvalo::ui
