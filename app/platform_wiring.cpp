/*
 * Wires the main window's login and advanced-window requests to the platform windows.
 * connectPlatform creates a PlatformWiring parented to the main window. The wiring keeps at most
 * one LoginProcess, tracked by a QPointer, and one AdvancedWindow, created lazily and kept. A
 * successful login sets the main window's caption and opens the advanced window. When the
 * application is about to quit, the advanced window's jobs are shut down.
 */
#include "app/platform_wiring.h"

#include <QCoreApplication>
#include <QPointer>
#include <memory>

#include "advanced/advanced_window.h"
#include "app/main_window.h"
#include "login/login_process.h"
#include "ui/qt_text.h"
#include "web/cookie_store.h"
#include "web/settings.h"

namespace korvalo {
namespace {

// Lives as a child of the main window; owns the advanced window.
class PlatformWiring : public QObject {
  public:
    PlatformWiring(ui::MainWindow& mainWindow, const Clock& clock,
                   std::function<void(AdvancedWindow&)> setUp, QString loginProgram)
        : QObject(&mainWindow),
          main_(mainWindow),
          clock_(clock),
          setUp_(std::move(setUp)),
          loginProgram_(loginProgram.isEmpty() ? defaultLoginProgram() : std::move(loginProgram)) {
        connect(&mainWindow, &ui::MainWindow::loginWindowRequested, this,
                &PlatformWiring::openLoginWindow);
        connect(&mainWindow, &ui::MainWindow::advancedWindowRequested, this,
                &PlatformWiring::openAdvancedWindow);
        // Workers end while the window thread still serves their calls.
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
            // advanced_ is still null if the advanced window was never opened.
            if (advanced_) advanced_->shutdownJobs();
        });
    }

    ~PlatformWiring() override {
        // A process that ended was already removed by deleteLater, so the QPointer reads null;
        // only one still alive is deleted here.
        if (login_) delete login_.data();
    }

  private:
    void openLoginWindow() {
        // Only one login process at a time: a second request raises the running one.
        if (login_) {
            login_->raise();
            return;
        }
        login_ = new LoginProcess(loginProgram_, platformUrl(), systemCookieStore(), &main_);
        connect(login_, &LoginProcess::loggedIn, this, [this] {
            main_.setLoginStateCaption(ui::kLoggedInCaption);
            openAdvancedWindow();
        });
        // Once the process ends it deletes itself, login_ clears, and the next request starts a
        // fresh process.
        connect(login_, &LoginProcess::ended, login_, &QObject::deleteLater);
        login_->start();
    }

    void openAdvancedWindow() {
        if (!advanced_) {
            advanced_ = std::make_unique<AdvancedWindow>(clock_);
            advanced_->setReturnToMain([this] { main_.bringToFront(); });
            ui::MainWindow* mainWindow = &main_;
            advanced_->setLoginCaptionSetter([mainWindow](const Text& caption) {
                mainWindow->setLoginStateCaption(toQString(caption));
            });
            // setUp_ runs only in this creation branch, so at most once per wiring.
            if (setUp_) setUp_(*advanced_);
        }
        advanced_->show();
        advanced_->raise();
        advanced_->activateWindow();
    }

    ui::MainWindow& main_;
    const Clock& clock_;
    std::function<void(AdvancedWindow&)> setUp_;
    QString loginProgram_;
    QPointer<LoginProcess> login_;
    std::unique_ptr<AdvancedWindow> advanced_;
};

}  // namespace

void connectPlatform(ui::MainWindow& mainWindow, const Clock& clock,
                     std::function<void(AdvancedWindow&)> setUpAdvancedWindow,
                     QString loginProgram) {
    // Not kept by the caller: the main window is its parent and destroys it.
    new PlatformWiring(mainWindow, clock, std::move(setUpAdvancedWindow), std::move(loginProgram));
}

}  // namespace korvalo
