// The dialog "数据存储" (menu 历史数据): the shop this copy's runs are made for and the team
// database's address, kept in the data folder's store settings. An address with a password in
// it is refused: the password belongs in PostgreSQL's password file.
#pragma once

#include <QDialog>

class QLineEdit;

namespace korvalo::history {

class HistoryService;

class StoreSettingsDialog : public QDialog {
  public:
    StoreSettingsDialog(HistoryService& service, QWidget* parent = nullptr);

    // Checks and keeps what was typed; false (after saying why) when it cannot be kept.
    bool save();

  private:
    HistoryService& service_;
    QLineEdit* shop_ = nullptr;
    QLineEdit* server_ = nullptr;
    std::string serverBefore_;
};

}  // namespace korvalo::history
