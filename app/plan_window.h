// The plan window "计划管理": create and delete plans and product ids.
#pragma once

#include <QWidget>
#include <filesystem>

#include "book/record_store.h"
#include "text/clock.h"

class QComboBox;
class QPushButton;

namespace korvalo::ui {

class ClickableLabel;

class PlanWindow : public QWidget {
    Q_OBJECT
  public:
    PlanWindow(const Clock& clock, std::filesystem::path dataRoot, QWidget* parent = nullptr);

  signals:
    // 图片框1 pressed with a product id in 组合框2 (its text as it stands): open its page.
    void productPageRequested(const QString& productId);

  private:
    void createPlan();
    void deletePlan();
    void createProductId();
    void deleteProductId();
    void showProducts();
    // The product id buttons need both texts; a missing one is named in a message.
    bool planAndProductTyped();
    // A name that passed its check and a Yes to the warning.
    bool confirmDelete(const StoreResult& nameCheck);
    // Refreshes the list the change went to and reports what went wrong, if anything.
    void showOutcome(QComboBox* combo, const StoreResult& r);

    const Clock& clock_;
    const std::filesystem::path dataRoot_;
    QComboBox* plans_;
    QComboBox* productIds_;
    ClickableLabel* pagePicture_;
};

}  // namespace korvalo::ui
