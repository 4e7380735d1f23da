// cuemora-room-driver: the real Room, headless, for the script tests that kill it and read its
// files back.
//
//   cuemora-room-driver run DIR SEED     opens the room of DIR (a room of 200 tables is made when
//                                        there is none) and goes on opening, charging, moving and
//                                        checking out tables and selling goods for cash at random,
//                                        with the clock running, until it is killed
//   cuemora-room-driver check DIR        starts the room of DIR again, as after a crash, and checks
//                                        it against what the last run had done: exit 0 when every
//                                        table is as it was and every payment is in the day's
//                                        takings exactly once, 1 with the reason otherwise
//   cuemora-room-driver step DIR SCREEN OPERATION [ARGUMENTS]
//                                        starts the room, does one operation as the operator would
//                                        (add COUNT TYPE NAME, open N, pick N, charge N GOODS AMOUNT,
//                                        move FROM TO, checkout N), and writes the register as it
//                                        then stands in memory to the grid file SCREEN
//
// Before each operation `run` writes the state the room will have after it (expected.next), and
// after it the state it has (expected.done), each a whole-file save, so that a kill at any moment
// leaves the room's files matching one of the two. Each in-use table's state is a line: number,
// start time, goods names, goods total, and the moment it was opened in milliseconds since the
// epoch, which the check holds the recovered count against. Each row the day's takings must hold
// is a line "paid|name|detail|charge": the check counts the rows doubled and the rows lost.
//
// The room's database is counted the same way: every checkout and cash sale is one payment there
// (cash alone, cash and WeChat, or the card of the member "K1", with or without WeChat beside it),
// "payments|N" the payments it must hold, "spends|M|F" the member's debits and the fen they took.
// The check holds the database against the side the takings came back on: each payment exactly
// once, the member debited once per payment by card, and the ledger adding up to the balance.

#include "common/safe_save.h"
#include "common/text_rules.h"
#include "room/intent_record.h"
#include "room/room.h"
#include "room/stray_saves.h"
#include "support/failing_writer.h"
#include "support/scripted_messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QMap>
#include <QPair>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <utility>

using namespace cuemora;
namespace col = RegisterColumn;

