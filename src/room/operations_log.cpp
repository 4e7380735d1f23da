#include "room/operations_log.h"

#include "common/plain_file.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <iterator>
#include <utility>

namespace cuemora {

Q_LOGGING_CATEGORY(lcDesk, "cuemora.desk")

namespace {

bool breaksTheLine(QChar c) {
    switch (c.category()) {
    case QChar::Other_Control: // line breaks, tabs, NEL and the rest of C0 and C1
    case QChar::Other_Format:  // invisible ones, the direction marks among them
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return c == QLatin1Char('\\');
    }
}

// Written as \\, \n, \r and \t; any other character that breaks the line as \uXXXX.
constexpr std::pair<char16_t, char16_t> kEscapes[] = {{u'\\', u'\\'}, {u'\n', u'n'}, {u'\r', u'r'}, {u'\t', u't'}};

// The text as one line that says what it holds.
QString oneLine(const QString& text) {
    if (std::none_of(text.cbegin(), text.cend(), breaksTheLine))
        return text;
    QString line;
    line.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (!breaksTheLine(c)) {
            line += c;
            continue;
        }
        const auto* escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                          [c](const auto& pair) { return pair.first == c.unicode(); });
        line += QLatin1Char('\\');
        if (escape != std::end(kEscapes))
            line += QChar(escape->second);
        else
            line += QStringLiteral("u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
    }
    return line;
}

} // namespace

OperationsLog::OperationsLog(const DataDirectory& data, const Clock& clock, MessageService& operatorMessages)
    : m_data(data)
    , m_clock(clock)
    , m_operator(operatorMessages) {}

QString OperationsLog::folderName() {
    return QStringLiteral("操作记录");
}

QString OperationsLog::fileNameFor(const QDate& day) {
    return folderName() + QLatin1Char('/') + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
}

QString OperationsLog::lineText(const QDateTime& at, const QString& operation, const QStringList& details) {
    QString line = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\t') + oneLine(operation);
    for (const QString& detail : details)
        line += QLatin1Char('\t') + oneLine(detail);
    return line;
}

void OperationsLog::record(const QString& operation, const QStringList& details) {
    write(operation, details, nullptr);
}

void OperationsLog::recordKept(const QString& operation, const QStringList& details, const Place& place) {
    write(operation, details, &place);
}

void OperationsLog::write(const QString& operation, const QStringList& details, const Place* kept) {
    // The file's day and the line's time are one reading of the clock: a line written just after
    // midnight goes into the new day's file.
    const QDateTime now = m_clock.now();
    const QString onDuty = m_onDuty ? m_onDuty() : QString();
    QStringList withOperator = details;
    if (!onDuty.isEmpty())
        withOperator.append(QStringLiteral("收银员：") + onDuty);
    const QString line = lineText(now, operation, withOperator);
    qCInfo(lcDesk).noquote() << line;
    const QString fileName = fileNameFor(now.date());
    QString error;
    const bool written = append(fileName, line, &error);
    // The row follows its line, whatever became of the line, and before any box that waits for the
    // operator: a line that could not be written does not keep the row from the database.
    if (kept && m_keep)
        m_keep(DeskEvent{now, operation, kept->table, kept->toTable, kept->sessionKey, details.join(QLatin1Char('\t')),
                         onDuty});
    if (written) {
        m_failing = false;
        return;
    }
    if (m_failing)
        return;
    m_failing = true;
    m_operator.show(
        Message{QStringLiteral("操作记录没有写进文件“%1”：%2\n程序照常运行，台桌、商品和收入的文件没有受影响；"
                               "以后的每次操作都会再试着记下来。")
                    .arg(fileName, error),
                MessageButtons::Ok, MessageIcon::Warning});
}

bool OperationsLog::append(const QString& fileName, const QString& line, QString* error) const {
    // Made again whenever it is missing: the operator may have moved the old days' files away.
    QDir().mkpath(m_data.filePath(folderName()));
    QFile file;
    // Unbuffered: the line goes to the system in one write, at the end of the file whoever else
    // appends to it. Only a regular file takes it: a FIFO in its place would block the program
    // until somebody read it, a device would swallow the lines.
    if (openPlainFile(m_data.filePath(fileName), QIODevice::WriteOnly | QIODevice::Append, file, error) !=
        PlainRead::Read)
        return false;
    const qint64 before = file.size();
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    const qint64 wrote = file.write(bytes);
    if (wrote == bytes.size())
        return true;
    // A short write is no error of the system's: the disk took what it had room for.
    *error = file.error() == QFileDevice::NoError || wrote >= 0
                 ? QStringLiteral("磁盘已满（%1个字节只写进了%2个）").arg(bytes.size()).arg(std::max<qint64>(wrote, 0))
                 : file.errorString();
    // A part of a line, without its line break, would run into the next one.
    if (!file.isSequential())
        file.resize(before);
    return false;
}

MessageButton OperationsLog::RecordedNotices::show(const Message& message) {
    // Written before the box waits for its button: the line is there whatever happens next.
    if (message.buttons == MessageButtons::Ok) {
        switch (message.icon) {
        case MessageIcon::None:
            m_log.recordKept(QStringLiteral("拒绝"), {message.text});
            break;
        case MessageIcon::Warning:
        case MessageIcon::Critical:
            m_log.record(QStringLiteral("警告"), {message.text});
            break;
        case MessageIcon::Information:
        case MessageIcon::Question:
            break;
        }
    }
    return m_log.m_operator.show(message);
}

} // namespace cuemora
