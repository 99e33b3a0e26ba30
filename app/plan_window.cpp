/*
 * Manages the book's plans and their product ids in a separate window: names are typed or picked
 * in two editable combo boxes, and the create and delete buttons pass them to a RecordStore opened
 * for that click. After a create or delete, the affected list is refilled from the book and the
 * store's result reported. A delete first checks the name through the store, then asks the user to
 * confirm the irreversible warning.
 */
#include "app/plan_window.h"

#include <QComboBox>
#include <QPushButton>

#include "book/record_store.h"
#include "book/store_messages.h"
#include "ui/clickable_label.h"
#include "ui/form_captions.h"
#include "ui/form_layout.h"
#include "ui/qt_text.h"
#include "ui/ui_seams.h"

namespace korvalo::ui {
namespace {

const QString kDeleteWarning = QStringLiteral("删除数据不可恢复请谨慎操作");

}  // namespace

// Qt::Window makes it a top-level window of its own while it stays a child of its parent, which
// owns it.
PlanWindow::PlanWindow(const Clock& clock, std::filesystem::path dataRoot, QWidget* parent)
    : QWidget(parent, Qt::Window), clock_(clock), dataRoot_(std::move(dataRoot)) {
    setWindowTitle(QStringLiteral("计划管理"));
    setFont(formFont());
    setGeometry(50, 50, 516, 134);

    placeCaption(this, QStringLiteral("已存在计划名："), "透明标签2", 40, 12, 85, 32);
    plans_ = placed(new QComboBox(this), "组合框1", 127, 21, 152, 20);
    auto* createPlanButton =
        placed(new QPushButton(QStringLiteral("创建"), this), "按钮1", 296, 18, 72, 24);
    auto* deletePlanButton =
        placed(new QPushButton(QStringLiteral("删除"), this), "按钮2", 377, 18, 72, 24);
    placeCaption(this, QStringLiteral("该计划所有商品id："), "透明标签3", 16, 53, 102, 32);
    productIds_ = placed(new QComboBox(this), "组合框2", 127, 62, 152, 20);
    auto* createProductButton =
        placed(new QPushButton(QStringLiteral("创建"), this), "按钮3", 298, 58, 72, 24);
    auto* deleteProductButton =
        placed(new QPushButton(QStringLiteral("删除"), this), "按钮4", 379, 58, 72, 24);
    pagePicture_ = placed(new ClickableLabel(this), "图片框1", 464, 56, 32, 24);

    // Typed names become entries only through the create buttons, never by pressing Enter.
    for (QComboBox* combo : {plans_, productIds_}) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
    }
    plans_->setAccessibleName(QStringLiteral("计划名"));
    productIds_->setAccessibleName(QStringLiteral("宝贝id"));
    pagePicture_->setAccessibleName(QStringLiteral("打开宝贝页面"));
    pagePicture_->setToolTip(QStringLiteral("打开宝贝页面"));
    pagePicture_->setPixmap(openPageIcon(20));
    pagePicture_->setAlignment(Qt::AlignCenter);
    pagePicture_->setCursor(Qt::PointingHandCursor);

    connect(plans_, &QComboBox::activated, this, &PlanWindow::showProducts);
    connect(createPlanButton, &QPushButton::clicked, this, &PlanWindow::createPlan);
    connect(deletePlanButton, &QPushButton::clicked, this, &PlanWindow::deletePlan);
    connect(createProductButton, &QPushButton::clicked, this, &PlanWindow::createProductId);
    connect(deleteProductButton, &QPushButton::clicked, this, &PlanWindow::deleteProductId);
    connect(pagePicture_, &ClickableLabel::leftPressed, this, [this] {
        if (!productIds_->currentText().isEmpty())
            emit productPageRequested(productIds_->currentText());
    });

    // Only the plans are loaded here; the product list stays empty until a plan is picked.
    RecordStore store(dataRoot_, clock_);
    fillCombo(plans_, store.plans());
}

void PlanWindow::showProducts() {
    RecordStore store(dataRoot_, clock_);
    fillCombo(productIds_, store.productIds(toText(plans_->currentText())));
}

void PlanWindow::createPlan() {
    RecordStore store(dataRoot_, clock_);
    const StoreResult r = store.createPlan(toText(plans_->currentText()));
    // NothingToDo ends the click silently: no message and no refill.
    if (r.outcome == StoreOutcome::NothingToDo) return;
    showOutcome(plans_, r);
}

void PlanWindow::deletePlan() {
    const Text plan = toText(plans_->currentText());
    // An empty plan name does nothing without a message, unlike the product commands, which
    // explain what is missing.
    if (plan.empty()) return;
    RecordStore store(dataRoot_, clock_);
    // The name check runs before the question, so an unknown or bad name is reported without
    // asking.
    if (!confirmDelete(store.checkPlan(plan))) return;
    showOutcome(plans_, store.deletePlan(plan));
}

void PlanWindow::createProductId() {
    if (!planAndProductTyped()) return;
    RecordStore store(dataRoot_, clock_);
    showOutcome(productIds_, store.createProductId(toText(plans_->currentText()),
                                                   toText(productIds_->currentText())));
}

void PlanWindow::deleteProductId() {
    if (!planAndProductTyped()) return;
    RecordStore store(dataRoot_, clock_);
    const Text plan = toText(plans_->currentText());
    const Text productId = toText(productIds_->currentText());
    if (!confirmDelete(store.checkPlanAndProduct(plan, productId))) return;
    showOutcome(productIds_, store.deleteProductId(plan, productId));
}

// Only checks that both texts are non-empty, plan first; whether the names are valid is left to
// the store.
bool PlanWindow::planAndProductTyped() {
    if (plans_->currentText().isEmpty()) {
        seams().message(this, QStringLiteral("请选择一个计划名"));
        return false;
    }
    if (productIds_->currentText().isEmpty()) {
        seams().message(this, QStringLiteral("请输入宝贝id"));
        return false;
    }
    return true;
}

// True only when the store accepted the name and the user answered yes.
bool PlanWindow::confirmDelete(const StoreResult& nameCheck) {
    if (!nameCheck.done()) {
        showStoreProblem(this, nameCheck);
        return false;
    }
    return seams().askYesNo(this, kDeleteWarning);
}

void PlanWindow::showOutcome(QComboBox* combo, const StoreResult& r) {
    // A refused name leaves the list as it is, so the typed text can be corrected.
    if (r.outcome != StoreOutcome::BadName) {
        RecordStore store(dataRoot_, clock_);
        // The combo passed in picks the list: plans_ gets all plans, the product box gets the ids
        // of the plan text shown now.
        fillCombo(combo, combo == plans_ ? store.plans()
                                         : store.productIds(toText(plans_->currentText())));
    }
    // Reached for every outcome, after any refill, so the message comes with the list already
    // updated.
    showStoreProblem(this, r);
}

}  // namespace korvalo::ui
