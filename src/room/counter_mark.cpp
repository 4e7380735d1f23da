/*
 * Reads and writes the small file that ties a data directory to a room server's counter, and turns
 * it into a start decision. readCounterMark yields a mark whenever the file's path is occupied,
 * and fills the address and name only from a readable file. startOnServer then picks one of three
 * steps: start as chosen, ask for the marked server, or refuse with wayBack's guidance.
 */
#include "room/counter_mark.h"

#include "common/plain_file.h"
#include "common/safe_save.h"

#include <QFileInfo>

namespace cuemora {

namespace {

// What ends such a start, whichever way it was asked for.
QString wayBack(const CounterMark& mark) {
    // The server's address, in brackets, is added only when the mark holds one.
    return QStringLiteral("这个数据目录里的台和收入只是收银台上次从服务器看到的，已经不准，不能单独使用。\n"
                          "要继续营业，请连接房间服务器%1；要把房间从服务器搬回本机文件，"
                          "请用 cuemora-grid export 把服务器上的房间导出到一个空文件夹，再用那个文件夹启动。")
        .arg(mark.server.isEmpty() ? QString() : QStringLiteral("（%1）").arg(mark.server));
}

} // namespace

QString counterMarkFileName() {
    return QStringLiteral("房间服务器.txt");
}

std::optional<CounterMark> readCounterMark(const DataDirectory& directory) {
    const QString path = directory.filePath(counterMarkFileName());
    // A dangling link makes exists() false, but isSymLink() still sees it, so it counts as a mark.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return std::nullopt;
    QByteArray bytes;
    CounterMark mark;
    // Any failed read, or a file over 64 KiB, leaves both fields empty, yet the mark is still
    // returned.
    if (readPlainFile(path, 64LL * 1024, bytes) == PlainRead::Read) {
        const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
        mark.server = lines.value(0).trimmed();
        mark.counter = lines.value(1).trimmed();
    }
    return mark;
}

bool writeCounterMark(const DataDirectory& directory, const ServerAddress& server, const QString& counter,
                      QString* error) {
    // shown(): the address without its password, which reads back as the same address.
    const QByteArray bytes = server.shown().toUtf8() + '\n' + counter.toUtf8() + '\n';
    return saveWholeFile(directory.filePath(counterMarkFileName()), bytes, error, directory.writer());
}

StartOnServer startOnServer(const DataDirectory& directory, const QString& chosenServer, bool emptyServerGiven) {
    StartOnServer start;
    // A server chosen for this run overrides any mark, so the step stays AsChosen.
    if (!chosenServer.isEmpty())
        return start;
    const std::optional<CounterMark> mark = readCounterMark(directory);
    if (!mark)
        return start;
    start.mark = *mark;
    const QString counter = mark->counter.isEmpty() ? QString() : QStringLiteral("“%1”").arg(mark->counter);
    // With no address there is nothing to offer, so an empty address is refused just like an
    // explicit empty server.
    if (emptyServerGiven || mark->server.isEmpty()) {
        start.step = StartOnServer::Step::Refuse;
        start.text = QStringLiteral("这个数据目录是房间服务器上收银台%1的，不能只用本机的文件打开。\n").arg(counter) +
                     wayBack(*mark);
        return start;
    }
    start.step = StartOnServer::Step::AskForServer;
    start.text = QStringLiteral("这个数据目录是房间服务器 %1 上收银台%2的，这次启动没有指定服务器。\n"
                                "本机文件里的台只是上次看到的，不能当作在用。要连接这个服务器吗？\n"
                                "（选“否”就不打开房间，程序结束。）")
                     .arg(mark->server, counter);
    return start;
}

} // namespace cuemora
