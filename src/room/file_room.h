#pragma once

#include "room/live_room.h"

namespace cuemora {

class RoomParts;

// The live room of one counter: the room's own files in the data directory and the SQLite database
// beside them. What the register shows is the room; nothing is refused for being away.
class FileRoom : public LiveRoom {
public:
    explicit FileRoom(RoomParts& parts)
        : m_parts(parts) {}

    bool openDatabase(bool directoryWritable, QString* notice) override;
    GridFileLoad loadRegister(QString* why) override;
    bool readAtStart() override { return true; }
    void loadGoods() override;
    bool tablesKeptElsewhere() const override { return false; }

    bool away() const override { return false; }
    bool refusedWhileAway() override { return false; }
    bool connectionLost() override { return false; }
    bool read() override { return false; }
    bool opened(int) override { return true; }
    QString restartRefusal(int) const override { return {}; }
    bool moved(int, int) override { return true; }
    bool charging(int) override { return true; }
    void charged() override {}
    bool sold(const QList<TakingsRow>&) override { return true; }
    bool checkOut(int n, const ConfirmInput& recorded, std::optional<Payment>& payment, bool cashOnly,
                  IntentOperation& intent, bool* gone) override;
    bool paymentsFinishWithCheckout() const override { return false; }
    bool put(int, int) override { return true; }
    QString resetRefusal() const override { return {}; }
    void reloadGoods() override;
    QString goodsRefusal(GoodsEdit) const override { return {}; }
    bool finishCheckoutIntent(IntentOperation* op, QStringList* finished, QStringList* unsure) override;

private:
    RoomParts& m_parts;
};

} // namespace cuemora
