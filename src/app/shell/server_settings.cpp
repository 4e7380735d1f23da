/*
 * Reads and keeps the room server's address and this counter's name for the next start, and shows
 * them in a dialog. chosenServer() puts the command line over the user settings and falls back on
 * the computer's name for the counter. keepServerChoice() checks a typed address with
 * ServerAddress::parse() and writes only its password-free form. ServerSettingsDialog fills its
 * fields from the kept choice, not the running one, and its Keep() passes them to
 * keepServerChoice() and reports the outcome through MessageService. Nothing here touches the
 * connection of the current run.
 */
#include "app/shell/server_settings.h"

#include "app/shell/user_settings.h"
#include "common/messages.h"
#include "ledger/server_address.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

namespace cuemora {

namespace {

const QString kUrlKey = QStringLiteral("server/url");
const QString kCounterKey = QStringLiteral("server/counter");

// The host name trimmed; when the system gives none, a fixed name stands in, so the counter's name
// that comes out of here is never empty.
QString defaultCounter() {
    const QString host = QSysInfo::machineHostName().trimmed();
    return host.isEmpty() ? QStringLiteral("收银台") : host;
}

} // namespace

// serverGiven tells an empty --server apart from none at all: with serverGiven true and server ""
// the url stays empty even when the settings hold one, so the run uses the files.
ServerChoice chosenServer(const StartChoices& command) {
    const std::unique_ptr<QSettings> settings = userSettings();
    ServerChoice choice;
    choice.url = command.serverGiven ? command.server : settings->value(kUrlKey).toString().trimmed();
    choice.counter = command.counter.isEmpty() ? settings->value(kCounterKey).toString().trimmed() : command.counter;
    if (choice.counter.isEmpty())
        choice.counter = defaultCounter();
    return choice;
}

// Two paths: an empty address removes the url key yet still writes the counter's name as typed,
// even empty; any other address must parse before anything is written, so a refused address leaves
// the settings as they were.
QString keepServerChoice(const QString& url, const QString& counter, QString* note) {
    // Cleared first, so a caller that reuses one string sees only this call's note.
    note->clear();
    const std::unique_ptr<QSettings> settings = userSettings();
    const QString typed = url.trimmed();
    if (typed.isEmpty()) {
        settings->remove(kUrlKey);
        settings->setValue(kCounterKey, counter.trimmed());
        settings->sync();
        // sync() then status(): the empty string means the file was written.
        return settings->status() == QSettings::NoError ? QString() : QStringLiteral("设置文件写不进去");
    }
    QString why;
    const std::optional<ServerAddress> address = ServerAddress::parse(typed, &why);
    if (!address)
        return why;
    if (!address->location.password.isEmpty())
        *note = QStringLiteral("密码没有存进设置：请把它放进 PostgreSQL 的密码文件（pgpass），或启动时在 --server "
                               "的地址里给出。");
    // shown() is the address without its password, and reads back as the same address.
    settings->setValue(kUrlKey, address->shown());
    // Unlike the empty-address path, an empty name is replaced by the computer's name here.
    settings->setValue(kCounterKey, counter.trimmed().isEmpty() ? defaultCounter() : counter.trimmed());
    settings->sync();
    return settings->status() == QSettings::NoError ? QString() : QStringLiteral("设置文件写不进去");
}

QString runningServerText(const ServerChoice& running) {
    return running.url.isEmpty()
               ? QStringLiteral("这次运行：只用本机数据目录里的文件，没有连接房间服务器。")
               : QStringLiteral("这次运行：房间服务器 %1，收银台“%2”。").arg(running.url, running.counter);
}

ServerSettingsDialog::ServerSettingsDialog(MessageService& messages, const ServerChoice& running, QWidget* parent)
    : QDialog(parent)
    , m_messages(messages) {
    setWindowTitle(QStringLiteral("房间服务器"));
    auto* layout = new QVBoxLayout(this);
    auto* now = new QLabel(runningServerText(running), this);
    now->setObjectName(QStringLiteral("runningServerLabel"));
    now->setWordWrap(true);
    now->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(now);
    auto* about = new QLabel(QStringLiteral("几个收银台共用一个房间时，房间的台、商品和收入放在房间服务器上。"
                                            "下面是下次启动用的设置：地址留空就只用本机数据目录里的文件。"
                                            "重新启动程序后生效。"),
                             this);
    about->setWordWrap(true);
    layout->addWidget(about);
    auto* form = new QFormLayout;
    // Default StartChoices have serverGiven false and no counter, so both fields come from the
    // settings: what the next start uses, which can differ from `running`.
    const ServerChoice kept = chosenServer({});
    m_url = new QLineEdit(kept.url, this);
    m_url->setObjectName(QStringLiteral("serverUrlEdit"));
    m_url->setPlaceholderText(QStringLiteral("postgresql://cuemora@192.168.1.10/room"));
    // Wide enough for the example address plus 24 pixels, so the placeholder shows whole.
    m_url->setMinimumWidth(m_url->fontMetrics().horizontalAdvance(m_url->placeholderText()) + 24);
    m_counter = new QLineEdit(kept.counter, this);
    m_counter->setObjectName(QStringLiteral("counterEdit"));
    m_counter->setMaxLength(40);
    form->addRow(QStringLiteral("服务器地址"), m_url);
    form->addRow(QStringLiteral("收银台名称"), m_counter);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("keepButton"));
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    // accepted goes to Keep() rather than accept(): the dialog closes only once keeping succeeds.
    connect(buttons, &QDialogButtonBox::accepted, this, &ServerSettingsDialog::Keep);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void ServerSettingsDialog::Keep() {
    QString note;
    const QString refusal = keepServerChoice(m_url->text(), m_counter->text(), &note);
    // Refused: the operator is told why and the typed text stays in the fields to be corrected.
    if (!refusal.isEmpty()) {
        m_messages.inform(QStringLiteral("没有保存：") + refusal);
        return;
    }
    // A note comes first, on a line of its own, before the word that the choice is kept.
    m_messages.inform((note.isEmpty() ? QString() : note + QStringLiteral("\n")) +
                      QStringLiteral("已保存，重新启动程序后生效。"));
    accept();
}

} // namespace cuemora
