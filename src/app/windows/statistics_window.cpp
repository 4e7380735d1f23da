#include "app/windows/statistics_window.h"

#include "app/printing/printing.h"
#include "app/shell/window_keys.h"
#include "app/shell/window_places.h"
#include "app/widgets/span_chart.h"
#include "common/text_rules.h"
#include "takings/day_close.h"
#include "takings/day_query.h"
#include "takings/takings_csv.h"
#include "ui_statistics_window.h"

#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTabBar>

#include <algorithm>

namespace cuemora {

namespace {

// The day's takings as they are read: the amounts right-aligned, so that their digits stand under
// each other, and the row "总收入" that "统计" puts at the end in bold.
class TakingsPresentation : public GridPresentation {
public:
    explicit TakingsPresentation(const TakingsBook& takings)
        : m_takings(takings) {}

    QVariant data(int row, int column, int role) const override {
        const GridStore& grid = m_takings.grid();
        if (row < grid.fixedRowCount())
            return {};
        if (role == Qt::TextAlignmentRole && column >= 1)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        if (role == Qt::FontRole && row == grid.rowCount() - 1 && grid.cellText(row, 0) == u"总收入") {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    }

private:
    const TakingsBook& m_takings;
};

// A file name out of a text the operator typed: no separator of folders in it.
QString fileNameOf(QString text) {
    text.replace(QLatin1Char('/'), QLatin1Char('-'));
    text.replace(QLatin1Char('\\'), QLatin1Char('-'));
    return text.trimmed();
}

// The tab of the span of days; the day's takings are the first.
constexpr int kSpanPage = 1;

} // namespace

StatisticsWindow::StatisticsWindow(Room& room, Printing& printing, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::StatisticsWindow>())
    , m_room(room)
    , m_printing(printing) {
    m_ui->setupUi(this);
    m_presentation = std::make_unique<TakingsPresentation>(m_room.takings());
    m_ui->TakingsGrid->setStore(&m_room.takings().grid());
    m_ui->TakingsGrid->setReadOnly(true); // the takings are what the checkouts and sales recorded
    m_ui->TakingsGrid->setPresentation(m_presentation.get());
    m_ui->TakingsGrid->setFitColumnsToContents(true);
    connect(m_ui->statisticsButton, &QPushButton::clicked, this, &StatisticsWindow::ShowDayTotals);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QWidget::hide);
    closeOnEscape(this);
    connect(m_ui->dayCloseButton, &QPushButton::clicked, this, &StatisticsWindow::ShowDayClose);
    connect(m_ui->exportButton, &QPushButton::clicked, this, &StatisticsWindow::ExportShown);
    connect(m_ui->spanButton, &QPushButton::clicked, this, &StatisticsWindow::ShowSpan);

    // The span opens on the month so far, the usual question at the desk.
    const QDate today = m_room.clock().now().date();
    m_ui->spanFromEdit->setDate(QDate(today.year(), today.month(), 1));
    m_ui->spanToEdit->setDate(today);
    m_ui->spanNotice->hide();
    m_ui->spanMethodsLabel->hide();
    m_ui->spanNotice->setStyleSheet(QStringLiteral("color: #b00000;"));

    m_spanModel = new QStandardItemModel(this);
    m_ui->spanTable->setModel(m_spanModel);
    m_ui->spanTable->verticalHeader()->hide();
    m_ui->spanTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // The chart beside the table: the table is as wide as its columns, the chart takes the rest.
    m_chart = SpanChart::besideTable(m_ui->spanSplitter, 240);

