// The main window "Korvalo--直通车数据整合软件": plan and product choice, the keyword book
// operations and views, and the entry to the login and advanced windows.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <filesystem>
#include <mutex>

#include "text/clock.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace korvalo::ui {

class ClickableLabel;
class PlanWindow;

// The caption of 按钮2 that means a session is believed valid.
inline const QString kLoggedInCaption = QStringLiteral("已登录直通车");

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // `dataRoot` is the book's folder, chosen at start-up.
    MainWindow(const Clock& clock, std::filesystem::path dataRoot, QWidget* parent = nullptr);

    const std::filesystem::path& dataRoot() const { return dataRoot_; }

    // The login state is the caption of 按钮2. Both may be called from any thread; a call
    // from a worker runs on the window thread and returns once the caption is set, so the
    // window thread must not be waiting for that worker at the same time.
    void setLoginStateCaption(const QString& caption);
    QString loginStateCaption() const;

    // 图片框3 (200 x 200), where the chosen product's picture goes.
    QLabel* productPictureBox() const { return productPicture_; }

    // The plan window while it is open, else null.
    PlanWindow* planWindow() const;

    // Shows the window again and brings it to the front ("返回主页").
    void bringToFront();

    // The plan and product id chosen now (combo texts as they stand); the result lists are
    // marked against that product's book.
    QString chosenPlan() const;
    QString chosenProductId() const;

  public slots:
    // Menu "计划管理" > "编辑管理": opens the plan window, or brings the open one forward.
    void openPlanWindow();

  signals:
    // 按钮2 clicked while its caption is not exactly "已登录直通车": open the login window
    // (modal). Connect directly; nothing happens while nothing is connected.
    void loginWindowRequested();
    // 按钮2 clicked while its caption is "已登录直通车": open the advanced window.
    void advancedWindowRequested();
    // 组合框2 item chosen with a non-empty text (as it stands): show that product's picture
    // in productPictureBox().
    void productChosen(const QString& productId);
    // 图片框2 here or 图片框1 of the plan window pressed with a non-empty product id (as it
    // stands): open the product's page.
    void productPageRequested(const QString& productId);
    // The window was closed by the user.
    void closed();
    // 组合框1 or 组合框2 now shows another text (an item chosen, or the list refilled).
    void bookChoiceChanged(const QString& plan, const QString& productId);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildForm();
    void refreshPlans();
    void showProducts();
    void runOperation();
    void showView();
    void loginButtonClicked();

    const Clock& clock_;
    const std::filesystem::path dataRoot_;
    QPushButton* loginButton_ = nullptr;
    QComboBox* plans_ = nullptr;
    QComboBox* productIds_ = nullptr;
    ClickableLabel* refreshPicture_ = nullptr;
    ClickableLabel* pagePicture_ = nullptr;
    QComboBox* operations_ = nullptr;
    QComboBox* views_ = nullptr;
    QPlainTextEdit* editBox_ = nullptr;
    QLabel* productPicture_ = nullptr;
    QPointer<PlanWindow> planWindow_;

    mutable std::mutex captionMutex_;
    QString caption_;  // copy of 按钮2's caption for readers on other threads
};

}  // namespace korvalo::ui
