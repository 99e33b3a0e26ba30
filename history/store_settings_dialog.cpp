#include "history/store_settings_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "history/history_service.h"
#include "history/store_settings.h"
#include "text/code_page.h"
#include "ui/qt_text.h"
#include "ui/ui_seams.h"

namespace korvalo::history {

StoreSettingsDialog::StoreSettingsDialog(HistoryService& service, QWidget* parent)
    : QDialog(parent), service_(service) {
    setObjectName(QStringLiteral("storeSettingsDialog"));
    setWindowTitle(QStringLiteral("数据存储"));
    const StoreSettings settings = readStoreSettings(service.dataRoot());
    serverBefore_ = settings.server;

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    shop_ = new QLineEdit(toQString(settings.shop), this);
    shop_->setObjectName(QStringLiteral("shopNameEdit"));
    shop_->setPlaceholderText(QString::fromUtf8(kUnnamedShop));
    shop_->setMaxLength(60);
    form->addRow(QStringLiteral("店铺名称："), shop_);
    server_ = new QLineEdit(QString::fromStdString(settings.server), this);
    server_->setObjectName(QStringLiteral("teamServerEdit"));
    server_->setPlaceholderText(QStringLiteral("postgresql://用户名@服务器/korvalo"));
    server_->setMinimumWidth(380);
    form->addRow(QStringLiteral("团队数据库："), server_);
    layout->addLayout(form);

    QString note = QStringLiteral(
        "店铺名称随每次查询保存，团队成员可按店铺查看。\n"
        "团队数据库留空时，查询记录只保存在本机（与以前一样）。\n"
        "填写后，查询记录先保存在本机，再自动上传到团队数据库；服务器暂时无法连接时不影响查询。\n"
        "地址中不要写密码：请把密码写在 PostgreSQL 的密码文件（pgpass）中。");
    if (const char* fromSetting = std::getenv("KORVALO_STORE"); fromSetting && *fromSetting)
        note +=
            QStringLiteral("\n当前团队数据库由环境变量 KORVALO_STORE 指定，它优先于这里的设置。");
    auto* explain = new QLabel(note, this);
    explain->setObjectName(QStringLiteral("storeSettingsNote"));
    explain->setWordWrap(true);
    layout->addWidget(explain);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("saveStoreSettingsButton"));
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (save()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool StoreSettingsDialog::save() {
    StoreSettings settings;
    settings.shop = toText(shop_->text().trimmed());
    settings.server = server_->text().trimmed().toStdString();
    if (serverNamesPassword(settings.server)) {
        ui::seams().message(this, QStringLiteral("团队数据库地址中不能写密码。请把密码写在 "
                                                 "PostgreSQL 的密码文件（pgpass）中。"));
        return false;
    }
    if (!settings.server.empty() && settings.server.rfind("postgresql://", 0) != 0 &&
        settings.server.rfind("postgres://", 0) != 0) {
        ui::seams().message(this, QStringLiteral("团队数据库地址应以 postgresql:// 开头。"));
        return false;
    }
    std::string error;
    if (!writeStoreSettings(service_.dataRoot(), settings, &error)) {
        ui::seams().message(this, QStringLiteral("保存数据存储设置失败（%1）。")
                                      .arg(QString::fromLocal8Bit(error.c_str())));
        return false;
    }
    service_.setShop(settings.shop);
    if (settings.server != serverBefore_)
        ui::seams().message(this, QStringLiteral("团队数据库的设置将在下次启动程序时生效。"));
    return true;
}

}  // namespace korvalo::history