namespace {

constexpr int kTables = 200;

struct TableState {
    QString start;
    QString goodsNames;
    QString goodsTotal;
    qint64 openedMs = 0;
    friend bool operator==(const TableState& a, const TableState& b) {
        return a.start == b.start && a.goodsNames == b.goodsNames && a.goodsTotal == b.goodsTotal;
    }
};

// What the room holds that a crash must not lose: the tables in use, and the rows of the day.
struct State {
    QMap<int, TableState> inUse;
    QString day;         // the takings file of the rows counted
    QStringList paid;    // its data rows, "name|detail|charge", sorted: the money taken
    QString op;          // the operation that leads to this state, for the report
    qint64 payments = 0; // the payments of the room's database
    qint64 spends = 0;   // the member's debits
    qint64 spent = 0;    // and the fen they took
    int takings() const { return int(paid.size()); }
};

[[noreturn]] void fail(const QString& why) {
    std::fprintf(stderr, "room driver: %s\n", why.toUtf8().constData());
    std::exit(1);
}

QString field(QString text) {
    return text.replace(QLatin1Char('|'), QLatin1Char('/')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QByteArray toText(const State& state) {
    QStringList lines{QStringLiteral("op|%1").arg(state.op), QStringLiteral("takings|%1").arg(state.day),
                      QStringLiteral("payments|%1").arg(state.payments),
                      QStringLiteral("spends|%1|%2").arg(state.spends).arg(state.spent)};
    for (const QString& row : state.paid)
        lines.append(QStringLiteral("paid|") + row);
    for (auto it = state.inUse.cbegin(); it != state.inUse.cend(); ++it)
        lines.append(QStringLiteral("%1|%2|%3|%4|%5")
                         .arg(QString::number(it.key()), field(it->start), field(it->goodsNames), field(it->goodsTotal),
                              QString::number(it->openedMs)));
    return lines.join(QLatin1Char('\n')).toUtf8() + '\n';
}

bool fromText(const QByteArray& bytes, State* state) {
    *state = State();
    for (const QString& line : QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('|'));
        if (parts.first() == u"op" && parts.size() == 2) {
            state->op = parts[1];
        } else if (parts.first() == u"takings" && parts.size() == 2) {
            state->day = parts[1];
        } else if (parts.first() == u"payments" && parts.size() == 2) {
            state->payments = parts[1].toLongLong();
        } else if (parts.first() == u"spends" && parts.size() == 3) {
            state->spends = parts[1].toLongLong();
            state->spent = parts[2].toLongLong();
        } else if (parts.first() == u"paid" && parts.size() == 4) {
            state->paid.append(parts.mid(1).join(QLatin1Char('|')));
        } else if (parts.size() == 5) {
            state->inUse.insert(parts[0].toInt(), {parts[1], parts[2], parts[3], parts[4].toLongLong()});
        } else {
            return false;
        }
    }
    return true;
}

bool readState(const QString& path, State* state) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && fromText(file.readAll(), state);
}

void writeState(const QString& path, const State& state) {
    QString error;
    if (!saveWholeFile(path, toText(state), &error))
        fail(QStringLiteral("%1 cannot be written: %2").arg(path, error));
}

QString paidRow(const QString& name, const QString& detail, const QString& charge) {
    return field(name) + QLatin1Char('|') + field(detail) + QLatin1Char('|') + field(charge);
}

// The day's rows as the file holds them, sorted.
QStringList takingsRows(const DataDirectory& data, const QString& day) {
    const QString path = data.filePath(day);
    if (day.isEmpty() || !QFile::exists(path))
        return {};
    GridStore grid;
    if (!loadGridFile(grid, path))
        fail(QStringLiteral("the takings file %1 is damaged: %2").arg(day, grid.errorString()));
    QStringList rows;
    for (int r = 1; r < grid.rowCount(); ++r)
        rows.append(paidRow(grid.cellText(r, 0), grid.cellText(r, 1), grid.cellText(r, 2)));
    rows.sort();
    return rows;
}

// The rows of `found` beyond those of `expected` (doubled), and those of `expected` missing from
// `found` (lost), each row counted as often as it appears.
QPair<int, int> doubledAndLost(QStringList found, const QStringList& expected) {
    int lost = 0;
    for (const QString& row : expected) {
        if (!found.removeOne(row))
            ++lost;
    }
    return {int(found.size()), lost};
}

const QString kMemberCard = QStringLiteral("K1");

// The room's database as the model counts it: its payments, and the member's debits with the fen
// they took. A debit twice for one payment, or a ledger that does not add up to the balance, fails.
void countLedger(Room& room, State* state) {
    if (!room.ledgerOpen())
        fail(QStringLiteral("the room's database is not open: ") + room.ledger().errorString());
    state->payments = room.payments().Totals(QDate(2000, 1, 1), QDate(2999, 12, 31)).payments;
    state->spends = 0;
    state->spent = 0;
    const std::optional<Member> member = room.memberDesk().memberByCard(kMemberCard);
    if (!member)
        return;
    QSet<QString> paid;
    Fen principal = 0;
    Fen bonus = 0;
    for (const MemberLedgerRow& row : room.members().Statement(member->id)) {
        principal += row.principal;
        bonus += row.bonus;
        if (row.principalAfter != principal || row.bonusAfter != bonus)
            fail(QStringLiteral("the member's ledger does not add up at row %1").arg(row.id));
        if (row.kind != MemberBook::kSpend)
            continue;
        if (paid.contains(row.reference))
            fail(QStringLiteral("the member was debited twice for ") + row.reference);
        paid.insert(row.reference);
        ++state->spends;
        state->spent -= row.principal + row.bonus;
    }
    if (principal != member->principal || bonus != member->bonus)
        fail(QStringLiteral("the member's balance is not what the ledger adds up to"));
}

QString today(const Clock& clock) {
    return TakingsBook::fileNameFor(dayText(clock.now().date()));
}

// The tables in use as the room shows them; the moments of opening come from the model.
State stateOf(const Room& room, const State& model) {
    State state;
    const TableRegister& tables = room.tables();
    for (int n = 1; n <= tables.tableCount(); ++n) {
        if (!tables.isInUse(n))
            continue;
        const GridStore& grid = tables.grid();
        state.inUse.insert(n, {grid.cellText(n, col::Start), grid.cellText(n, col::GoodsNames),
                               grid.cellText(n, col::GoodsTotal), model.inUse.value(n).openedMs});
    }
    state.day = model.day;
    state.paid = takingsRows(room.data(), model.day);
    return state;
}

// Whatever else the room says is a fault: a damaged file met, a save that failed.
void requireOnlyQuestions(const ScriptedMessages& messages, bool recoveryAllowed, bool diskWasFull = false) {
    for (const Message& message : messages.shown()) {
        const bool recovery = message.text.startsWith(QStringLiteral("上次程序没有正常结束")) ||
                              (message.text.startsWith(QStringLiteral("上次程序在操作中途停止")) &&
                               message.icon == MessageIcon::Information);
        if (message.buttons != MessageButtons::YesNo && !(recovery && recoveryAllowed) && !diskWasFull)
            fail(QStringLiteral("the room said: ") + message.text);
    }
}

// The system's clock, held still for the length of one operation, so that the start time the model
// expects is the one the room writes even when a second turns over in between.
class HeldClock : public Clock {
public:
    QDateTime now() const override { return m_held.isValid() ? m_held : QDateTime::currentDateTime(); }
    qint64 steadyMs() const override { return m_system.steadyMs(); }
    void hold() { m_held = QDateTime::currentDateTime(); }
    void release() { m_held = QDateTime(); }

private:
    SystemClock m_system;
    QDateTime m_held;
};

struct Driver {
    explicit Driver(QString directory)
        : dir(std::move(directory)) {}

