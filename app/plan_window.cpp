#include "app/plan_window.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "app/clickable_label.h"
#include "app/form_layout.h"
#include "app/qt_text.h"
#include "app/record_store.h"
#include "app/shared_state.h"
#include "app/store_messages.h"
#include "app/ui_seams.h"

namespace korvalo::ui {
namespace {

const QString kDeleteWarning = QStringLiteral("删除数据不可恢复请谨慎操作");

QLabel* label(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

// Places a caption label and keeps its text within the form's width.
void placeLabel(QWidget* parent, const QString& text, const char* formName, int x, int y, int w,
                int h) {
    fitCaption(placed(label(parent, text), formName, x, y, w, h));
}

}  // namespace

PlanWindow::PlanWindow(const Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::Window), clock_(clock) {
    setWindowTitle(QStringLiteral("计划管理"));
    setFont(formFont());
    setGeometry(50, 50, 516, 134);

    placeLabel(this, QStringLiteral("已存在计划名："), "透明标签2", 40, 12, 85, 32);
    plans_ = placed(new QComboBox(this), "组合框1", 127, 21, 152, 20);
    auto* createPlanButton =
        placed(new QPushButton(QStringLiteral("创建"), this), "按钮1", 296, 18, 72, 24);
    auto* deletePlanButton =
        placed(new QPushButton(QStringLiteral("删除"), this), "按钮2", 377, 18, 72, 24);
    placeLabel(this, QStringLiteral("该计划所有商品id："), "透明标签3", 16, 53, 102, 32);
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

    RecordStore store(sharedState().dataRoot, clock_);
    fillCombo(plans_, store.plans());
}

void PlanWindow::showProducts() {
    RecordStore store(sharedState().dataRoot, clock_);
    fillCombo(productIds_, store.productIds(toText(plans_->currentText())));
}

void PlanWindow::createPlan() {
    RecordStore store(sharedState().dataRoot, clock_);
    const StoreResult r = store.createPlan(toText(plans_->currentText()));
    if (r.outcome == StoreOutcome::NothingToDo) return;
    if (r.outcome != StoreOutcome::BadName) fillCombo(plans_, store.plans());
    if (const QString problem = storeProblemMessage(r); !problem.isEmpty())
        seams().message(this, problem);
}

void PlanWindow::deletePlan() {
    const Text plan = toText(plans_->currentText());
    if (plan.empty()) return;
    RecordStore store(sharedState().dataRoot, clock_);
    if (StoreResult check = store.checkPlan(plan); !check.done()) {
        seams().message(this, storeProblemMessage(check));
        return;
    }
    if (!seams().askYesNo(this, kDeleteWarning)) return;
    const StoreResult r = store.deletePlan(plan);
    fillCombo(plans_, store.plans());
    if (const QString problem = storeProblemMessage(r); !problem.isEmpty())
        seams().message(this, problem);
}

void PlanWindow::createProductId() {
    if (plans_->currentText().isEmpty()) {
        seams().message(this, QStringLiteral("请选择一个计划名"));
        return;
    }
    if (productIds_->currentText().isEmpty()) {
        seams().message(this, QStringLiteral("请输入宝贝id"));
        return;
    }
    RecordStore store(sharedState().dataRoot, clock_);
    const Text plan = toText(plans_->currentText());
    const StoreResult r = store.createProductId(plan, toText(productIds_->currentText()));
    if (r.outcome != StoreOutcome::BadName) fillCombo(productIds_, store.productIds(plan));
    if (const QString problem = storeProblemMessage(r); !problem.isEmpty())
        seams().message(this, problem);
}

void PlanWindow::deleteProductId() {
    if (plans_->currentText().isEmpty()) {
        seams().message(this, QStringLiteral("请选择一个计划名"));
        return;
    }
    if (productIds_->currentText().isEmpty()) {
        seams().message(this, QStringLiteral("请输入宝贝id"));
        return;
    }
    RecordStore store(sharedState().dataRoot, clock_);
    const Text plan = toText(plans_->currentText());
    const Text productId = toText(productIds_->currentText());
    if (StoreResult check = store.checkPlanAndProduct(plan, productId); !check.done()) {
        seams().message(this, storeProblemMessage(check));
        return;
    }
    if (!seams().askYesNo(this, kDeleteWarning)) return;
    const StoreResult r = store.deleteProductId(plan, productId);
    fillCombo(productIds_, store.productIds(plan));
    if (const QString problem = storeProblemMessage(r); !problem.isEmpty())
        seams().message(this, problem);
}

}  // namespace korvalo::ui
