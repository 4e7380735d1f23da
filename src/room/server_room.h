#pragma once

#include "ledger/server_address.h"
#include "room/live_room.h"
#include "room/room_server.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

namespace cuemora {

class RoomParts;

// The live room on the room server that several counters share: the server decides, the register
// shows what it holds. The data directory still holds this counter's own files (its operations log,
// its copy of the register, the takings it took, its backups); the tables in use, the goods and their
// stock, and the room's database are the server's.
class ServerRoom : public QObject, public LiveRoom {
    Q_OBJECT

public:
    ServerRoom(RoomParts& parts, const ServerAddress& address, const QString& counter);
    ~ServerRoom() override;

    // The server as the banner names it (no password), and this counter's name on it.
    QString shown() const { return m_server->address().shown(); }
    QString counter() const { return m_server->counter(); }

    bool openDatabase(bool directoryWritable, QString* notice) override;
    GridFileLoad loadRegister(QString*) override { return GridFileLoad::Loaded; }
    bool readAtStart() override;
    void loadGoods() override;
    bool tablesKeptElsewhere() const override { return true; }

    bool away() const override { return m_server->away(); }
    bool refusedWhileAway() override;
    bool connectionLost() override;
    bool read() override;
    bool opened(int n) override;
    QString restartRefusal(int n) const override;
    bool moved(int from, int to) override;
    bool charging(int n) override;
    void charged() override { read(); }
    bool sold(const QList<TakingsRow>& rows) override;
    bool checkOut(int n, const ConfirmInput& recorded, std::optional<Payment>& payment, bool cashOnly,
                  IntentOperation& intent, bool* gone) override;
    bool paymentsFinishWithCheckout() const override { return true; }
    bool put(int first, int last) override;
    QString resetRefusal() const override;
    void reloadGoods() override { read(); }
    QString goodsRefusal(GoodsEdit edit) const override;
    bool finishCheckoutIntent(IntentOperation* op, QStringList* finished, QStringList* unsure) override;

Q_SIGNALS:
    // The room was read again: the register, the goods and the pauses may have changed under the
    // windows (another counter's opening, checkout, charge or sale).
    void roomRead();
    // The server stopped answering (`reason` in the program's Chinese), or answers again (the
    // checkouts its loss cut off are settled and the room read anew right after).
    void lost(const QString& reason);
    void restored();

private:
    // The takings rows of a sale as the server's goods lines, each with the amount the desk charges
    // for it; nullopt (told) for a quantity that is no whole number of units.
    std::optional<QList<GoodsLine>> saleLines(const QList<TakingsRow>& rows);
    // The server's checkout of `request`, with `payment` recorded in its transaction.
    StoreReply checkOutOnServer(const CheckoutRequest& request, const std::optional<Payment>& payment);
    // What became of checkouts whose reply the server never gave, told once the server is back.
    void settleUncertainCheckouts();
    void lostNow(const QString& reason);
    void back();
    QString serverKey(const QString& what) const;

    RoomParts& m_parts;
    std::unique_ptr<RoomServer> m_server;
    // The open session of each table in use, as the last read of the server found them.
    QHash<int, qint64> m_sessions;
    // Checkouts sent whose reply was lost (the session, and what would have been recorded here).
    struct UncertainCheckout {
        int table = 0;
        ConfirmInput recorded;
        CheckoutRequest request;
        std::optional<Payment> payment;
        IntentOperation intent;
    };
    QHash<qint64, UncertainCheckout> m_uncertain;
    bool m_readFailing = false;
};

} // namespace cuemora
