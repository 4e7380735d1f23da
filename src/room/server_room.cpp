#include "room/server_room.h"

#include "payments/payment_entry.h"
#include "room/room_parts.h"

#include "common/plain_file.h"
#include "common/text_rules.h"
#include "common/typed_text.h"

#include <QJsonObject>
#include <QUuid>

#include <cmath>

namespace cuemora {

ServerRoom::ServerRoom(RoomParts& parts, const ServerAddress& address, const QString& counter)
    : m_parts(parts)
    , m_server(std::make_unique<RoomServer>(address, counter, parts.clock.desk(), parts.ledger)) {
    connect(m_server.get(), &RoomServer::changed, this, [this] { read(); });
    connect(m_server.get(), &RoomServer::lost, this, &ServerRoom::lostNow);
    connect(m_server.get(), &RoomServer::restored, this, &ServerRoom::back);
}

ServerRoom::~ServerRoom() {
    // The server's clock goes with the link; whatever reads the clock from here on reads the desk's.
    m_parts.clock.setLink(nullptr);
}

bool ServerRoom::openDatabase(bool, QString*) {
    QString why;
    // A room of files not yet imported: nothing is made on an empty database before its import.
    m_server->keepEmptyDatabase(fileKindAt(m_parts.data.filePath(TableRegister::fileName())) == FileKind::Regular);
    if (!m_server->open(&why)) {
        m_parts.log.unrecorded().inform(
            m_server->emptyRefused()
                ? why
                : QStringLiteral("连不上房间服务器 %1：\n%2\n请检查网络和服务器，然后重新启动程序。")
                      .arg(m_server->address().shown(), why));
        return false;
    }
    m_parts.clock.setLink(&m_server->link());
    m_parts.log.record(QStringLiteral("房间服务器"),
                       {m_server->address().shown(), QStringLiteral("收银台 ") + m_server->counter()});
    return true;
}

bool ServerRoom::readAtStart() {
    if (read())
        return true;
    m_parts.log.unrecorded().inform(
        QStringLiteral("从房间服务器读不到台和商品（%1），程序不能启动。").arg(m_server->store().errorString()));
    return false;
}

void ServerRoom::loadGoods() {
    // The goods are the server's, read with the room; a room of files that was never moved onto the
    // server is named, for the operator not to wonder where its tables went.
    if (m_parts.tables.tableCount() == 0 &&
        fileKindAt(m_parts.data.filePath(TableRegister::fileName())) == FileKind::Regular)
        m_parts.messages.inform(
            QStringLiteral("房间服务器上还没有台，这个数据目录里的台没有搬上去。请先用“cuemora-grid import”"
                           "把这个房间搬上服务器，或者在设置页添加台。"));
}

bool ServerRoom::connectionLost() {
    return !m_parts.ledger.value(QStringLiteral("SELECT 1")).isValid();
}

QString ServerRoom::restartRefusal(int n) const {
    // The session is another counter's business too: it is checked out instead.
    return QStringLiteral("%1正在使用中。多台收银时不能重新开台，请先结账。").arg(m_parts.tableText(n));
}

QString ServerRoom::resetRefusal() const {
    return QStringLiteral("多台收银时台在房间服务器上，不能在收银台上重设。");
}

QString ServerRoom::goodsRefusal(GoodsEdit edit) const {
    return edit == GoodsEdit::Save
               ? QStringLiteral("多台收银时商品和库存在房间服务器上：请用“cuemora-grid import”入库。")
               : QStringLiteral("多台收银时商品在房间服务器上，不能在收银台上删除。");
}

bool ServerRoom::refusedWhileAway() {
    if (!m_server->away())
        return false;
    m_parts.messages.inform(
        QStringLiteral("和房间服务器的连接断了。连接恢复以前，不能开台、换台、暂停、记账、结账、卖货，"
                       "也不能改动会员和班次；屏幕上的数据还可以看。连接会自动恢复。"));
    return true;
}

bool ServerRoom::read() {
    const std::optional<RoomSnapshot> room = m_server->read();
    if (!room) {
        // The link tells of a server gone; a read refused by a server that answers is told once.
        if (!m_server->away() && !m_readFailing)
            m_parts.log.record(QStringLiteral("服务器"),
                               {QStringLiteral("读不到房间：") + m_server->store().errorString()});
        m_readFailing = true;
        return false;
    }
    m_readFailing = false;
    // Two seconds of slack: the desk's tick and the server's read of the same second never agree
    // to the millisecond, and a bill on screen must not count back.
    showServerRoom(m_parts.tables, *room, 2);
    m_sessions.clear();
    for (const RoomSnapshot::OpenSession& session : room->sessions)
        m_sessions.insert(session.tableNumber, session.id);
    QString why;
    if (!showServerGoods(m_parts.goods, *room, &why))
        m_parts.log.record(QStringLiteral("服务器"), {QStringLiteral("商品显示不全：") + why});
    // The pauses and prepaid time of the tables in use, as any counter set them.
    m_parts.pricing.pauses.clear();
    m_parts.pricing.packages.clear();
    Q_EMIT roomRead();
    return true;
}

QString ServerRoom::serverKey(const QString& what) const {
    return QStringLiteral("%1|%2|%3")
        .arg(m_server->counter(), what, QUuid::createUuid().toString(QUuid::WithoutBraces));
}

bool ServerRoom::opened(int n) {
    const StoreReply reply = m_server->store().OpenTable(serverKey(QStringLiteral("开台")), n, m_parts.onDuty());
    // What the server holds is shown either way: its start of the session, or the table as it is.
    read();
    if (reply.recorded())
        return true;
    m_parts.messages.inform(reply.message);
    return false;
}

bool ServerRoom::moved(int from, int to) {
    const qint64 session = m_sessions.value(from);
    const StoreReply reply = session > 0 ? m_server->store().MoveSession(session, to) : StoreReply{};
    read();
    if (session > 0 && reply.recorded())
        return true;
    m_parts.messages.inform(session > 0
                                ? reply.message
                                : QStringLiteral("%1在房间服务器上没有开台（可能已由另一个收银台结账），没有换台。")
                                      .arg(m_parts.tableText(from)));
    return false;
}

std::optional<QList<GoodsLine>> ServerRoom::saleLines(const QList<TakingsRow>& rows) {
    QList<GoodsLine> lines;
    for (const TakingsRow& row : rows) {
        const double quantity = textToNumber(row.detail);
        // The server counts stock in whole units, as the goods file does.
        if (!(quantity >= 1 && quantity <= ServerBook::kMaxQuantity && quantity == std::floor(quantity))) {
            m_parts.messages.inform(QStringLiteral("“%1”的数量“%2”不是整数件；多台收银时库存按件计，请改成整数。")
                                        .arg(row.name, row.detail));
            return std::nullopt;
        }
        // What this counter records is what the server records: the sale list's amount (a price
        // changed on the list, a member's rate), so that the server's takings and the payment agree.
        lines.append({row.name, static_cast<int>(quantity), fenFromText(row.charge)});
    }
    return lines;
}

bool ServerRoom::charging(int n) {
    // The server's charge first: the goods leave its stock, or the sale stays on screen.
    if (!m_parts.tables.isTable(n) || !m_parts.tables.isInUse(n) || m_parts.sale.grid().rowCount() <= 1)
        return true;
    const std::optional<QList<GoodsLine>> lines = saleLines(m_parts.sale.takingsRows());
    if (!lines)
        return false;
    const qint64 session = m_sessions.value(n);
    const StoreReply reply = session > 0 ? m_server->store().ChargeSession(serverKey(QStringLiteral("记账")), session,
                                                                           *lines, m_parts.onDuty())
                                         : StoreReply{};
    if (session > 0 && reply.recorded())
        return true;
    read();
    m_parts.messages.inform(session > 0
                                ? reply.message
                                : QStringLiteral("%1在房间服务器上没有开台（可能已由另一个收银台结账），没有记账。")
                                      .arg(m_parts.tableText(n)));
    return false;
}

bool ServerRoom::sold(const QList<TakingsRow>& rows) {
    if (rows.isEmpty())
        return true; // an empty sale records nothing anywhere
    const std::optional<QList<GoodsLine>> lines = saleLines(rows);
    if (!lines)
        return false;
    const StoreReply reply = m_server->store().SellForCash(serverKey(QStringLiteral("卖货")), *lines, m_parts.onDuty());
    if (reply.recorded())
        return true;
    read();
    m_parts.messages.inform(reply.message);
    return false;
}

namespace {

QJsonObject requestToJson(const CheckoutRequest& request) {
    return QJsonObject{{QStringLiteral("key"), request.key},
                       {QStringLiteral("session"), QString::number(request.sessionId)},
                       {QStringLiteral("time"), QString::number(request.time)},
                       {QStringLiteral("goods"), QString::number(request.goods)},
                       {QStringLiteral("paid"), QString::number(request.paid)},
                       {QStringLiteral("hours"), request.hours},
                       {QStringLiteral("operator"), request.operatorName}};
}

std::optional<CheckoutRequest> requestFromJson(const QJsonObject& o) {
    CheckoutRequest request;
    bool ok[4] = {};
    request.key = o.value(QStringLiteral("key")).toString();
    request.sessionId = o.value(QStringLiteral("session")).toString().toLongLong(&ok[0]);
    request.time = o.value(QStringLiteral("time")).toString().toLongLong(&ok[1]);
    request.goods = o.value(QStringLiteral("goods")).toString().toLongLong(&ok[2]);
    request.paid = o.value(QStringLiteral("paid")).toString().toLongLong(&ok[3]);
    request.hours = o.value(QStringLiteral("hours")).toString();
    request.operatorName = o.value(QStringLiteral("operator")).toString();
    if (request.key.isEmpty() || !(ok[0] && ok[1] && ok[2] && ok[3]))
        return std::nullopt;
    return request;
}

} // namespace

StoreReply ServerRoom::checkOutOnServer(const CheckoutRequest& request, const std::optional<Payment>& payment) {
    if (!payment)
        return m_server->store().CheckOut(request);
    return m_server->store().CheckOut(request, [&](QString* why) {
        if (m_parts.payments.RecordInTransaction(*payment) != PaymentBook::Result::Refused)
            return true;
        *why = m_parts.payments.refusal();
        return false;
    });
}

bool ServerRoom::checkOut(int n, const ConfirmInput& recorded, std::optional<Payment>& payment, bool,
                          IntentOperation& checkout, bool* gone) {
    // On a room server the server's checkout comes first, with the payment in its transaction: of
    // two counters, the one it refuses records nothing here.
    IntentOperation intent = checkout;
    const qint64 session = m_sessions.value(n);
    if (session == 0) {
        read();
        *gone = true;
        m_parts.messages.inform(
            QStringLiteral("%1在房间服务器上已经不在使用中（另一个收银台结了账或换了台），这里不再结账。")
                .arg(m_parts.tableText(n)));
        return false;
    }
    CheckoutRequest request;
    // One key a session and counter: the same checkout sent again (its reply lost) is recorded once,
    // and another counter's checkout of the session is refused.
    request.key = QStringLiteral("%1|结账|%2").arg(m_server->counter()).arg(session);
    request.sessionId = session;
    request.time = fenFromText(recorded.afterDiscount);
    request.goods = fenFromText(recorded.goods);
    request.paid = fenFromText(recorded.total);
    request.hours = recorded.hours;
    request.operatorName = m_parts.onDuty();
    // Noted before it is sent: a kill from here on leaves the start to ask the server.
    intent.serverCheckout = requestToJson(request);
    m_parts.beginIntent(intent);
    const StoreReply reply = checkOutOnServer(request, payment);
    if (reply.recorded()) {
        m_uncertain.remove(session);
        return true;
    }
    if (reply.outcome == StoreOutcome::Unknown)
        m_uncertain.insert(session, {n, recorded, request, payment, intent});
    else
        m_parts.dropIntent(intent.key);
    if (reply.outcome == StoreOutcome::Refused) {
        read();
        *gone = m_sessions.value(n) != session;
    }
    m_parts.messages.inform(reply.message);
    return false;
}

void ServerRoom::settleUncertainCheckouts() {
    if (m_uncertain.isEmpty())
        return;
    const QHash<qint64, UncertainCheckout> uncertain = std::exchange(m_uncertain, {});
    for (auto it = uncertain.cbegin(); it != uncertain.cend(); ++it) {
        const UncertainCheckout& checkout = it.value();
        // The same key again settles it: recorded once whatever happened before the loss.
        const StoreReply reply = checkOutOnServer(checkout.request, checkout.payment);
        if (reply.outcome == StoreOutcome::NotRecorded || reply.outcome == StoreOutcome::Unknown) {
            m_uncertain.insert(it.key(), checkout); // still not known: asked again at the next return
            continue;
        }
        if (!reply.recorded()) {
            m_parts.dropIntent(checkout.intent.key);
            m_parts.messages.inform(QStringLiteral("服务器恢复了。%1断线时的结账没有记下：%2")
                                        .arg(m_parts.tableText(checkout.table), reply.message));
            continue;
        }
        // Recorded on the server with its payment, in one transaction: this counter's takings file
        // gets its row, as for any checkout, noted in the intent record until it lands.
        m_parts.takings.AddTakingsRows({checkoutTakingsRow(checkout.recorded)}, m_parts.messages,
                                       [&](const QString& day, int rowsBefore, const QList<TakingsRow>& rows) {
                                           IntentOperation op = checkout.intent;
                                           op.day = day;
                                           op.rowsBefore = rowsBefore;
                                           op.rows = rows;
                                           op.takingsLanded = false;
                                           op.registerLanded = true;
                                           return m_parts.beginIntent(op);
                                       });
        m_parts.settleIntents();
        m_parts.log.record(QStringLiteral("结账"),
                           {m_parts.tableText(checkout.table), QStringLiteral("断线时的结账，服务器恢复后记下"),
                            QStringLiteral("共付 ") + checkout.recorded.total});
        m_parts.messages.inform(QStringLiteral("服务器恢复了。%1断线时的结账已经记下（只记了一次），共付%2元。")
                                    .arg(m_parts.tableText(checkout.table), checkout.recorded.total));
    }
}

bool ServerRoom::finishCheckoutIntent(IntentOperation* op, QStringList* finished, QStringList* unsure) {
    const QString what = QStringLiteral("第%1台的结账").arg(op->table);
    const std::optional<CheckoutRequest> request = requestFromJson(op->serverCheckout);
    if (!request) {
        // A note that cannot be read: nothing can be asked, nothing is written here; the operator
        // checks the table on the server.
        op->registerLanded = true;
        op->takingsLanded = true;
        unsure->append(what + QStringLiteral("：记录读不出来，请在房间服务器上核对这张台"));
        return true;
    }
    const std::optional<Payment> payment =
        op->payment.isEmpty() ? std::optional<Payment>() : paymentFromJson(op->payment);
    const StoreReply reply = checkOutOnServer(*request, payment);
    op->registerLanded = true; // the register is the server's
    if (reply.recorded())
        return true; // its row follows, written here once
    if (reply.outcome == StoreOutcome::Refused) {
        op->takingsLanded = true;
        unsure->append(what +
                       QStringLiteral("没有做成（%1），没有收款记录，这张台按服务器上的状态显示").arg(reply.message));
        return false;
    }
    // The server cannot say now: asked again when it answers.
    ConfirmInput recorded;
    if (!op->rows.isEmpty()) {
        recorded.tableNumber = QString::number(op->table);
        recorded.hours = op->rows.first().detail;
        recorded.total = op->rows.first().charge;
    }
    // The note stays in the record as it is, so that a kill before then asks again at the next start.
    m_uncertain.insert(request->sessionId, {op->table, recorded, *request, payment, *op});
    finished->append(what + QStringLiteral("：服务器现在不能确认，恢复以后会再确认，只记一次"));
    return false;
}

bool ServerRoom::put(int first, int last) {
    for (int n = first; n <= last; ++n) {
        ServerTable table;
        table.number = n;
        table.name = m_parts.tables.name(n);
        table.kind = m_parts.tables.type(n);
        table.hourly = fenFromText(m_parts.tables.grid().cellText(n, RegisterColumn::Price));
        table.rate = textToNumber(m_parts.tables.grid().cellText(n, RegisterColumn::Rate));
        const StoreReply reply = m_server->store().PutTable(table);
        if (!reply.recorded()) {
            read();
            m_parts.messages.inform(reply.message);
            return false;
        }
    }
    return true;
}

void ServerRoom::lostNow(const QString& reason) {
    m_parts.log.record(QStringLiteral("服务器断开"), {reason});
    Q_EMIT lost(reason);
}

void ServerRoom::back() {
    m_parts.log.record(QStringLiteral("服务器恢复"), {m_server->address().shown()});
    // Told first: the settling below may tell the operator of a checkout in a box, and the banner
    // must not stay up over the desk while that box waits for its button.
    Q_EMIT restored();
    // The checkouts cut off first, then the room as they and the other counters left it: one read.
    settleUncertainCheckouts();
    read();
}

} // namespace cuemora