    QString dir;
    // A checkout now and then meets a full disk: no file takes a byte, the database does.
    FailingWriter writer;
    DataDirectory data{dir, writer};
    ScriptedMessages messages;
    HeldClock clock;
    Room room{data, clock, messages};

    QString next() const { return QDir(dir).filePath(QStringLiteral("expected.next")); }
    QString done() const { return QDir(dir).filePath(QStringLiteral("expected.done")); }

    void open() {
        if (!room.open())
            fail(QStringLiteral("the room did not open: ") + messages.lastText());
        if (!room.staffDesk().Login(QStringLiteral("tulip"), QStringLiteral("947")))
            fail(QStringLiteral("no login"));
    }
};

// --- check ------------------------------------------------------------------------------------

int check(const QString& dir) {
    Driver driver(dir);
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    State done;
    if (!readState(driver.done(), &done)) {
        std::printf("first start\n");
        return 0;
    }
    State next = done;
    if (QFile::exists(driver.next()) && !readState(driver.next(), &next))
        fail(QStringLiteral("expected.next cannot be read"));
    // An operation was under way: its state was written, its end not yet.
    const bool inFlight = !(next.inUse == done.inUse) || next.paid != done.paid;

    driver.open();
    requireOnlyQuestions(driver.messages, true);
    // No temporary file of a save cut short beside a data file, and no damaged file set aside.
    QStringList left;
    static const QRegularExpression leftOver(QStringLiteral("^(.+)\\.([A-Za-z]{6}|无法读取\\d+)$"));
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = leftOver.match(name);
        if (match.hasMatch() && isDataFileName(match.captured(1)))
            left.append(name);
    }
    if (!left.isEmpty())
        fail(QStringLiteral("left in the directory: ") + left.join(QLatin1Char(' ')));
    // Whatever the start finished, nothing is left under way.
    if (QFile::exists(driver.data.filePath(IntentRecord::fileName())))
        fail(QStringLiteral("the intent record is still there after the start"));

