#include "lights/channel_map.h"

#include <algorithm>

namespace cuemora {

QString channelText(const ChannelRef& ref) {
    return u"%1第 %2 路"_qs.arg(ref.board).arg(ref.channel);
}

QString ChannelMap::assign(int table, const QList<ChannelRef>& channels) {
    if (table < 1)
        return u"台号 %1 不对"_qs.arg(table);
    QSet<QString> seen;
    for (const ChannelRef& ref : channels) {
        if (ref.board.trimmed().isEmpty())
            return u"%1号台的通道没有选灯控板"_qs.arg(table);
        if (ref.channel < 1 || ref.channel > 64)
            return u"%1号台：%2 不是一路通道（应在 1 到 64 之间）"_qs.arg(table).arg(channelText(ref));
        const QString key = ref.board + u'\n' + QString::number(ref.channel);
        if (seen.contains(key))
            return u"%1号台：%2 填了两次"_qs.arg(table).arg(channelText(ref));
        seen.insert(key);
        const auto owner = m_owner.constFind(ref);
        if (owner != m_owner.cend() && owner.value() != table)
            return u"%1 已给了%2号台，不能再给%3号台"_qs.arg(channelText(ref)).arg(owner.value()).arg(table);
    }
    clear(table);
    for (const ChannelRef& ref : channels)
        m_owner.insert(ref, table);
    return {};
}

void ChannelMap::clear(int table) {
    m_owner.removeIf([table](const QMap<ChannelRef, int>::iterator& it) { return it.value() == table; });
}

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
    for (const int table : m_owner)
        if (!list.contains(table))
            list.append(table);
    std::sort(list.begin(), list.end());
    return list;
}

QString ChannelMap::checkAgainst(const QList<BoardSettings>& boards) const {
    for (auto it = m_owner.cbegin(); it != m_owner.cend(); ++it) {
        const BoardSettings* board = nullptr;
        for (const BoardSettings& b : boards)
            if (b.name == it.key().board)
                board = &b;
        if (!board)
            return u"%1号台的通道在灯控板“%2”上，但没有这块板"_qs.arg(it.value()).arg(it.key().board);
        if (it.key().channel > board->channels)
            return u"%1号台的%2超出了这块板的 %3 路"_qs.arg(it.value()).arg(channelText(it.key())).arg(board->channels);
    }
    return {};
}

QMap<ChannelRef, bool> wantedStates(const ChannelMap& map, const QSet<int>& runningTables) {
    QMap<ChannelRef, bool> wanted;
    for (auto it = map.owners().cbegin(); it != map.owners().cend(); ++it)
        wanted.insert(it.key(), runningTables.contains(it.value()));
    return wanted;
}

} // namespace cuemora
