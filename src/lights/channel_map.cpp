/*
 * Keeps which table owns each channel in one map from channel to table number, written only by
 * assign and clear and read by the other members. assign checks every channel it is given before
 * it touches the map, so a refused call leaves the map as it was. checkLightsSetup checks each
 * board alone, then each pair of boards for a shared name or port, and only then checks the map
 * against the boards. wantedStates turns the map and the running tables into the state each
 * channel should have.
 */
#include "lights/channel_map.h"

#include <algorithm>

namespace cuemora {

QString channelText(const ChannelRef& ref) {
    return u"%1第 %2 路"_qs.arg(ref.board, QString::number(ref.channel));
}

QString ChannelMap::assign(int table, const QList<ChannelRef>& channels) {
    if (table < 1)
        return u"台号 %1 不对"_qs.arg(table);
    QSet<QString> seen;
    for (const ChannelRef& ref : channels) {
        // A name of only blanks counts as no board.
        if (ref.board.trimmed().isEmpty())
            return u"%1号台的通道没有选灯控板"_qs.arg(table);
        if (ref.channel < 1 || ref.channel > 64)
            return u"%1号台：%2 不是一路通道（应在 1 到 64 之间）"_qs.arg(QString::number(table), channelText(ref));
        // A newline sits between board name and channel so that board "板1" channel 2 and board "板"
        // channel 12 give different keys ("板1\n2" and "板\n12").
        const QString key = ref.board + u'\n' + QString::number(ref.channel);
        if (seen.contains(key))
            return u"%1号台：%2 填了两次"_qs.arg(QString::number(table), channelText(ref));
        seen.insert(key);
        const auto owner = m_owner.constFind(ref);
        // A channel this same table already owns passes, so a table can be given its own channels
        // again.
        if (owner != m_owner.cend() && owner.value() != table)
            return u"%1 已给了%2号台，不能再给%3号台"_qs.arg(channelText(ref), QString::number(owner.value()),
                                                             QString::number(table));
    }
    // The table's old channels go first, so any it no longer lists are freed. An empty list
    // therefore just clears the table.
    clear(table);
    for (const ChannelRef& ref : channels)
        m_owner.insert(ref, table);
    return {};
}

void ChannelMap::clear(int table) {
    m_owner.removeIf([table](const QMap<ChannelRef, int>::iterator& it) { return it.value() == table; });
}

// The result comes in the map's order: by board name, then by channel.
QList<ChannelRef> ChannelMap::channelsOf(int table) const {
    QList<ChannelRef> refs;
    for (auto it = m_owner.cbegin(); it != m_owner.cend(); ++it)
        if (it.value() == table)
            refs.append(it.key());
    return refs;
}

std::optional<int> ChannelMap::tableOf(const ChannelRef& ref) const {
    const auto it = m_owner.constFind(ref);
    if (it == m_owner.cend())
        return std::nullopt;
    return it.value();
}

QList<int> ChannelMap::tables() const {
    QList<int> list;
    // Iterating the map yields its table numbers. Repeats are dropped and the rest sorted, so
    // owners {A1:3, A2:1, B1:3} give [1, 3].
    for (const int table : m_owner)
        if (!list.contains(table))
            list.append(table);
    std::sort(list.begin(), list.end());
    return list;
}

QString ChannelMap::checkAgainst(const QList<BoardSettings>& boards) const {
    for (auto it = m_owner.cbegin(); it != m_owner.cend(); ++it) {
        const BoardSettings* board = nullptr;
        // When several boards share the name, the last one is taken.
        for (const BoardSettings& b : boards)
            if (b.name == it.key().board)
                board = &b;
        if (!board)
            return u"%1号台的通道在灯控板“%2”上，但没有这块板"_qs.arg(QString::number(it.value()), it.key().board);
        // A channel past the board's count is refused, for example channel 9 on an 8-channel
        // board.
        if (it.key().channel > board->channels)
            return u"%1号台的%2超出了这块板的 %3 路"_qs.arg(QString::number(it.value()), channelText(it.key()),
                                                            QString::number(board->channels));
    }
    return {};
}

QString checkLightsSetup(const QList<BoardSettings>& boards, const ChannelMap& map) {
    for (qsizetype i = 0; i < boards.size(); ++i) {
        const BoardSettings& a = boards[i];
        QString fault = checkBoardSettings(a);
        if (!fault.isEmpty())
            return fault;
        // Each board is paired only with those before it, so each pair is checked once.
        for (qsizetype j = 0; j < i; ++j) {
            const BoardSettings& b = boards[j];
            if (a.name.trimmed() == b.name.trimmed())
                return u"两块灯控板都叫“%1”：请给每块板一个自己的名字"_qs.arg(a.name.trimmed());
            const bool serial = profileOf(a.kind).serial && profileOf(b.kind).serial;
            // Empty port names never count as shared, and the USB path must match as well as the
            // name.
            const bool samePort = !a.port.name.trimmed().isEmpty() && a.port.name.trimmed() == b.port.name.trimmed() &&
                                  a.port.usbPath == b.port.usbPath;
            if (!serial || !samePort)
                continue;
            // An RS485 line carries several Modbus boards, each at its own address, spoken to in
            // turn; any other board owns its port.
            const auto isRtu = [](const BoardSettings& s) {
                return profileOf(s.kind).modbus && profileOf(s.kind).serial;
            };
            if (!isRtu(a) || !isRtu(b))
                return u"灯控板“%1”和“%2”用了同一个串口 %3"_qs.arg(b.name, a.name, a.port.name);
            // Two Modbus RTU boards may share a line only with different addresses and one baud
            // rate.
            if (a.address == b.address)
                return u"灯控板“%1”和“%2”在同一条 485 线上，地址都是 %3"_qs.arg(b.name, a.name,
                                                                                QString::number(a.address));
            if (a.baud != b.baud)
                return u"灯控板“%1”和“%2”在同一条 485 线上，波特率却不同"_qs.arg(b.name, a.name);
        }
    }
    return map.checkAgainst(boards);
}

QMap<ChannelRef, bool> wantedStates(const ChannelMap& map, const QSet<int>& runningTables) {
    QMap<ChannelRef, bool> wanted;
    for (auto it = map.owners().cbegin(); it != map.owners().cend(); ++it)
        wanted.insert(it.key(), runningTables.contains(it.value()));
    return wanted;
}

} // namespace cuemora