    const State shown = stateOf(driver.room, done);
    // The operation is there whole or not at all: the tables in use and the day's takings both as
    // before it, or both as after it.
    const bool tablesOld = shown.inUse == done.inUse;
    const bool tablesNew = shown.inUse == next.inUse;
    if (!tablesOld && !tablesNew) {
        fail(QStringLiteral("the tables in use came back as\n%1\nexpected before the kill\n%2\nor after it\n%3")
                 .arg(QString::fromUtf8(toText(shown)), QString::fromUtf8(toText(done)),
                      QString::fromUtf8(toText(next))));
    }
    const QStringList rows = takingsRows(driver.data, next.day);
    // Where the tables tell which side the operation is on, the money must be on the same side.
    const State& expected = tablesNew && !tablesOld   ? next
                            : tablesOld && !tablesNew ? done
                            : rows == next.paid       ? next
                                                      : done;
    const auto [doubled, lost] = doubledAndLost(rows, expected.paid);
    if (doubled != 0 || lost != 0)
        fail(QStringLiteral("%1 takings rows doubled and %2 lost (%3 after %4): the file holds\n%5\nexpected\n%6")
                 .arg(doubled)
                 .arg(lost)
                 .arg(tablesNew ? QStringLiteral("tables as after") : QStringLiteral("tables as before"), next.op,
                      rows.join(QLatin1Char('\n')), expected.paid.join(QLatin1Char('\n'))));
    const bool whole = &expected == &next;
    State ledger;
    countLedger(driver.room, &ledger);
    if (ledger.payments != expected.payments || ledger.spends != expected.spends || ledger.spent != expected.spent)
        fail(QStringLiteral("the database holds %1 payments and %2 debits of the member (%3 fen), expected %4, %5 "
                            "(%6 fen) with the takings (%7)")
                 .arg(ledger.payments)
                 .arg(ledger.spends)
                 .arg(ledger.spent)
                 .arg(expected.payments)
                 .arg(expected.spends)
                 .arg(expected.spent)
                 .arg(next.op));

    // Every table in use counts within 2 s of the wall clock since its opening.
    const State& matched = whole ? next : done;
    for (auto it = matched.inUse.cbegin(); it != matched.inUse.cend(); ++it) {
        const qint64 counted = truncateToWhole(driver.room.tables().grid().cellNumber(it.key(), col::Seconds));
        const double since = double(nowMs - it->openedMs) / 1000.0;
        if (std::abs(double(counted) - since) > 2.0)
            fail(QStringLiteral("table %1 counts %2 s, %3 s after its opening").arg(it.key()).arg(counted).arg(since));
    }
    int named = 0;
    bool finished = false;
    for (const Message& message : driver.messages.shown()) {
        named += message.text.startsWith(QStringLiteral("上次程序没有正常结束"));
        finished = finished || message.text.startsWith(QStringLiteral("上次程序在操作中途停止"));
    }
    if (!matched.inUse.isEmpty() && named != 1)
        fail(QStringLiteral("the tables that came back in use were not named"));

    State settled = matched;
    settled.paid = rows;
    writeState(driver.done(), settled);
    QFile::remove(driver.next());
    // One line for the summary: during which operation the kill came, and what it left.
    std::printf("killed %s%s%s; %lld tables in use came back; takings doubled 0, lost 0; payments %lld, "
                "member debits %lld, doubled 0, lost 0\n",
                inFlight ? qPrintable(QStringLiteral("during ") + next.op) : "between operations",
                !inFlight ? ""
                : whole   ? ": the whole operation"
                          : ": none of the operation",
                finished ? ", finished at the start" : "", static_cast<long long>(matched.inUse.size()),
                static_cast<long long>(ledger.payments), static_cast<long long>(ledger.spends));
    return 0;
}

// --- run --------------------------------------------------------------------------------------

