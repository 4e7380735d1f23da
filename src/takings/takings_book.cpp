#include "takings/takings_book.h"

#include "common/cp936.h"
#include "common/plain_file.h"
#include "common/text_rules.h"
#include "grid/grid_file_guard.h"

#include <QFileInfo>

namespace cuemora {

namespace {

// The rows as the operator is to write them down; a text pasted by mistake is shown by its start.
QString rowsText(const QList<TakingsRow>& rows) {
    const auto shown = [](const QString& text) {
        return text.size() > 60 ? text.left(60) + QStringLiteral("…") : text;
    };
    QString text;
    for (const TakingsRow& row : rows)
        text += QStringLiteral("\n%1    %2    %3").arg(shown(row.name), shown(row.detail), shown(row.charge));
    return text;
}

} // namespace

TakingsBook::TakingsBook(const DataDirectory& data, const Clock& clock)
    : m_grid(GridStore::Definition::list(3, 100))
    , m_data(data)
    , m_clock(clock) {
    // Every checkout reads the day's file and writes it back whole. While the grid still holds what
    // it last wrote, and the file still holds those bytes, reading it builds nothing anew (m_file).
    WriteTakingsHeader();
}

QString TakingsBook::fileNameFor(const QString& day) {
    return day + QStringLiteral("收入统计");
}

GridFileMemory* TakingsBook::fileMemory() {
    return m_remembersFile ? &m_file : nullptr;
}

void TakingsBook::WriteTakingsHeader() {
    m_grid.setCell(0, 0, QStringLiteral("名称"));
    m_grid.setCell(0, 1, QStringLiteral("明细表"));
    m_grid.setCell(0, 2, QStringLiteral("收费"));
}

void TakingsBook::ShowNoRows() {
    startEmptyDay();
}

void TakingsBook::startEmptyDay() {
    m_grid.resetGrid();
    m_grid.setRowCount(1);
    m_grid.setColumnCount(3);
    WriteTakingsHeader();
}

bool TakingsBook::AddTakingsRows(const QList<TakingsRow>& given, MessageService& messages,
                                 const BeforeSave& beforeSave) {
    // A text the file cannot hold would leave its cell empty: an amount taken but not recorded.
    // Such rows are shown to the operator instead, to be written down.
    QList<TakingsRow> rows;
    QList<TakingsRow> unfit;
    for (const TakingsRow& row : given)
        (fitsCp936(row.name) && fitsCp936(row.detail) && fitsCp936(row.charge) ? rows : unfit).append(row);
    if (!unfit.isEmpty()) {
        messages.show(
            Message{QStringLiteral("这些收入里有文件存不下的字符，没有记进收入文件，请记下：%1").arg(rowsText(unfit)),
                    MessageButtons::Ok, MessageIcon::Warning});
    }
    const QString fileName = fileNameFor(dayText(m_clock.now().date()));
    QString error;
    if (writeDay(fileName, rows, messages, beforeSave, &error)) {
        // Rows of other days that met a full disk go in too, now that the disk takes rows.
        if (!m_pending.isEmpty())
            writePending(messages);
        return unfit.isEmpty();
    }
    if (!rows.isEmpty()) {
        messages.show(Message{
            QStringLiteral("收入没有保存到文件“%1”%2。\n这些收入已经暂存在程序里（主窗口上有提示），"
                           "下次保存时会自动补写，也可以在主窗口上按“重试”；在补写之前万一要关掉程序，请先记下：%3")
                .arg(fileName, error.isEmpty() ? QString() : QStringLiteral("（%1）").arg(error), rowsText(rows)),
            MessageButtons::Ok, MessageIcon::Warning});
    }
    return false;
}

QList<TakingsRow>* TakingsBook::pendingOf(const QString& day) {
    for (PendingDay& pending : m_pending) {
        if (pending.day == day)
            return &pending.rows;
    }
    return nullptr;
}

int TakingsBook::pendingRowCount() const {
    int count = 0;
    for (const PendingDay& pending : m_pending)
        count += int(pending.rows.size());
    return count;
}

void TakingsBook::keepPending(const QString& day, const QList<TakingsRow>& rows) {
    if (rows.isEmpty())
        return;
    if (QList<TakingsRow>* kept = pendingOf(day))
        kept->append(rows);
    else
        m_pending.append({day, rows});
}

bool TakingsBook::writePending(MessageService& messages, QString* error) {
    // A day whose file cannot be written keeps its rows; the other days are still tried.
    const QList<PendingDay> days = m_pending;
    bool all = true;
    for (const PendingDay& pending : days) {
        QString why;
        if (!writeDay(pending.day, {}, messages, {}, &why)) {
            if (all && error)
                *error = QStringLiteral("“%1”：%2").arg(pending.day, why);
            all = false;
        }
    }
    return all;
}

bool TakingsBook::writeDay(const QString& fileName, const QList<TakingsRow>& rows, MessageService& messages,
                           const BeforeSave& beforeSave, QString* error) {
    const QString path = m_data.filePath(fileName);
    QList<TakingsRow> all;
    if (const QList<TakingsRow>* kept = pendingOf(fileName))
        all = *kept;
    const int pendingBefore = int(all.size());
    all.append(rows);
    // The first takings of the day, or a file of the day that could not be read and was put
    // aside, begin the day anew; one that could be neither read nor moved must not be written over.
    const GridFileLoad day = loadKeepingDamaged(m_grid, m_data, fileName, messages, nullptr, fileMemory());
    const bool canWrite = day != GridFileLoad::Unreadable && day != GridFileLoad::NotAFile;
    if (day == GridFileLoad::Missing || day == GridFileLoad::SetAside)
        startEmptyDay();
    QString unnoted;
    if (beforeSave && !rows.isEmpty())
        unnoted = beforeSave(fileName, (canWrite ? m_grid.rowCount() - 1 : 0) + pendingBefore, rows);
    if (canWrite && !unnoted.isEmpty()) {
        // A row written without its note would, after a kill, be found beside a table still in use
        // and be taken for one that never landed.
        if (error)
            *error = unnoted;
        keepPending(fileName, rows);
        return false;
    }
    if (canWrite) {
        for (const TakingsRow& row : all) {
            m_grid.insertRow(QString(), 1);
            m_grid.setCell(1, 0, row.name);
            m_grid.setCell(1, 1, row.detail);
            m_grid.setCell(1, 2, row.charge);
        }
    }
    QString why;
    if (canWrite && saveGridFile(m_grid, path, &why, m_data.writer(), fileMemory())) {
        m_pending.removeIf([&](const PendingDay& pending) { return pending.day == fileName; });
        if (m_daySaved)
            m_daySaved(fileName);
        return true;
    }
    if (error) {
        *error = canWrite                        ? why
                 : day == GridFileLoad::NotAFile ? plainFileRefusal(path)
                                                 : QStringLiteral("原来的文件无法读取，也无法改名");
    }
    keepPending(fileName, rows);
    return false;
}

void TakingsBook::ShowDayTotals(const QString& query, MessageService& messages) {
    // The query names a file of this directory only; a text with a path in it names no day.
    const bool plainName =
        !query.contains(QLatin1Char('/')) && !query.contains(QLatin1Char('\\')) && !query.contains(QChar(0));
    const QString path = m_data.filePath(fileNameFor(query));
    const FileKind kind = plainName ? fileKindAt(path) : FileKind::Missing;
    if (kind == FileKind::Missing) {
        startEmptyDay();
    } else if (kind != FileKind::Regular) {
        messages.show(
            Message{QStringLiteral("收入文件“%1”%2，没有读取。").arg(fileNameFor(query), fileKindRefusal(kind)),
                    MessageButtons::Ok, MessageIcon::Warning});
        startEmptyDay();
    } else if (QString why; !loadGridFile(m_grid, path, &why, fileMemory())) {
        messages.show(Message{QStringLiteral("收入文件“%1”无法读取：%2").arg(fileNameFor(query), why),
                              MessageButtons::Ok, MessageIcon::Warning});
        startEmptyDay();
    }
    double charges = 0.0;
    qint64 details = 0;
    const int rows = m_grid.rowCount();
    for (int i = 1; i < rows; ++i) {
        charges += m_grid.cellNumber(i, 2);
        details = truncateToWhole(static_cast<double>(details) + m_grid.cellNumber(i, 1));
    }
    m_grid.insertRow(QStringLiteral("总收入"));
    const int last = m_grid.rowCount() - 1;
    m_grid.setCell(last, 2, realToText(charges));
    m_grid.setCell(last, 1, integerToText(details));
}

} // namespace cuemora
