// The window while a change waits for another copy of the program: after a moment a box says
// so, the window thread keeps handling events, the change goes through once the other copy
// lets go, and cancelling changes nothing. Refusals of the lock file name it.
#include "book/data_folder_wait_box.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "book/record_store.h"
#include "book/store_messages.h"
#include "book_helper_process.h"
#include "store_fixture.h"

namespace korvalo {
namespace {

using namespace korvalo::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class DataFolderWaitBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::showDataFolderWaits();
        window.resize(400, 200);
        window.show();
        window.activateWindow();
    }
    void TearDown() override { DataFolderLock::setWaitWatcher(nullptr); }

    static QProgressDialog* shownBox() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == ui::DataFolderWaitBox::kObjectName && widget->isVisible())
                return qobject_cast<QProgressDialog*>(widget);
        return nullptr;
    }

    TempFolder temp;
    FixedClock clock;
    QWidget window;
};

TEST_F(DataFolderWaitBoxTest, ALongWaitIsShownAndTheWindowKeepsHandlingEvents) {
    Helper holder({"hold", temp.path().string()});
    ASSERT_EQ(holder.readLine(), "held");
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    QString shownText;
    bool modal = false;
    QTimer::singleShot(900, [&] {
        if (QProgressDialog* box = shownBox()) {
            shownText = box->labelText();
            modal = box->windowModality() == Qt::ApplicationModal;
            if (const QByteArray folder = qgetenv("KORVALO_SCREENSHOT_DIR"); !folder.isEmpty())
                box->grab().save(QString::fromUtf8(folder) + QStringLiteral("/wait_box.png"));
        }
        holder.closeInput();  // the other copy lets go
    });

    // On the window thread, as a click on 创建 would do it.
    RecordStore store(temp.path(), clock);
    const auto start = Clock::now();
    const StoreResult r = store.createPlan("planB");
    EXPECT_TRUE(r.done());
    EXPECT_TRUE(fs::is_directory(temp.path() / "planB"));
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_EQ(shownText, QStringLiteral("数据目录正被另一个程序使用，正在等待…"));
    EXPECT_TRUE(modal);   // no other window takes input (or closes) meanwhile
    EXPECT_GE(ticks, 8);  // 50 ms ticks from the moment the box shows to the end of the wait
    EXPECT_EQ(shownBox(), nullptr);  // gone with the wait

    // A wait of a moment shows nothing.
    Helper briefHolder({"hold", temp.path().string()});
    ASSERT_EQ(briefHolder.readLine(), "held");
    bool seen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { seen = seen || shownBox(); });
    watch.start(10);
    std::thread letGo([&] {
        std::this_thread::sleep_for(100ms);
        briefHolder.closeInput();
    });
    EXPECT_TRUE(store.createPlan("planC").done());
    letGo.join();
    EXPECT_FALSE(seen);
}

TEST_F(DataFolderWaitBoxTest, CancellingTheWaitChangesNothingAndSaysSo) {
    Helper holder({"hold", temp.path().string()});
    ASSERT_EQ(holder.readLine(), "held");
    QTimer::singleShot(600, [&] {
        if (QProgressDialog* box = shownBox())
            if (auto* cancel = box->findChild<QPushButton*>()) cancel->click();
    });
    RecordStore store(temp.path(), clock);
    const auto start = Clock::now();
    const StoreResult r = store.createPlan("planB");
    EXPECT_EQ(r.outcome, StoreOutcome::Busy);
    EXPECT_LT(Clock::now() - start, 2s);  // not the whole 5 s
    EXPECT_FALSE(fs::exists(temp.path() / "planB"));
    EXPECT_EQ(ui::storeProblemMessage(r), ui::dataFolderBusyMessage());
    EXPECT_EQ(shownBox(), nullptr);
}

TEST(LockFileRefusal, NamesTheLockFileAndWhatIsWrongWithIt) {
    const struct {
        const char* kind;
        void (*plant)(const fs::path& lock);
    } cases[] = {
        {"文件夹", [](const fs::path& lock) { fs::create_directory(lock); }},
        {"链接", [](const fs::path& lock) { fs::create_symlink(lock.parent_path() / "x", lock); }},
        {"管道", [](const fs::path& lock) { ::mkfifo(lock.c_str(), 0644); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TempFolder temp;
        FixedClock clock;
        RecordStore store(temp.path(), clock);
        ASSERT_TRUE(store.createPlan("p").done());
        ASSERT_TRUE(store.createProductId("p", "1").done());
        fs::remove(temp.path() / DataFolderLock::kFileName);
        c.plant(temp.path() / DataFolderLock::kFileName);
        const QString expected = QStringLiteral(
                                     "数据目录中的“.korvalo.lock”是一个%1，不是普通文件，"
                                     "无法加锁；请将它删除或改名后再试，本次未做任何修改")
                                     .arg(QString::fromUtf8(c.kind));
        EXPECT_EQ(ui::storeProblemMessage(store.addKeywords("p", "1", "k")), expected);
        EXPECT_EQ(ui::storeProblemMessage(store.createPlan("planB")), expected);
    }
}

}  // namespace
}  // namespace korvalo
