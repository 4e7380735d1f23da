#pragma once

#include "receipts/receipt_printer.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace cuemora {

// A receipt as the queue keeps it for 重打小票.
struct KeptReceipt {
    int id = 0;
    QString title;        // "3号台结账", "销售"
    QDateTime queued;     //
    QByteArray bytes;     // the receipt alone: a reprint never opens the drawer
    bool done = false;    // its last send has ended
    PrintOutcome outcome; // how that send fared (when done)
};

// Sends receipts to the printer one after another on a thread of its own, so that the counter
// never waits for paper: print() returns at once, and finished() tells each send's outcome once,
// on the thread that made the queue. The last ten receipts are kept to print again, whatever
// became of them.
class ReceiptQueue : public QObject {
    Q_OBJECT
public:
    static constexpr int kKept = 10;

    explicit ReceiptQueue(std::shared_ptr<ReceiptPrinter> printer, QObject* parent = nullptr);
    // Ends the send under way (bounded by the printer's timeouts) and drops those not begun.
    ~ReceiptQueue() override;
    ReceiptQueue(const ReceiptQueue&) = delete;
    ReceiptQueue& operator=(const ReceiptQueue&) = delete;

    // The printer of the sends that begin from now on.
    void setPrinter(std::shared_ptr<ReceiptPrinter> printer);

    // Queues a receipt; `drawerKick` (drawerKick(), or empty) goes before it on this first send
    // only. Returns the receipt's id.
    int print(const QString& title, const QByteArray& receipt, const QByteArray& drawerKick = {});
    // Queues a kept receipt again, without the drawer; false when it is no longer kept.
    bool reprint(int id);
    // Queues the drawer's kick alone (the operator's 开钱箱); not kept. Returns its id.
    int openDrawer(const QByteArray& drawerKick);

    // The kept receipts, newest first.
    QList<KeptReceipt> kept() const;

    // Waits until nothing is queued or under way, at most `ms`; true when idle. For a test, a tool
    // or the program's end, never the window thread.
    bool waitIdle(int ms) const;

Q_SIGNALS:
    // Emitted once a send, on the queue's thread, with the id print(), reprint() or openDrawer() gave.
    void finished(int id, const cuemora::PrintOutcome& outcome);

private:
    struct Job {
        int id = 0;
        QString title;
        QByteArray bytes;
        bool keep = false;
    };
    void run();
    int enqueue(Job job);
    void report(int id, const PrintOutcome& outcome);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::shared_ptr<ReceiptPrinter> m_printer;
    std::deque<Job> m_jobs;
    QList<KeptReceipt> m_kept; // newest first
    int m_nextId = 1;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_worker;
};

} // namespace cuemora