struct Runner : Driver {
    QRandomGenerator random;
    State model;
    bool diskWasFull = false; // the operation under way met a full disk

    Runner(const QString& directory, quint32 seed)
        : Driver(directory)
        , random(seed) {}

    void start() {
        open();
        if (room.tables().tableCount() == 0) {
            if (room.tableDesk().AddTables({QString::number(kTables), billiardType(), QStringLiteral("大厅"),
                                            QStringLiteral("20"), QStringLiteral("10")}) != kTables)
                fail(QStringLiteral("the tables could not be added"));
        }
        readState(done(), &model);
        const State shown = stateOf(room, model);
        if (!(shown.inUse == model.inUse))
            fail(QStringLiteral("the room does not hold what the last check settled"));
        model.day = today(clock);
        model.paid = takingsRows(data, model.day);
        // The member whose card pays some of the bills, with more than the run can spend.
        if (!room.memberDesk().memberByCard(kMemberCard) &&
            !room.members().AddMember({kMemberCard, QStringLiteral("会员")}, clock.now()))
            fail(QStringLiteral("the member could not be added: ") + room.members().refusal());
        const std::optional<Member> member = room.memberDesk().memberByCard(kMemberCard);
        if (!member)
            fail(QStringLiteral("the member is not there"));
        if (member->balance() < 10'000'000 && !room.members().TopUp(member->id, 100'000'000, 0, clock.now(), QString()))
            fail(QStringLiteral("the member's top-up failed: ") + room.members().refusal());
        countLedger(room, &model);
        model.op = QStringLiteral("nothing");
        writeState(done(), model);
        requireOnlyQuestions(messages, true);
        messages.clear();
    }

    // The second each table was last freed: a session is named by its table and the second it
    // began (the register keeps no finer start), so a table is not opened again within the second
    // it was freed in, as no guest at the counter could.
    QHash<int, QString> freedAt;

    int randomTable(bool inUse) {
        QList<int> candidates;
        const QString second = dateTimeToText(clock.now());
        for (int n = 1; n <= kTables; ++n) {
            if (model.inUse.contains(n) == inUse && (inUse || freedAt.value(n) != second))
                candidates.append(n);
        }
        return candidates.isEmpty() ? 0 : candidates[random.bounded(int(candidates.size()))];
    }

    // How a bill of `total` is paid, and what that adds to the model: cash alone (most bills), cash
    // and WeChat, the member's card alone, or the card and WeChat.
    PaymentTexts payment(const QString& total, State* after) {
        PaymentTexts texts;
        ++after->payments;
        const Fen fen = fenFromText(total);
        const int way = random.bounded(10);
        if (fen < 200 || way < 4)
            return texts;
        const Fen half = fen / 2;
        if (way < 6) {
            texts.wechat = fenToText(half);
            return texts;
        }
        texts.card = kMemberCard;
        const Fen byCard = way < 8 ? fen : fen - half;
        texts.memberCard = fenToText(byCard);
        if (byCard != fen)
            texts.wechat = fenToText(half);
        ++after->spends;
        after->spent += byCard;
        return texts;
    }

