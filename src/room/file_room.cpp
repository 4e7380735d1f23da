#include "room/file_room.h"

#include "common/plain_file.h"
#include "room/room_parts.h"

namespace cuemora {

bool FileRoom::openDatabase(bool directoryWritable, QString* notice) {
    // A directory that cannot be written cannot hold the database either: that was told already.
    if (!directoryWritable)
        return true;
    LedgerDatabase& ledger = m_parts.ledger;
    m_parts.backup.setDatabase(&ledger);
    // SQLite would open a FIFO or a device as readily as a file: what is no file of ours is named
    // and left alone, as for the room's other files.
    if (const FileKind kind = fileKindAt(m_parts.data.filePath(LedgerDatabase::fileName()));
        kind != FileKind::Missing && kind != FileKind::Regular) {
        *notice = notAFileMessage(LedgerDatabase::fileName(), kind);
        return true;
    }
    const LedgerDatabase::OpenResult result =
        ledger.open(LedgerLocation::sqliteFile(m_parts.data.filePath(LedgerDatabase::fileName())));
    // Opened, it may still have something to say (a stray file beside it moved aside).
    if (result != LedgerDatabase::OpenResult::Opened || !ledger.notice().isEmpty())
        *notice = ledger.notice();
    return true;
}

GridFileLoad FileRoom::loadRegister(QString* why) {
    // A missing file leaves the empty register; an unreadable one is set aside, so that the next
    // save does not write over the tables it may still hold.
    return loadKeepingDamaged(m_parts.tables.grid(), m_parts.data, TableRegister::fileName(), m_parts.messages, why);
}

void FileRoom::loadGoods() {
    m_parts.goods.ReloadGoods(m_parts.messages);
}

void FileRoom::reloadGoods() {
    m_parts.goods.ReloadGoods(m_parts.messages);
}

bool FileRoom::checkOut(int, const ConfirmInput&, std::optional<Payment>& payment, bool cashOnly,
                        IntentOperation& intent, bool*) {
    if (!payment)
        return true; // cash alone without the database: as the desk always worked
    return m_parts.recordPayment(intent, payment, cashOnly);
}

bool FileRoom::finishCheckoutIntent(IntentOperation* op, QStringList*, QStringList* unsure) {
    // A checkout made on a room server, met by a run on the files: nothing can be asked, nothing is
    // written here; the operator checks the table on the server.
    op->registerLanded = true;
    op->takingsLanded = true;
    unsure->append(QStringLiteral("第%1台的结账").arg(op->table) +
                   QStringLiteral("：是在房间服务器上做的，这次没有连服务器，请连上服务器后核对"));
    return true;
}

} // namespace cuemora
