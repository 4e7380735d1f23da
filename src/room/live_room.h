#pragma once

#include "checkout/checkout.h"
#include "grid/grid_file_guard.h"
#include "payments/payment.h"
#include "room/intent_record.h"
#include "takings/takings_book.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace cuemora {

// The live room: where the state of the tables in use, the goods and their stock is decided. The
// desks change it through this interface only, and never ask what is behind it: the room's own files
// on this computer (FileRoom), or the room server that several counters share (ServerRoom). Each
// implementation decides what it refuses and tells the operator why; a routine that is refused
// changes nothing on this counter.
//
// The register on screen is this counter's view of the live room either way: the desks change it
// first (the rules of opening, moving and charging are the register's), then tell the live room, which
// may take the change or refuse it and show the room as it is.
class LiveRoom {
public:
    virtual ~LiveRoom() = default;

    // --- Start-up, in Room::open's order -----------------------------------------------------------

    // The room's database: the SQLite file beside the room's files, or the server's. False (told)
    // when there is no room to show and the program must end; `notice` is what the operator is told
    // once the room's files are loaded (a database set aside, one that could not be opened).
    virtual bool openDatabase(bool directoryWritable, QString* notice) = 0;
    // The register as the start finds it (`why` the reason when it cannot be read).
    virtual GridFileLoad loadRegister(QString* why) = 0;
    // The live room read for the first time; false (told) when the program must end.
    virtual bool readAtStart() = 0;
    // The goods at start (or what the operator must know of them).
    virtual void loadGoods() = 0;
    // True where the tables in use are kept by others while this counter is not running: nothing of
    // them is recovered at start, and the program may end while they play.
    virtual bool tablesKeptElsewhere() const = 0;

    // --- While the room runs ------------------------------------------------------------------------

    // The live room cannot be changed now (its server does not answer): what is on screen stays.
    virtual bool away() const = 0;
    // Refuses (told) what would change the room while it is away; false when it can be changed.
    virtual bool refusedWhileAway() = 0;
    // A lost connection that the live room has not noticed yet (its banner follows within a second).
    virtual bool connectionLost() = 0;
    // Reads the live room again and shows it; false when it could not be read (or there is nothing
    // to read: the files are what the register shows).
    virtual bool read() = 0;

    // The register has just opened table n; false (told, the table shown as the room has it) when
    // the live room did not take it.
    virtual bool opened(int n) = 0;
    // Why a table in use may not be started afresh whatever the owner says; empty when the owner
    // decides.
    virtual QString restartRefusal(int n) const = 0;
    virtual bool moved(int from, int to) = 0;
    // The sale list is about to be charged to table n; false (told) when the live room refused it.
    virtual bool charging(int n) = 0;
    // The charge is on the register and saved.
    virtual void charged() = 0;
    // A cash sale of these takings rows, before they are written; false (told) when refused.
    virtual bool sold(const QList<TakingsRow>& rows) = 0;
    // The checkout of table n's session with its payment, after the Yes and before the takings row:
    // `intent` is the checkout as the intent record notes it (written here before anything is sent
    // or recorded). False when the checkout must not go on (told); `gone` is set when the session is
    // no longer the table's (another counter checked it out). A payment the live room will never
    // take may be dropped (reset) when the cash alone is taken, as the desk always took it.
    virtual bool checkOut(int n, const ConfirmInput& recorded, std::optional<Payment>& payment, bool cashOnly,
                          IntentOperation& intent, bool* gone) = 0;
    // A payment of a checkout is finished with the checkout itself (one transaction of the live
    // room), rather than once its takings row and the register have landed here.
    virtual bool paymentsFinishWithCheckout() const = 0;
    // Tables first to last of the register as they are now (after "添加" or an edit in place); false
    // (told, and the room read again) when the live room did not take them.
    virtual bool put(int first, int last) = 0;
    // Why the register may not be emptied by "重设" here; empty when it may.
    virtual QString resetRefusal() const = 0;
    // The goods as the live room holds them, read again.
    virtual void reloadGoods() = 0;
    // Why the goods may not be saved ("保存数据") or deleted on this counter; empty when they may.
    enum class GoodsEdit { Save, Delete };
    virtual QString goodsRefusal(GoodsEdit edit) const = 0;

    // --- At start, after a kill ---------------------------------------------------------------------

    // A checkout the live room was asked to make (the intent's serverCheckout) and whose answer the
    // last run never heard: asked again. False when it is not made (or cannot be known now), and the
    // intent must not be finished here; `finished` and `unsure` get what the operator is told.
    virtual bool finishCheckoutIntent(IntentOperation* op, QStringList* finished, QStringList* unsure) = 0;
};

} // namespace cuemora