    // One operation at random, with the state it leads to written before and after.
    void step() {
        State after = model;
        clock.hold();
        const auto release = qScopeGuard([this] { clock.release(); });
        const int kind = random.bounded(100);
        const int free = randomTable(false);
        const int busy = randomTable(true);
        std::function<void()> operation;
        // Checkouts and cash sales take most of the operations: the kills the test is about fall in
        // them.
        if ((kind < 27 || busy == 0) && free != 0) {
            const qint64 openedMs = QDateTime::currentMSecsSinceEpoch();
            const QString start = dateTimeToText(clock.now());
            after.inUse.insert(free, {start, QString(), QString(), openedMs});
            after.op = QStringLiteral("an opening");
            operation = [this, free] {
                if (random.bounded(2))
                    room.asking([&](const DeskAnswers& reply) {
                        return room.tableDesk().OpenTableByNumber(QString::number(free), reply);
                    });
                else
                    room.tableDesk().OpenFreeTable(TableType::Billiard, free);
            };
        } else if (kind < 36 && busy != 0) {
            TableState& table = after.inUse[busy];
            const bool cola = random.bounded(2);
            const QString name = cola ? QStringLiteral("可乐") : QStringLiteral("瓜子");
            const QString amount = cola ? QStringLiteral("3") : QStringLiteral("2.5");
            table.goodsNames += QStringLiteral("、") + name;
            table.goodsTotal = realToText(textToNumber(table.goodsTotal) + textToNumber(amount));
            after.op = QStringLiteral("a charge");
            operation = [this, busy, name, amount] {
                room.saleList().AddToSaleList(name, amount, QStringLiteral("1"), amount);
                room.checkoutDesk().ChargeToTable(busy);
                room.checkoutDesk().EndSale();
            };
        } else if (kind < 42 && busy != 0 && free != 0) {
            after.inUse.insert(free, after.inUse.take(busy));
            freedAt.insert(busy, dateTimeToText(clock.now()));
            after.op = QStringLiteral("a change of table");
            operation = [this, busy, free] { room.tableDesk().ChangeTable(TableType::Billiard, busy, free); };
        } else if (kind < 75 && busy != 0) {
            after.inUse.remove(busy);
            freedAt.insert(busy, dateTimeToText(clock.now()));
            const CheckoutTexts texts = FillCheckout(room.tables(), busy);
            const PaymentTexts paid = payment(texts.total, &after);
            // A member pays the member's price, to the fen: without a level, the bill to the fen.
            const QString charge = paid.card.isEmpty() ? texts.total : fenToText(fenFromText(texts.total));
            after.paid.append(paidRow(texts.tableNumber + QStringLiteral("号台收费"), texts.hours, charge));
            after.paid.sort();
            after.op = QStringLiteral("a checkout");
            // One checkout in four meets a full disk: its payment reaches the database alone, and a
            // kill in the moment before the disk has room again leaves the start to finish it from the
            // payment, never to take it twice.
            diskWasFull = random.bounded(4) == 0;
            operation = [this, texts, paid] {
                messages.setNextAnswers({MessageButton::Yes}); // the operator confirms the question
                if (diskWasFull)
                    writer.failAfter(0);
                room.asking([&](const DeskAnswers& reply) {
                    return room.checkoutDesk().ConfirmCheckout(
                        {texts.tableNumber, texts.hours, texts.total, texts.afterDiscount, texts.goods}, paid, reply);
                });
                if (diskWasFull) {
                    QThread::msleep(20);
                    writer.failAfter(-1);
                    room.recoveryDesk().RetryPendingTakings();
                }
            };
        } else {
            // A cash sale of one or two goods, each a quantity of its own, so that every sale's rows
            // differ from the last.
            const int entries = 1 + random.bounded(2);
            QList<TakingsRow> sold;
            for (int e = 0; e < entries; ++e) {
                const QString quantity = QString::number(1 + random.bounded(9));
                const QString price = e == 0 ? QStringLiteral("3") : QStringLiteral("2.5");
                sold.append({e == 0 ? QStringLiteral("可乐") : QStringLiteral("瓜子"), quantity,
                             realToText(textToNumber(price) * textToNumber(quantity))});
                after.paid.append(paidRow(sold.last().name, sold.last().detail, sold.last().charge));
            }
            after.paid.sort();
            after.op = QStringLiteral("a cash sale");
            double sum = 0;
            for (const TakingsRow& row : sold)
                sum += textToNumber(row.charge);
            const PaymentTexts paid = payment(realToText(sum), &after);
            operation = [this, sold, paid] {
                for (const TakingsRow& row : sold)
                    room.saleList().AddToSaleList(row.name, QString(), row.detail, row.charge);
                room.checkoutDesk().CashCheckout({}, paid);
                room.checkoutDesk().EndSale();
            };
        }
        writeState(next(), after);
        operation();
        requireOnlyQuestions(messages, false, std::exchange(diskWasFull, false));
        messages.clear();
        State shown = stateOf(room, after);
        // The payments are counted here, cheaply; the member's whole ledger at each check.
        shown.payments = room.payments().Totals(QDate(2000, 1, 1), QDate(2999, 12, 31)).payments;
        shown.spends = after.spends;
        shown.spent = after.spent;
        if (!(shown.inUse == after.inUse) || shown.paid != after.paid || shown.payments != after.payments)
            fail(QStringLiteral("after %1 the room holds\n%2\nexpected\n%3")
                     .arg(after.op, QString::fromUtf8(toText(shown)), QString::fromUtf8(toText(after))));
        model = after;
        writeState(done(), model);
        QFile::remove(next());
    }
};

