/*
 * Runs one worker thread that takes jobs from a deque guarded by one mutex and condition variable.
 * print, reprint and openDrawer push jobs and wake the worker, which sends each job with the
 * printer held when that job began. Kept receipts get each outcome under the same lock, and
 * finished is posted back through the event loop. The destructor sets the stop flag and joins, so
 * the worker must leave its wait before the object goes.
 */
#include "receipts/receipt_queue.h"

#include <chrono>

namespace cuemora {

ReceiptQueue::ReceiptQueue(std::shared_ptr<ReceiptPrinter> printer, QObject* parent)
    : QObject(parent)
    , m_printer(std::move(printer)) {
    // m_worker is declared last, so every member the thread touches is already built when it
    // starts.
    m_worker = std::thread([this] { run(); });
}

ReceiptQueue::~ReceiptQueue() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        // Jobs not yet begun are dropped; join still waits for a send under way.
        m_jobs.clear();
    }
    m_changed.notify_all();
    m_worker.join();
}

void ReceiptQueue::setPrinter(std::shared_ptr<ReceiptPrinter> printer) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_printer = std::move(printer);
}

int ReceiptQueue::print(const QString& title, const QByteArray& receipt, const QByteArray& drawerKick) {
    int id = 0;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        id = m_nextId++;
        m_kept.prepend({id, title, QDateTime::currentDateTime(), receipt, false, {}});
        // Holds at most kKept: the eleventh print drops the oldest, which reprint then no longer
        // finds.
        while (m_kept.size() > kKept)
            m_kept.removeLast();
        // Only the job's bytes carry the drawer kick; the kept copy holds the receipt alone, so a
        // reprint never opens the drawer.
        m_jobs.push_back({id, title, drawerKick + receipt, true});
    }
    m_changed.notify_all();
    return id;
}

bool ReceiptQueue::reprint(int id) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        auto kept = std::find_if(m_kept.begin(), m_kept.end(), [id](const KeptReceipt& k) { return k.id == id; });
        if (kept == m_kept.end())
            return false;
        // A reprint keeps the original id, so its outcome lands on this same kept entry.
        kept->done = false;
        m_jobs.push_back({id, kept->title + QStringLiteral("（重打）"), kept->bytes, true});
    }
    m_changed.notify_all();
    return true;
}

int ReceiptQueue::openDrawer(const QByteArray& drawerKick) {
    int id = 0;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        id = m_nextId++;
        m_jobs.push_back({id, QStringLiteral("开钱箱"), drawerKick, false});
    }
    m_changed.notify_all();
    return id;
}

QList<KeptReceipt> ReceiptQueue::kept() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_kept;
}

bool ReceiptQueue::waitIdle(int ms) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // m_busy covers a job already popped but not yet reported, so an empty deque alone does not
    // count as idle.
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_jobs.empty() && !m_busy; });
}

void ReceiptQueue::run() {
    for (;;) {
        Job job;
        std::shared_ptr<ReceiptPrinter> printer;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // Stopping wins over remaining jobs, so the worker returns at once when woken by the
            // destructor.
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // Copied under the lock: a setPrinter during the send cannot destroy the printer in
            // use.
            printer = m_printer;
            m_busy = true;
        }
        // The send runs outside the lock, so print and the others never wait for the printer.
        const PrintOutcome outcome = printer ? printer->send(job.bytes, job.title)
                                             : failedOutcome(PrintState::Away, QStringLiteral("（未设置）"),
                                                             QStringLiteral("请在设置里选择小票打印机"));
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            for (KeptReceipt& kept : m_kept) {
                // openDrawer jobs have keep false and so never mark a kept receipt.
                if (kept.id == job.id && job.keep) {
                    kept.done = true;
                    kept.outcome = outcome;
                }
            }
        }
        report(job.id, outcome);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // Cleared only after the report is posted, so waitIdle returning true means finished
            // is already on its way.
            m_busy = false;
        }
        m_changed.notify_all();
    }
}

// The lambda holds id and outcome by value and runs on this object's thread.
void ReceiptQueue::report(int id, const PrintOutcome& outcome) {
    // Told on the queue's own thread; a queue gone by then drops it with itself.
    QMetaObject::invokeMethod(
        this, [this, id, outcome] { Q_EMIT finished(id, outcome); }, Qt::QueuedConnection);
}

} // namespace cuemora
