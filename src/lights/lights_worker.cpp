/*
 * Runs reconcileLights on a thread of its own and hands it requests through fields guarded by
 * m_mutex. post folds a request into the pending fields and notifies. run waits for a request or
 * stop, takes and clears the request, runs the pass without the lock, then stores the report and
 * counts the pass under the lock. The one condition variable wakes run on a request and
 * waitForPasses on a finished pass.
 */
#include "lights/lights_worker.h"

#include <chrono>
#include <utility>

namespace cuemora {

LightsWorker::LightsWorker(const QList<BoardSettings>& boards, ChannelMap map)
    : m_map(std::move(map)) {
    for (const BoardSettings& settings : boards)
        m_boards.push_back(std::make_unique<Board>(settings));
    // The thread starts only once every board is built.
    m_thread = std::thread([this] { run(); });
}

LightsWorker::~LightsWorker() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Setting stop under the lock keeps run's wait from missing it. A request still pending at
        // stop is dropped.
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void LightsWorker::post(const QSet<int>& running) {
    post(running, nullptr);
}

void LightsWorker::post(const QSet<int>& running, const QSet<int>& onlyTables) {
    post(running, &onlyTables);
}

void LightsWorker::post(const QSet<int>& running, const QSet<int>* onlyTables) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // When the thread has already taken the last request, a new one starts afresh. Otherwise
        // it folds in: post(r, {3}) then post(r, {5}) asks for {3, 5}, and a later post(r) asks
        // for all.
        if (!m_pending) {
            m_pendingAll = false;
            m_pendingTables.clear();
        }
        m_pending = true;
        // Only the latest running set counts.
        m_pendingRunning = running;
        if (onlyTables)
            m_pendingTables.unite(*onlyTables);
        else
            m_pendingAll = true;
    }
    m_changed.notify_all();
}

LightsReport LightsWorker::lastReport() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_report;
}

quint64 LightsWorker::passesDone() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_passes;
}

bool LightsWorker::waitForPasses(quint64 count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The count is the total since construction, so a caller waiting for the next pass passes
    // passesDone() + 1. It returns at once if that many are done.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_passes >= count; });
}

void LightsWorker::run() {
    QList<Board*> boards;
    for (const auto& board : m_boards)
        boards.append(board.get());
    for (;;) {
        QSet<int> running;
        QSet<int> tables;
        bool all = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || m_pending; });
            if (m_stop)
                return;
            running = std::exchange(m_pendingRunning, {});
            tables = std::exchange(m_pendingTables, {});
            all = m_pendingAll;
            m_pending = false;
        }
        // The pass runs without the lock, so post and lastReport never wait on a board.
        LightsReport report = reconcileLights(boards, m_map, running, all ? nullptr : &tables);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_report = std::move(report);
            ++m_passes;
        }
        m_changed.notify_all();
    }
}

} // namespace cuemora