int run(const QString& dir, quint32 seed) {
    Runner runner(dir, seed);
    runner.start();
    QTimer clock;
    clock.setTimerType(Qt::PreciseTimer);
    QObject::connect(&clock, &QTimer::timeout, &runner.room, [&runner] { runner.room.ClockTick(); });
    if (runner.room.clockRunning())
        clock.start(1000);
    QObject::connect(&runner.room, &Room::clockStarted, &clock, [&clock] { clock.start(1000); });
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, &runner.room, [&runner] { runner.step(); });
    steps.start(0);
    std::printf("running\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// --- step -------------------------------------------------------------------------------------

int step(const QString& dir, const QString& screen, const QStringList& args) {
    Driver driver(dir);
    driver.open();
    Room& room = driver.room;
    driver.messages.setNextAnswers({MessageButton::Yes, MessageButton::Yes});
    const QString& op = args.value(0);
    const int n = args.value(1).toInt();
    if (op == u"add" && args.size() == 4) {
        room.tableDesk().AddTables({args[1], args[2], args[3], QStringLiteral("20"), QStringLiteral("10")});
    } else if (op == u"open" && args.size() == 2) {
        room.asking([&](const DeskAnswers& reply) { return room.tableDesk().OpenTableByNumber(args[1], reply); });
    } else if (op == u"pick" && args.size() == 2) {
        room.tableDesk().OpenFreeTable(
            room.tables().type(n) == billiardType() ? TableType::Billiard : TableType::Mahjong, n);
    } else if (op == u"charge" && args.size() == 4) {
        room.saleList().AddToSaleList(args[2], args[3], QStringLiteral("1"), args[3]);
        room.checkoutDesk().ChargeToTable(n);
    } else if (op == u"move" && args.size() == 3) {
        room.tableDesk().ChangeTable(TableType::Billiard, n, args[2].toInt());
    } else if (op == u"checkout" && args.size() == 2) {
        const CheckoutTexts texts = FillCheckout(room.tables(), n);
        room.asking([&](const DeskAnswers& reply) {
            return room.checkoutDesk().ConfirmCheckout({texts.tableNumber, texts.hours, texts.total}, {}, reply);
        });
    } else {
        fail(QStringLiteral("unknown step: ") + args.join(QLatin1Char(' ')));
    }
    requireOnlyQuestions(driver.messages, true);
    QString error;
    if (!saveWholeFile(screen, room.tables().grid().toBytes(), &error))
        fail(error);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A run does operations by the thousand: their lines go to the room's operations log, not into
    // the test's output, where they would bury the driver's own report.
    QLoggingCategory::setFilterRules(QStringLiteral("cuemora.desk.info=false"));
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() == 3 && args[0] == u"run")
        return run(args[1], args[2].toUInt());
    if (args.size() == 2 && args[0] == u"check")
        return check(args[1]);
    if (args.size() >= 4 && args[0] == u"step")
        return step(args[1], args[2], args.mid(3));
    std::fprintf(stderr, "usage: cuemora-room-driver run DIR SEED | check DIR | step DIR SCREEN OPERATION...\n");
    return 2;
}