    // Two views over the same place: the day's takings grid, and the span of days. The grid stays
    // where it always was, on the window itself; the tab bar only chooses which of the two shows.
    m_pages = new QTabBar(this);
    m_pages->setObjectName(QStringLiteral("statisticsTabs"));
    m_pages->addTab(QStringLiteral("当日"));
    m_pages->addTab(QStringLiteral("从 … 到 …"));
    m_pages->setExpanding(false);
    m_ui->shownLayout->insertWidget(0, m_pages);
    m_ui->spanPage->hide();
    connect(m_pages, &QTabBar::currentChanged, this, [this](int page) {
        const bool span = page == kSpanPage;
        m_ui->TakingsGrid->setVisible(!span);
        m_ui->spanPage->setVisible(span);
        ShowTitle();
        // A table and a chart need more room than the day's grid: the window grows to hold them,
        // as far as the screen has room.
        if (span)
            growWithinScreen(this, QSize(760, 620));
    });
    m_dayTitle = windowTitle();
}

StatisticsWindow::~StatisticsWindow() {
    m_ui->TakingsGrid->setPresentation(nullptr);
    m_ui->TakingsGrid->setStore(nullptr);
}

void StatisticsWindow::setQuery(std::function<QString()> query) {
    m_query = std::move(query);
}

void StatisticsWindow::ShowTitle() {
    // The caption names what the page in front shows: the day of "查找", or the span summed.
    if (m_pages->currentIndex() != kSpanPage) {
        setWindowTitle(m_dayTitle);
        return;
    }
    setWindowTitle(m_span ? QStringLiteral("统计窗口：%1 至 %2").arg(dayText(m_span->from), dayText(m_span->to))
                          : QStringLiteral("统计窗口：从 … 到 …"));
}

void StatisticsWindow::FindDay(const QString& day) {
    m_dayTitle = QStringLiteral("统计窗口查询：") + day;
    // "查找" shows the day's page: the caption and the page name the same day.
    m_pages->setCurrentIndex(0);
    setWindowTitle(m_dayTitle);
    show();
    raise();
    activateWindow();
    m_room.takings().ShowNoRows();
}

void StatisticsWindow::ShowNoDay() {
    m_room.takings().ShowNoRows();
    m_dayTitle = QStringLiteral("统计窗口");
    if (m_pages->currentIndex() != kSpanPage)
        setWindowTitle(m_dayTitle);
}

std::optional<QString> StatisticsWindow::queriedDay() {
    const DayQuery query = readDayQuery(m_query ? m_query() : QString(), m_room.clock().now().date());
    if (!query.day) {
        // The box keeps the text to correct; the grid shows no day, rather than rows of the day
        // shown before under a query that asked for another.
        m_room.messages().show(Message{query.refusal, MessageButtons::Ok, MessageIcon::Warning});
        ShowNoDay();
        return std::nullopt;
    }
    return dayText(*query.day);
}

void StatisticsWindow::ShowDayTotals() {
    if (!m_room.staffDesk().requireLogin())
        return;
    const std::optional<QString> day = queriedDay();
    if (!day || !m_room.checkoutDesk().ShowDayTotals(*day))
        return;
    // The caption names the day counted, also when the box was changed after "查找".
    m_dayTitle = QStringLiteral("统计窗口查询：") + *day;
    if (m_pages->currentIndex() != kSpanPage)
        setWindowTitle(m_dayTitle);
}

void StatisticsWindow::ShowDayClose() {
    if (!m_room.staffDesk().requireLogin())
        return;
    const std::optional<QString> queried = queriedDay();
    if (!queried)
        return;
    const QString day = *queried;
    DayClose close = CloseDay(m_room.data(), day);
    close.methods = m_room.checkoutDesk().methodTotals(day);
    close.shifts = m_room.staffDesk().shiftsOfDay(dateTimeFromText(day.trimmed()).date());
    const QDateTime printedAt = m_room.clock().now();
    m_printing.PreviewAndPrint(
        this, PrintKind::DayClose, QStringLiteral("日结 ") + day,
        [close, printedAt](const QString& roomName) { return dayCloseReceipt(close, roomName, printedAt); },
        fileNameOf(day) + QStringLiteral("日结.pdf"));
}

void StatisticsWindow::ShowSpan() {
    if (!m_room.staffDesk().requireLogin())
        return;
    TakingsSpan span = SumTakingsSpan(m_room.data(), m_ui->spanFromEdit->date(), m_ui->spanToEdit->date());
    if (!span.summed()) {
        // The table and the chart keep the span shown before: the refused one was never summed.
        m_room.messages().show(Message{span.refusal, MessageButtons::Ok, MessageIcon::Warning});
        return;
    }
    const QList<QStringList> table = spanTable(span);
    m_spanModel->clear();
    if (!table.isEmpty()) {
        m_spanModel->setHorizontalHeaderLabels(table.first());
        for (qsizetype r = 1; r < table.size(); ++r) {
            QList<QStandardItem*> items;
            for (qsizetype c = 0; c < table[r].size(); ++c) {
                auto* item = new QStandardItem(table[r][c]);
                if (c >= 1 && c <= 3)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                items.append(item);
            }
            m_spanModel->appendRow(items);
        }
    }
    m_ui->spanTable->resizeColumnsToContents();
    // The table keeps the width of its columns; what is left goes to the chart.
    const int tableWidth = m_ui->spanTable->horizontalHeader()->length() + 2 * m_ui->spanTable->frameWidth() +
                           m_ui->spanTable->verticalScrollBar()->sizeHint().width();
    m_ui->spanSplitter->setSizes({tableWidth, std::max(m_ui->spanSplitter->width() - tableWidth, 240)});
    const QString notice = unreadableDaysNotice(span);
    m_ui->spanNotice->setText(notice);
    m_ui->spanNotice->setVisible(!notice.isEmpty());
    // How the span was paid, where the room's database keeps the payments.
    const std::optional<MethodTotals> methods = m_room.checkoutDesk().methodTotals(span.from, span.to);
    m_ui->spanMethodsLabel->setText(methods ? methodTotalsText(*methods) : QString());
    m_ui->spanMethodsLabel->setVisible(methods.has_value());
    m_chart->setSpan(span);
    m_span = std::move(span);
    m_pages->setTabText(kSpanPage, QStringLiteral("%1 至 %2").arg(dayText(m_span->from), dayText(m_span->to)));
    ShowTitle();
}

void StatisticsWindow::ExportShown() {
    if (!m_room.staffDesk().requireLogin())
        return;
    QList<QStringList> rows;
    QString suggested;
    if (m_pages->currentIndex() == kSpanPage) {
        if (!m_span) {
            m_room.messages().inform(QStringLiteral("请先按“汇总”，再导出"));
            return;
        }
        rows = spanTable(*m_span);
        suggested = QStringLiteral("收入统计 %1 至 %2.csv")
                        .arg(m_span->from.toString(Qt::ISODate), m_span->to.toString(Qt::ISODate));
    } else {
        rows = gridRows(m_room.takings().grid());
        // The day of the rows shown, in the form of its takings file's name where the box reads as one.
        const QString typed = m_query ? m_query() : QString();
        const DayQuery query = readDayQuery(typed, m_room.clock().now().date());
        suggested = fileNameOf(query.day ? dayText(*query.day) : typed) + QStringLiteral("收入统计.csv");
    }
    QString path = m_printing.askSavePath(this, QStringLiteral("导出"), suggested, QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    const QString error = ExportCsv(path, rows);
    if (!error.isEmpty())
        m_room.messages().show(Message{error, MessageButtons::Ok, MessageIcon::Warning});
}

} // namespace cuemora
