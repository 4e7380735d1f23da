/*
 * Drives the member page: each action reads its boxes, hands them to the room's member desk, and
 * on success lists the members again through showFound, which reselects a member and, through
 * MemberChosen, refills that member's boxes, balance and ledger. Stopping, refunding and the
 * card-check setting go through m_room.asking, and only a done result refreshes the page. The
 * window keeps no member of its own: chosenId reads the id stored in the selected cells, so
 * whatever row the table shows chosen is what every action works on.
 */
#include "app/windows/members_window.h"

#include "app/printing/printing.h"
#include "app/shell/window_keys.h"
#include "common/safe_save.h"
#include "payments/member_statement_text.h"
#include "takings/receipt.h"
#include "ui_members_window.h"

#include <QFileInfo>
#include <QHeaderView>

#include <algorithm>

namespace cuemora {

namespace {

// Each cell is a new item; the table takes ownership of it on setItem.
QTableWidgetItem* cell(const QString& text) {
    return new QTableWidgetItem(text);
}

} // namespace

// Qt::Window keeps the page a separate top-level window even though it has a parent.
MembersWindow::MembersWindow(Room& room, Printing& printing, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_ui(std::make_unique<Ui::MembersWindow>())
    , m_room(room)
    , m_printing(printing) {
    m_ui->setupUi(this);
    m_ui->membersTable->verticalHeader()->hide();
    m_ui->statementTable->verticalHeader()->hide();
    m_ui->membersTable->horizontalHeader()->setStretchLastSection(true);
    m_ui->statementTable->horizontalHeader()->setStretchLastSection(true);
    // A long name in the balance wraps rather than widening the page and pushing the list aside.
    m_ui->balanceLabel->setWordWrap(true);
    connect(m_ui->findButton, &QPushButton::clicked, this, &MembersWindow::FindMembers);
    connect(m_ui->findEdit, &QLineEdit::returnPressed, this, &MembersWindow::FindMembers);
    connect(m_ui->membersTable, &QTableWidget::itemSelectionChanged, this, &MembersWindow::MemberChosen);
    connect(m_ui->addMemberButton, &QPushButton::clicked, this, &MembersWindow::AddMember);
    connect(m_ui->changeMemberButton, &QPushButton::clicked, this, &MembersWindow::ChangeMember);
    connect(m_ui->stopMemberButton, &QPushButton::clicked, this, &MembersWindow::StopMember);
    connect(m_ui->topUpButton, &QPushButton::clicked, this, &MembersWindow::TopUpMember);
    connect(m_ui->refundButton, &QPushButton::clicked, this, &MembersWindow::RefundMember);
    connect(m_ui->addLevelButton, &QPushButton::clicked, this, &MembersWindow::AddMemberLevel);
    connect(m_ui->printStatementButton, &QPushButton::clicked, this, &MembersWindow::PrintStatement);
    connect(m_ui->exportStatementButton, &QPushButton::clicked, this, &MembersWindow::ExportStatement);
    connect(m_ui->closeMembersButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(m_ui->cardCheckBox, &QCheckBox::clicked, this, &MembersWindow::SetCardCheck);
    // Ticking the clear box disables the password box, since memberInput then sends an empty
    // password together with the clear flag.
    connect(m_ui->clearPasswordBox, &QCheckBox::toggled, m_ui->passwordEdit, &QWidget::setDisabled);
    closeOnEscape(this);
}

MembersWindow::~MembersWindow() = default;

void MembersWindow::ShowMembers() {
    fillLevels();
    // With the ledger closed the box reads unchecked and is disabled, so the setting can be
    // neither seen nor changed.
    m_ui->cardCheckBox->setChecked(m_room.ledgerOpen() && m_room.members().cardHolderCheckRequired());
    m_ui->cardCheckBox->setEnabled(m_room.ledgerOpen());
    // The member chosen before is passed on, so reopening the page keeps it chosen when the search
    // still in findEdit finds it again.
    showFound(chosenId());
    show();
    raise();
    activateWindow();
    m_ui->findEdit->setFocus(Qt::OtherFocusReason);
}

void MembersWindow::fillLevels() {
    // Both level boxes are refilled and each keeps its level by id; when that level is gone or the
    // ledger is closed, findData gives -1 and std::max turns it into 0, the "（普通）" entry with id
    // 0.
    for (QComboBox* box : {m_ui->levelBox, m_ui->newLevelBox}) {
        const qint64 chosen = box->currentData().toLongLong();
        box->clear();
        box->addItem(QStringLiteral("（普通）"), qint64(0));
        if (!m_room.ledgerOpen())
            continue;
        for (const MemberLevel& level : m_room.members().levels())
            box->addItem(QStringLiteral("%1（台费%2折，商品%3折）")
                             .arg(level.name, QString::number(level.timeRate), QString::number(level.goodsRate)),
                         level.id);
        box->setCurrentIndex(std::max(0, box->findData(chosen)));
    }
}

void MembersWindow::FindMembers() {
    // 0 is chosenId's "none", so after a search nothing is chosen unless exactly one member is
    // found.
    showFound(0);
}

void MembersWindow::showFound(qint64 id) {
    // The table's signals stay blocked while rows are cleared, filled and selected, so
    // MemberChosen does not run for each change; it is called once at the end instead.
    const QSignalBlocker quiet(m_ui->membersTable);
    m_ui->membersTable->setRowCount(0);
    if (!m_room.ledgerOpen()) {
        m_ui->balanceLabel->setText(QStringLiteral("数据库没有打开，用不了会员"));
        return;
    }
    // A search lists at most 500 members.
    const QList<Member> found = m_room.members().Find(m_ui->findEdit->text().trimmed(), 500);
    QHash<qint64, QString> levelNames;
    for (const MemberLevel& level : m_room.members().levels())
        levelNames.insert(level.id, level.name);
    m_ui->membersTable->setRowCount(int(found.size()));
    int chosenRow = -1;
    for (int row = 0; row < found.size(); ++row) {
        const Member& m = found.at(row);
        const QStringList texts{m.card,
                                m.name,
                                m.phone,
                                levelNames.value(m.levelId),
                                fenToFixedText(m.balance()),
                                fenToFixedText(m.principal),
                                fenToFixedText(m.bonus),
                                m.stopped ? QStringLiteral("已停用") : QStringLiteral("正常")};
        for (int column = 0; column < texts.size(); ++column) {
            QTableWidgetItem* item = cell(texts.at(column));
            // Every cell of the row carries the member id, so chosenId can read it from whichever
            // selected cell comes first.
            item->setData(Qt::UserRole, m.id);
            item->setToolTip(texts.at(column)); // the whole text of a cell cut short
            m_ui->membersTable->setItem(row, column, item);
        }
        if (m.id == id)
            chosenRow = row;
    }
    m_ui->membersTable->resizeColumnsToContents();
    // A long name (or card, or phone) is cut short with "…" rather than pushing the balance and
    // the state out of sight; the cell's tip holds it whole.
    const int widest = m_ui->membersTable->fontMetrics().horizontalAdvance(QString(12, QChar(0x4E2D))) + 16;
    for (int column = 0; column < m_ui->membersTable->columnCount(); ++column)
        m_ui->membersTable->setColumnWidth(column, std::min(m_ui->membersTable->columnWidth(column), widest));
    // One member found is the one looked for.
    if (chosenRow < 0 && found.size() == 1)
        chosenRow = 0;
    if (chosenRow >= 0)
        m_ui->membersTable->selectRow(chosenRow);
    // Called by hand because the blocked signals kept the selection change from reaching it.
    MemberChosen();
}

qint64 MembersWindow::chosenId() const {
    const QList<QTableWidgetItem*> chosen = m_ui->membersTable->selectedItems();
    // Nothing selected gives 0, which MemberChosen and ChangeMember treat as no member chosen.
    return chosen.isEmpty() ? 0 : chosen.first()->data(Qt::UserRole).toLongLong();
}

void MembersWindow::MemberChosen() {
    const qint64 id = chosenId();
    // With the ledger closed no member is looked up, so the boxes empty as if none were chosen.
    const std::optional<Member> member =
        id > 0 && m_room.ledgerOpen() ? m_room.members().member(id) : std::optional<Member>();
    // The boxes of the chosen member and its money serve that member alone: with none chosen they
    // are empty and closed, and a new member has boxes of its own.
    for (QWidget* part : {static_cast<QWidget*>(m_ui->memberGroup), static_cast<QWidget*>(m_ui->moneyGroup)})
        part->setEnabled(member.has_value());
    if (!member) {
        m_ui->balanceLabel->setText(m_room.ledgerOpen() ? QStringLiteral("请在左边选择会员")
                                                        : QStringLiteral("数据库没有打开，用不了会员"));
        m_ui->statementTable->setRowCount(0);
        for (QLineEdit* box : {m_ui->cardEdit, m_ui->nameEdit, m_ui->phoneEdit, m_ui->noteEdit, m_ui->passwordEdit})
            box->clear();
        m_ui->levelBox->setCurrentIndex(0);
        m_ui->clearPasswordBox->setChecked(false);
        return;
    }
    // The password box always starts empty; only the placeholder tells whether the member has a
    // password, and it asks the operator to leave the box empty to keep it.
    m_ui->passwordEdit->clear();
    m_ui->passwordEdit->setPlaceholderText(member->hasPassword() ? QStringLiteral("已设密码；不改就空着")
                                                                 : QStringLiteral("没有密码；可以设一个"));
    m_ui->clearPasswordBox->setChecked(false);
    // Clearing is offered only for a member that has a password.
    m_ui->clearPasswordBox->setEnabled(member->hasPassword());
    m_ui->cardEdit->setText(member->card);
    m_ui->nameEdit->setText(member->name);
    m_ui->phoneEdit->setText(member->phone);
    m_ui->noteEdit->setText(member->note);
    // A level no longer listed falls back to index 0, the ordinary entry.
    m_ui->levelBox->setCurrentIndex(std::max(0, m_ui->levelBox->findData(member->levelId)));
    m_ui->balanceLabel->setText(QStringLiteral("%1（%2）余额 %3 元：本金 %4 元，赠送 %5 元%6")
                                    .arg(member->name, member->card, fenToFixedText(member->balance()),
                                         fenToFixedText(member->principal), fenToFixedText(member->bonus),
                                         member->stopped ? QStringLiteral("（已停用）") : QString()));
    showStatement(id);
}

void MembersWindow::showStatement(qint64 id) {
    const QList<MemberLedgerRow> rows = m_room.members().Statement(id);
    m_ui->statementTable->setRowCount(int(rows.size()));
    // Newest first, as the operator looks for what just happened.
    for (int k = 0; k < rows.size(); ++k) {
        // Table row k shows rows[size-1-k]: with three ledger rows, table row 0 shows the third,
        // so the last entry is on top. The stored time's 'T' is shown as a space.
        const MemberLedgerRow& r = rows.at(rows.size() - 1 - k);
        const QStringList texts{QString(r.at).replace(QLatin1Char('T'), QLatin1Char(' ')),
                                ledgerEntryText(r.kind, r.reference),
                                fenToFixedText(r.principal),
                                fenToFixedText(r.bonus),
                                fenToFixedText(r.principalAfter + r.bonusAfter),
                                ledgerReferenceText(r.reference),
                                r.operatorName};
        for (int column = 0; column < texts.size(); ++column)
            m_ui->statementTable->setItem(k, column, cell(texts.at(column)));
    }
    m_ui->statementTable->resizeColumnsToContents();
}

MemberInput MembersWindow::memberInput() const {
    // With the clear box ticked the password sent is empty whatever was typed, and the last field
    // tells the desk to clear it.
    return {m_ui->cardEdit->text(),
            m_ui->nameEdit->text(),
            m_ui->phoneEdit->text(),
            m_ui->levelBox->currentData().toLongLong(),
            m_ui->noteEdit->text(),
            m_ui->clearPasswordBox->isChecked() ? QString() : m_ui->passwordEdit->text(),
            m_ui->clearPasswordBox->isChecked()};
}

MemberInput MembersWindow::newMemberInput() const {
    // The clear flag is left out, so a new member never asks for a password to be cleared.
    return {m_ui->newCardEdit->text(),  m_ui->newNameEdit->text(),
            m_ui->newPhoneEdit->text(), m_ui->newLevelBox->currentData().toLongLong(),
            m_ui->newNoteEdit->text(),  m_ui->newPasswordEdit->text()};
}

void MembersWindow::SetCardCheck(bool required) {
    // clicked fires after the box has already flipped; when the room's asking is not done the box
    // is set back to !required, the state it showed before the click. setChecked does not emit
    // clicked, so this does not call SetCardCheck again.
    if (!m_room.asking([&](const DeskAnswers& reply) { return m_room.memberDesk().SetCardCheck(required, reply); })
             .done)
        m_ui->cardCheckBox->setChecked(!required);
}

void MembersWindow::AddMember() {
    if (const std::optional<qint64> id = m_room.memberDesk().AddMember(newMemberInput())) {
        for (QLineEdit* box :
             {m_ui->newCardEdit, m_ui->newNameEdit, m_ui->newPhoneEdit, m_ui->newNoteEdit, m_ui->newPasswordEdit})
            box->clear();
        m_ui->newLevelBox->setCurrentIndex(0);
        // The search is emptied so that an earlier search no longer narrows the list in which the
        // new member is chosen.
        m_ui->findEdit->clear();
        showFound(*id);
        // The member just added is the chosen one, shown where its money is.
        m_ui->memberTabs->setCurrentWidget(m_ui->moneyPage);
    }
}

void MembersWindow::ChangeMember() {
    const qint64 id = chosenId();
    // Only this action checks for no member here; stop, top-up and refund pass the id, 0 included,
    // to the desk.
    if (id == 0) {
        m_room.messages().inform(QStringLiteral("请先选择会员"));
        return;
    }
    if (m_room.memberDesk().ChangeMember(id, memberInput()))
        showFound(id);
}

void MembersWindow::StopMember() {
    const qint64 id = chosenId();
    if (m_room.asking([&](const DeskAnswers& reply) { return m_room.memberDesk().StopMember(id, reply); }).done)
        showFound(id);
}

void MembersWindow::TopUpMember() {
    const qint64 id = chosenId();
    // When the desk refuses, the amounts stay in their boxes for the operator to correct.
    if (!m_room.memberDesk().TopUpMember(id, m_ui->topUpEdit->text(), m_ui->bonusEdit->text()))
        return;
    m_ui->topUpEdit->clear();
    m_ui->bonusEdit->clear();
    showFound(id);
}

void MembersWindow::RefundMember() {
    const qint64 id = chosenId();
    if (!m_room
             .asking([&](const DeskAnswers& reply) {
                 return m_room.memberDesk().RefundMember(id, m_ui->refundEdit->text(), {}, reply);
             })
             .done)
        return;
    // The refund amount is cleared only once the asking is done.
    m_ui->refundEdit->clear();
    showFound(id);
}

void MembersWindow::AddMemberLevel() {
    if (!m_room.memberDesk().AddMemberLevel(m_ui->levelNameEdit->text(), m_ui->timeRateEdit->text(),
                                            m_ui->goodsRateEdit->text()))
        return;
    for (QLineEdit* box : {m_ui->levelNameEdit, m_ui->timeRateEdit, m_ui->goodsRateEdit})
        box->clear();
    // Both level boxes get the new level, each keeping the level it had chosen.
    fillLevels();
}

void MembersWindow::PrintStatement() {
    const qint64 id = chosenId();
    const std::optional<Member> member = id > 0 ? m_room.members().member(id) : std::optional<Member>();
    if (!member) {
        m_room.messages().inform(QStringLiteral("请先选择会员"));
        return;
    }
    const QList<MemberLedgerRow> rows = m_room.members().Statement(id);
    // The print time is read once from the room's clock, and the lambda captures member, rows and
    // time by value, so Printing renders, with the room name it supplies, the statement as read
    // here.
    const QDateTime printed = m_room.clock().now();
    m_printing.PreviewAndPrint(
        this, PrintKind::Receipt, QStringLiteral("会员对账单"),
        [member, rows, printed](const QString& roomName) { return memberStatement(roomName, *member, rows, printed); },
        QStringLiteral("%1对账单.pdf").arg(member->card));
}

void MembersWindow::ExportStatement() {
    const qint64 id = chosenId();
    const std::optional<Member> member = id > 0 ? m_room.members().member(id) : std::optional<Member>();
    if (!member) {
        m_room.messages().inform(QStringLiteral("请先选择会员"));
        return;
    }
    QString path =
        m_printing.askSavePath(this, QStringLiteral("导出"), QStringLiteral("%1对账单.csv").arg(member->card),
                               QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    // A path typed without a suffix gets .csv, so "ledger" becomes "ledger.csv"; a path with any
    // suffix is kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    QString error;
    // The ledger is read again for the file; a failed save is shown with the path and the error,
    // and success shows nothing.
    if (!saveWholeFile(path, statementCsv(*member, m_room.members().Statement(id)), &error))
        m_room.messages().show(Message{QStringLiteral("对账单没有导出到“%1”：%2").arg(path, error), MessageButtons::Ok,
                                       MessageIcon::Warning});
}

} // namespace cuemora
