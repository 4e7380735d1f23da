#pragma once

#include "common/messages.h"
#include "ledger/chain_reader.h"
#include "ledger/ledger_database.h"
#include "ledger/server_address.h"
#include "takings/day_close.h"
#include "takings/takings_span.h"

#include <QDate>
#include <QHash>
#include <QWidget>

#include <memory>

class QStandardItemModel;

namespace Ui {
class ChainWindow;
}

namespace cuemora {

class SpanChart;

// The takings of a chain's rooms as its central server holds them (`cuemora --chain URL`), for the
// owner: per room or for all rooms, a span of days as a table and a chart, the close of a day, and
// the tables in use now. It only looks: nothing in it changes anything, on the server or anywhere.
// A server that cannot be reached is told, and the window stays to try again with "刷新".
class ChainWindow : public QWidget {
    Q_OBJECT

public:
    // `today` ends the span the window opens on (the last 7 days) and is the day of its close.
    ChainWindow(const ServerAddress& address, MessageService& messages, const QDate& today, QWidget* parent = nullptr);
    ~ChainWindow() override;

    // "刷新": connects when not connected, then reads the rooms, the span, the close and the tables
    // in use again. False, after the owner was told why, when the server could not be read.
    bool Refresh();

    // The span and the close last read, as shown.
    const TakingsSpan& span() const { return m_span; }
    const DayClose& dayClose() const { return m_close; }

private:
    bool connectToServer();
    // The owner is told why, the window keeps what it showed and says it is not current.
    bool failed(const QString& why);
    void showRooms(const QList<ChainRoom>& rooms);
    void showSpan(const QList<ChainDay>& days);
    void showClose(const ChainDayClose& close);
    void showSessions(const ChainSessions& open);
    QString chosenRoomName() const;

    std::unique_ptr<Ui::ChainWindow> m_ui;
    ServerAddress m_address;
    MessageService& m_messages;
    LedgerDatabase m_db;
    ChainReader m_reader;
    bool m_connected = false;
    bool m_refreshing = false;
    QHash<QString, QString> m_roomNames; // by id
    TakingsSpan m_span;
    DayClose m_close;
    QStandardItemModel* m_spanModel = nullptr;
    QStandardItemModel* m_sessionsModel = nullptr;
    SpanChart* m_chart = nullptr;
};

// `cuemora --chain URL`: the window on the central server, until it is closed. A URL that is no
// server address is told and ends the program with 2.
int runChainView(const QString& url);

} // namespace cuemora
