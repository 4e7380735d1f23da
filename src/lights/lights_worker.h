#pragma once

#include "lights/board.h"
#include "lights/channel_map.h"
#include "lights/reconciler.h"

#include <QSet>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace cuemora {

// The boards on a thread of their own, so that a board that is slow, silent or gone never holds the
// window or a routine of the room: post() hands over which tables run and returns at once; the
// thread runs the pass (reconcileLights) and keeps its report. Requests that come while a pass runs
// fold into one: the latest tables running, and the union of the tables asked for (or everything,
// when any asked for everything), so a burst of openings costs one pass, not a queue of them.
class LightsWorker {
public:
    LightsWorker(const QList<BoardSettings>& boards, ChannelMap map);
    // Waits for the pass under way, if any (bounded by the boards' timeouts), and stops.
    ~LightsWorker();
    LightsWorker(const LightsWorker&) = delete;
    LightsWorker& operator=(const LightsWorker&) = delete;

    // A pass with `running` the tables in use: over every channel, or with `onlyTables` over those
    // tables' channels.
    void post(const QSet<int>& running);
    void post(const QSet<int>& running, const QSet<int>& onlyTables);

    LightsReport lastReport() const;
    quint64 passesDone() const;
    // Waits until `count` passes are done or `timeoutMs` passed; true when they are done.
    bool waitForPasses(quint64 count, int timeoutMs) const;

private:
    void post(const QSet<int>& running, const QSet<int>* onlyTables);
    void run();

    std::vector<std::unique_ptr<Board>> m_boards; // used on the thread only
    const ChannelMap m_map;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_stop = false;
    bool m_pending = false;
    bool m_pendingAll = false;
    QSet<int> m_pendingRunning;
    QSet<int> m_pendingTables;
    LightsReport m_report;
    quint64 m_passes = 0;

    std::thread m_thread; // last: started once everything above is made
};

} // namespace cuemora
