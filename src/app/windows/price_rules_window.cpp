/*
 * Edits the room's tariff book in a window with a form page, a room page and a text page, keeping
 * the unsaved book in m_draft. The form shows one target at a time, either a table type or one
 * table with rules of its own. ReadTarget and ReadForm write the target's fields back into the
 * draft before anything switches, so a bad field blocks the switch. The room page holds the
 * weekend days, holidays and packages, which ReadRoom reads. The text page mirrors the draft as
 * tariff text: TabChanged converts between text and form, and m_textEdited decides which one
 * SaveRules takes. Preview prices a trial session from the unsaved fields through PriceByRules.
 */
#include "app/windows/price_rules_window.h"

#include "app/shell/window_keys.h"
#include "checkout/tariff_checkout.h"
#include "checkout/tariff_text.h"
#include "common/text_rules.h"
#include "ui_price_rules_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace cuemora {

namespace {

// Indexed by day kind in the same order as m_days and Tariff::days. These names prefix accessible
// names and the error messages ReadTarget builds.
const std::array<QString, dayKindCount> kDayNames{QStringLiteral("平日"), QStringLiteral("周末"),
                                                  QStringLiteral("节假日")};
const std::array<QString, 7> kWeekdayNames{QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"),
                                           QStringLiteral("周四"), QStringLiteral("周五"), QStringLiteral("周六"),
                                           QStringLiteral("周日")};
// Each target item carries a type name in kTypeRole (empty for a table) and a table number in
// kTableRole (0 for a type). Targets are told apart by this data, never by their text.
constexpr int kTypeRole = Qt::UserRole;
constexpr int kTableRole = Qt::UserRole + 1;
// Only the parse range for the typed table number; AddTableRule then checks the number against the
// room's real tables.
constexpr int kLargestTable = 99999;

QLineEdit* smallEdit(const QString& name, const QString& accessible, int width, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(accessible);
    edit->setMaximumWidth(width);
    return edit;
}

QTableWidget* smallTable(const QString& name, const QStringList& headers, QWidget* parent) {
    auto* table = new QTableWidget(0, int(headers.size()), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    return table;
}

// A cell with no item reads as empty, and trimming makes a spaces-only cell empty too, which is
// what filledRows tests.
QString cellText(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item != nullptr ? item->text().trimmed() : QString();
}

void setRow(QTableWidget* table, int row, const QStringList& texts) {
    for (int column = 0; column < texts.size(); ++column)
        table->setItem(row, column, new QTableWidgetItem(texts.at(column)));
}

// A new empty row at the end, its first cell open for typing.
void addRow(QTableWidget* table) {
    // setRow gives every cell an item, so editItem has a real item to open on the new row's first
    // cell.
    const int row = table->rowCount();
    table->insertRow(row);
    QStringList empty;
    for (int column = 0; column < table->columnCount(); ++column)
        empty.append(QString());
    setRow(table, row, empty);
    table->setCurrentCell(row, 0);
    table->editItem(table->item(row, 0));
}

// The rows of a little table, the wholly empty ones let go; a row with something missing is read as
// it is, so that its checks say what is missing.
QList<int> filledRows(const QTableWidget* table) {
    QList<int> rows;
    // A row counts as filled once any one cell has text. For example, a row holding only a price
    // is kept, and ReadTarget then fails on its empty "from".
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            if (!cellText(table, row, column).isEmpty()) {
                rows.append(row);
                break;
            }
        }
    }
    return rows;
}

QComboBox* stepBox(const QString& name, const QString& accessible, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setAccessibleName(accessible);
    box->addItems({QStringLiteral("不取整"), QStringLiteral("到分"), QStringLiteral("到角"), QStringLiteral("到元")});
    return box;
}

QComboBox* howBox(const QString& name, const QString& accessible, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setAccessibleName(accessible);
    box->addItems({QStringLiteral("四舍五入"), QStringLiteral("抹零")});
    return box;
}

void showRounding(const MoneyRule& rule, QComboBox* step, QComboBox* how) {
    // The box's item order must match MoneyStep's values, with None at index 0. The way box is
    // greyed out whenever nothing is rounded.
    step->setCurrentIndex(static_cast<int>(rule.step));
    how->setCurrentIndex(rule.how == MoneyRounding::HalfUp ? 0 : 1);
    how->setEnabled(rule.step != MoneyStep::None);
}

MoneyRule roundingOf(const QComboBox* step, const QComboBox* how) {
    MoneyRule rule;
    rule.step = static_cast<MoneyStep>(step->currentIndex());
    // Nothing rounded: the way is the default, so that the same rule is always the same value.
    if (rule.step != MoneyStep::None)
        rule.how = how->currentIndex() == 0 ? MoneyRounding::HalfUp : MoneyRounding::Down;
    return rule;
}

// An optional whole number: empty is `empty`.
std::optional<int> minutesOrDefault(const QLineEdit* edit, int least, int most, int empty, QString* why) {
    // Blank or whitespace-only text takes the default without parsing. For example, a blank unit
    // box gives 1 minute and a blank free box gives 0.
    if (edit->text().trimmed().isEmpty())
        return empty;
    return readRuleMinutes(edit->text(), least, most, why);
}

std::optional<double> amountOrZero(const QLineEdit* edit, QString* why) {
    // A blank minimum charge means no minimum charge: 0.0.
    if (edit->text().trimmed().isEmpty())
        return 0.0;
    return readRuleAmount(edit->text(), why);
}

} // namespace

PriceRulesWindow::PriceRulesWindow(Room& room, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_ui(std::make_unique<Ui::PriceRulesWindow>())
    , m_room(room) {
    m_ui->setupUi(this);
    m_ui->rulesButtons->setStretchFactor(m_ui->savedLabel, 1);
    BuildForm();
    BuildRoomPage();
    connect(m_ui->saveRulesButton, &QPushButton::clicked, this, &PriceRulesWindow::SaveRules);
    // Closing only hides the window. The draft stays until ShowRules loads the room's rules again.
    connect(m_ui->closeRulesButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(m_ui->rulesTabs, &QTabWidget::currentChanged, this, &PriceRulesWindow::TabChanged);
    // Only the user's typing marks the text as edited. LoadBook and TabChanged set m_filling
    // around their own setPlainText, so filling the text never counts as an edit.
    connect(m_ui->rulesEdit, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_filling)
            m_textEdited = true;
    });
    closeOnEscape(this);
}

PriceRulesWindow::~PriceRulesWindow() = default;

void PriceRulesWindow::BuildForm() {
    QWidget* page = m_ui->formPage;
    auto* layout = new QVBoxLayout(page);

    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(new QLabel(QStringLiteral("规则属于"), page));
    m_targets = new QComboBox(page);
    m_targets->setObjectName(QStringLiteral("targetBox"));
    m_targets->setAccessibleName(QStringLiteral("规则属于哪种台或哪张台"));
    m_targets->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    targetRow->addWidget(m_targets);
    targetRow->addSpacing(16);
    targetRow->addWidget(new QLabel(QStringLiteral("单张台另定：第"), page));
    m_tableNumber = smallEdit(QStringLiteral("tableNumberEdit"), QStringLiteral("另定价格的台号"), 60, page);
    targetRow->addWidget(m_tableNumber);
    targetRow->addWidget(new QLabel(QStringLiteral("台"), page));
    auto* addTable = new QPushButton(QStringLiteral("加这张台的规则"), page);
    addTable->setObjectName(QStringLiteral("addTableRuleButton"));
    targetRow->addWidget(addTable);
    m_removeTable = new QPushButton(QStringLiteral("删去这张台的规则"), page);
    m_removeTable->setObjectName(QStringLiteral("removeTableRuleButton"));
    targetRow->addWidget(m_removeTable);
    targetRow->addStretch();
    layout->addLayout(targetRow);
    // FillTargets blocks this combo's signals while it rebuilds the list, so this handler runs
    // only when the user picks a target.
    connect(m_targets, &QComboBox::currentIndexChanged, this, &PriceRulesWindow::ChooseTarget);
    connect(addTable, &QPushButton::clicked, this, &PriceRulesWindow::AddTableRule);
    connect(m_tableNumber, &QLineEdit::returnPressed, this, &PriceRulesWindow::AddTableRule);
    connect(m_removeTable, &QPushButton::clicked, this, &PriceRulesWindow::RemoveTableRule);

    auto* daysRow = new QHBoxLayout;
    const std::array<QString, dayKindCount> titles{QStringLiteral("平日的时段"), QStringLiteral("周末（空着照平日）"),
                                                   QStringLiteral("节假日（空着照周末）")};
    const std::array<QString, dayKindCount> keys{QStringLiteral("workday"), QStringLiteral("weekend"),
                                                 QStringLiteral("holiday")};
    for (int kind = 0; kind < dayKindCount; ++kind) {
        // m_days[kind] holds that day kind's widgets; ReadTarget and FillTarget index it the same
        // way.
        DayFields& day = m_days[std::size_t(kind)];
        const QString& name = kDayNames[std::size_t(kind)];
        const QString& key = keys[std::size_t(kind)];
        auto* group = new QGroupBox(titles[std::size_t(kind)], page);
        group->setObjectName(key + QStringLiteral("Group"));
        auto* box = new QVBoxLayout(group);
        day.slots = smallTable(key + QStringLiteral("Slots"),
                               {QStringLiteral("从"), QStringLiteral("到"), QStringLiteral("元/小时")}, group);
        day.slots->setAccessibleName(name + QStringLiteral("的时段和每小时价格"));
        day.slots->setToolTip(
            QStringLiteral("一行一个时段：从几点到几点，每小时多少元。到的时间不晚于从的时间，"
                           "就是过了半夜，算开始那天的；24:00 只写在“到”。没写到的时间按台的单价/h。"));
        box->addWidget(day.slots);
        auto* rowButtons = new QHBoxLayout;
        auto* add = new QPushButton(QStringLiteral("加一行"), group);
        add->setObjectName(key + QStringLiteral("AddSlot"));
        auto* remove = new QPushButton(QStringLiteral("删去选中行"), group);
        remove->setObjectName(key + QStringLiteral("RemoveSlot"));
        rowButtons->addWidget(add);
        rowButtons->addWidget(remove);
        box->addLayout(rowButtons);
        QTableWidget* slots = day.slots;
        connect(add, &QPushButton::clicked, this, [slots] { addRow(slots); });
        // Removes only the current row; when no row is current (-1), nothing happens.
        connect(remove, &QPushButton::clicked, this, [slots] {
            if (slots->currentRow() >= 0)
                slots->removeRow(slots->currentRow());
        });

        auto* night = new QGridLayout;
        day.night = new QCheckBox(QStringLiteral("包夜"), group);
        day.night->setObjectName(key + QStringLiteral("Night"));
        day.night->setAccessibleName(name + QStringLiteral("包夜"));
        day.nightFrom = smallEdit(key + QStringLiteral("NightFrom"), name + QStringLiteral("包夜开台从"), 60, group);
        day.nightTo = smallEdit(key + QStringLiteral("NightTo"), name + QStringLiteral("包夜开台到"), 60, group);
        day.nightUntil = smallEdit(key + QStringLiteral("NightUntil"), name + QStringLiteral("包夜包到"), 60, group);
        day.nightPrice = smallEdit(key + QStringLiteral("NightPrice"), name + QStringLiteral("包夜价格"), 70, group);
        night->addWidget(day.night, 0, 0);
        night->addWidget(new QLabel(QStringLiteral("开台"), group), 0, 1);
        night->addWidget(day.nightFrom, 0, 2);
        night->addWidget(new QLabel(QStringLiteral("至"), group), 0, 3);
        night->addWidget(day.nightTo, 0, 4);
        night->addWidget(new QLabel(QStringLiteral("包到"), group), 1, 1);
        night->addWidget(day.nightUntil, 1, 2);
        night->addWidget(new QLabel(QStringLiteral("收"), group), 1, 3);
        night->addWidget(day.nightPrice, 1, 4);
        night->addWidget(new QLabel(QStringLiteral("元"), group), 1, 5);
        night->setColumnStretch(6, 1);
        box->addLayout(night);
        // Copied by value, so the lambda holds the four edit pointers themselves.
        const DayFields fields = day;
        connect(day.night, &QCheckBox::toggled, this, [fields](bool on) {
            for (QLineEdit* edit : {fields.nightFrom, fields.nightTo, fields.nightUntil, fields.nightPrice})
                edit->setEnabled(on);
        });
        daysRow->addWidget(group);
    }
    layout->addLayout(daysRow, 1);

    auto* billing = new QGroupBox(QStringLiteral("计费"), page);
    billing->setObjectName(QStringLiteral("billingGroup"));
    auto* grid = new QGridLayout(billing);
    m_unit = smallEdit(QStringLiteral("unitEdit"), QStringLiteral("计费单位分钟"), 60, billing);
    m_unitRounding = new QComboBox(billing);
    m_unitRounding->setObjectName(QStringLiteral("unitRoundingBox"));
    m_unitRounding->setAccessibleName(QStringLiteral("不足一个计费单位"));
    m_unitRounding->addItems({QStringLiteral("不足也算"), QStringLiteral("四舍五入")});
    m_free = smallEdit(QStringLiteral("freeEdit"), QStringLiteral("免费分钟"), 60, billing);
    m_minimumCharge = smallEdit(QStringLiteral("minimumChargeEdit"), QStringLiteral("起步价元"), 70, billing);
    m_minimumMinutes = smallEdit(QStringLiteral("minimumMinutesEdit"), QStringLiteral("最少分钟"), 60, billing);
    m_timeStep = stepBox(QStringLiteral("timeStepBox"), QStringLiteral("时间费取整"), billing);
    m_timeHow = howBox(QStringLiteral("timeHowBox"), QStringLiteral("时间费取整方法"), billing);
    m_billStep = stepBox(QStringLiteral("billStepBox"), QStringLiteral("总额取整"), billing);
    m_billHow = howBox(QStringLiteral("billHowBox"), QStringLiteral("总额取整方法"), billing);
    // A row made of a leading label, one or two widgets, an optional trailing label and a stretch
    // that keeps it left-aligned.
    const auto pair = [billing](const QString& before, QWidget* a, QWidget* b, const QString& after = {}) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(new QLabel(before, billing));
        row->addWidget(a);
        if (b != nullptr)
            row->addWidget(b);
        if (!after.isEmpty())
            row->addWidget(new QLabel(after, billing));
        row->addStretch();
        return row;
    };
    grid->addLayout(pair(QStringLiteral("计费单位"), m_unit, new QLabel(QStringLiteral("分钟"), billing)), 0, 0);
    grid->addLayout(pair(QStringLiteral("不足一个单位"), m_unitRounding, nullptr), 0, 1);
    grid->addLayout(pair(QStringLiteral("免费"), m_free, nullptr, QStringLiteral("分钟")), 0, 2);
    grid->addLayout(pair(QStringLiteral("时间费"), m_timeStep, m_timeHow), 0, 3);
    grid->addLayout(pair(QStringLiteral("起步价"), m_minimumCharge, nullptr, QStringLiteral("元")), 1, 0);
    grid->addLayout(pair(QStringLiteral("或最少"), m_minimumMinutes, nullptr, QStringLiteral("分钟")), 1, 1);
    grid->addLayout(pair(QStringLiteral("总额"), m_billStep, m_billHow), 1, 3);
    // Index 0 is "no rounding", so the way box is greyed out there, as showRounding does when
    // filling.
    connect(m_timeStep, &QComboBox::currentIndexChanged, this, [this](int step) { m_timeHow->setEnabled(step != 0); });
    connect(m_billStep, &QComboBox::currentIndexChanged, this, [this](int step) { m_billHow->setEnabled(step != 0); });
    layout->addWidget(billing);

    auto* preview = new QGroupBox(QStringLiteral("试算（按上面还没保存的规则）"), page);
    preview->setObjectName(QStringLiteral("previewGroup"));
    auto* previewLayout = new QVBoxLayout(preview);
    auto* previewRow = new QHBoxLayout;
    previewRow->addWidget(new QLabel(QStringLiteral("开始"), preview));
    m_previewStart = new QDateTimeEdit(preview);
    m_previewStart->setObjectName(QStringLiteral("previewStartEdit"));
    m_previewStart->setAccessibleName(QStringLiteral("试算开始时间"));
    m_previewStart->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    m_previewStart->setCalendarPopup(true);
    previewRow->addWidget(m_previewStart);
    previewRow->addWidget(new QLabel(QStringLiteral("玩了"), preview));
    m_previewMinutes = smallEdit(QStringLiteral("previewMinutesEdit"), QStringLiteral("试算分钟数"), 60, preview);
    // The trial defaults to 60 minutes of play.
    m_previewMinutes->setText(QStringLiteral("60"));
    previewRow->addWidget(m_previewMinutes);
    previewRow->addWidget(new QLabel(QStringLiteral("分钟，台的单价/h"), preview));
    m_previewPrice = smallEdit(QStringLiteral("previewPriceEdit"), QStringLiteral("试算的单价每小时"), 70, preview);
    previewRow->addWidget(m_previewPrice);
    auto* compute = new QPushButton(QStringLiteral("试算"), preview);
    compute->setObjectName(QStringLiteral("previewButton"));
    previewRow->addWidget(compute);
    m_previewTotal = new QLabel(preview);
    m_previewTotal->setObjectName(QStringLiteral("previewTotalLabel"));
    m_previewTotal->setAccessibleName(QStringLiteral("试算结果"));
    QFont big = m_previewTotal->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    m_previewTotal->setFont(big);
    previewRow->addWidget(m_previewTotal, 1);
    previewLayout->addLayout(previewRow);
    m_previewPieces = new QLabel(preview);
    m_previewPieces->setObjectName(QStringLiteral("previewPiecesLabel"));
    m_previewPieces->setWordWrap(true);
    m_previewPieces->setTextInteractionFlags(Qt::TextSelectableByMouse);
    previewLayout->addWidget(m_previewPieces);
    connect(compute, &QPushButton::clicked, this, &PriceRulesWindow::Preview);
    connect(m_previewMinutes, &QLineEdit::returnPressed, this, &PriceRulesWindow::Preview);
    layout->addWidget(preview);
}

void PriceRulesWindow::BuildRoomPage() {
    QWidget* page = m_ui->roomPage;
    auto* layout = new QVBoxLayout(page);
    auto* weekend = new QHBoxLayout;
    weekend->addWidget(new QLabel(QStringLiteral("周末是"), page));
    // Box d stands for weekday number d+1, Monday 1 to Sunday 7 in kWeekdayNames' order. FillRoom
    // and ReadRoom use the same numbering for calendar.weekendDays.
    for (int d = 0; d < 7; ++d) {
        auto* box = new QCheckBox(kWeekdayNames[std::size_t(d)], page);
        box->setObjectName(QStringLiteral("weekendDay%1").arg(d + 1));
        m_weekend[std::size_t(d)] = box;
        weekend->addWidget(box);
    }
    weekend->addStretch();
    layout->addLayout(weekend);
    auto* holidays = new QHBoxLayout;
    holidays->addWidget(new QLabel(QStringLiteral("节假日"), page));
    m_holidays = new QLineEdit(page);
    m_holidays->setObjectName(QStringLiteral("holidaysEdit"));
    m_holidays->setAccessibleName(QStringLiteral("节假日日期"));
    m_holidays->setPlaceholderText(QStringLiteral("2027-01-01 2027-10-01（用空格隔开）"));
    holidays->addWidget(m_holidays, 1);
    layout->addLayout(holidays);

    auto* packages = new QGroupBox(QStringLiteral("套餐（预付的时间：名称、分钟数、价格）"), page);
    auto* box = new QVBoxLayout(packages);
    m_packages = smallTable(QStringLiteral("packagesTable"),
                            {QStringLiteral("名称"), QStringLiteral("分钟"), QStringLiteral("价格（元）")}, packages);
    m_packages->setAccessibleName(QStringLiteral("套餐"));
    box->addWidget(m_packages);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("加一个套餐"), packages);
    add->setObjectName(QStringLiteral("addPackageButton"));
    auto* remove = new QPushButton(QStringLiteral("删去选中的套餐"), packages);
    remove->setObjectName(QStringLiteral("removePackageButton"));
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    box->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, [this] { addRow(m_packages); });
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_packages->currentRow() >= 0)
            m_packages->removeRow(m_packages->currentRow());
    });
    layout->addWidget(packages, 1);
}

void PriceRulesWindow::ShowRules() {
    // The rules are always loaded afresh from the room, so a draft left unsaved when the window
    // was closed is dropped.
    LoadBook(m_room.pricing().rules);
    m_ui->savedLabel->clear();
    // The trial starts today by the room's clock, at 20:00.
    m_previewStart->setDateTime(QDateTime(m_room.clock().now().date(), QTime(20, 0)));
    m_previewTotal->clear();
    m_previewPieces->clear();
    show();
    raise();
    activateWindow();
}

void PriceRulesWindow::LoadBook(const TariffBook& book) {
    // m_draft must be set first, because FillTargets and FillTarget read their entries from it.
    m_draft = book;
    m_filling = true;
    m_ui->rulesEdit->setPlainText(tariffText(book));
    m_filling = false;
    m_textEdited = false;
    // When no target is current, this is 0 and the first type is chosen. Otherwise a table target
    // stays chosen only if the new book still has that table. When it falls back to 0, FillTargets
    // looks for the previous item's type, which is empty for a table item, so the first type is
    // chosen.
    const int table = m_target >= 0 ? m_targets->itemData(m_target, kTableRole).toInt() : 0;
    FillTargets(book.byTable.contains(table) ? table : 0);
    FillRoom();
}

// The targets: the two table types, then each table that has rules of its own. `table` is chosen, or
// the first type.
void PriceRulesWindow::FillTargets(int table) {
    // The previous type is read before the list is cleared, so the same type can be chosen again
    // afterwards.
    const QString type = m_target >= 0 ? m_targets->itemData(m_target, kTypeRole).toString() : QString();
    // Without blocking, clear and addItem would call ChooseTarget, which would read the form into
    // the draft while the list is half built.
    m_targets->blockSignals(true);
    m_targets->clear();
    for (const QString& name : {billiardType(), mahjongType()}) {
        m_targets->addItem(name);
        m_targets->setItemData(m_targets->count() - 1, name, kTypeRole);
        m_targets->setItemData(m_targets->count() - 1, 0, kTableRole);
    }
    for (auto it = m_draft.byTable.cbegin(); it != m_draft.byTable.cend(); ++it) {
        m_targets->addItem(QStringLiteral("第%1台").arg(it.key()));
        m_targets->setItemData(m_targets->count() - 1, QString(), kTypeRole);
        m_targets->setItemData(m_targets->count() - 1, it.key(), kTableRole);
    }
    int chosen = 0;
    for (int i = 0; i < m_targets->count(); ++i) {
        const int n = m_targets->itemData(i, kTableRole).toInt();
        // For example, FillTargets(3) picks the "第3台" item. FillTargets(0) picks the type item
        // whose type matches the one shown before, and otherwise keeps index 0, the first type.
        if ((table > 0 && n == table) || (table == 0 && n == 0 && m_targets->itemData(i, kTypeRole) == type))
            chosen = i;
    }
    m_targets->setCurrentIndex(chosen);
    m_targets->blockSignals(false);
    // m_target is set here rather than through ChooseTarget, so the form is filled from the draft
    // without being read first.
    m_target = chosen;
    FillTarget();
}

// Returns a pointer into `book`, or null when the book has no entry: a type without rules yet, or
// a table no longer listed.
Tariff* PriceRulesWindow::targetIn(TariffBook& book, int index) const {
    const int table = m_targets->itemData(index, kTableRole).toInt();
    if (table > 0)
        return book.byTable.contains(table) ? &book.byTable[table] : nullptr;
    const QString type = m_targets->itemData(index, kTypeRole).toString();
    return book.byType.contains(type) ? &book.byType[type] : nullptr;
}

void PriceRulesWindow::FillTarget() {
    // A default Tariff fills the form for a target with no rules, so its fields show the defaults
    // rather than stale values.
    static const Tariff none;
    const Tariff* found = targetIn(m_draft, m_target);
    const Tariff& t = found != nullptr ? *found : none;
    for (int kind = 0; kind < dayKindCount; ++kind) {
        const DaySchedule& day = t.days[std::size_t(kind)];
        DayFields& fields = m_days[std::size_t(kind)];
        // setRowCount trims or extends the table, and setRow then overwrites each kept row, so no
        // earlier target's slots remain.
        fields.slots->setRowCount(int(day.slots.size()));
        for (int row = 0; row < day.slots.size(); ++row) {
            const TimeSlot& slot = day.slots.at(row);
            setRow(fields.slots, row, {ruleTimeText(slot.from), ruleTimeText(slot.to), realToText(slot.price)});
        }
        const NightRule& night = day.night;
        fields.night->setChecked(night.enabled);
        fields.nightFrom->setText(ruleTimeText(night.openFrom));
        fields.nightTo->setText(ruleTimeText(night.openTo));
        fields.nightUntil->setText(ruleTimeText(night.until));
        // With the night package off, its times are still shown but the price stays blank.
        fields.nightPrice->setText(night.enabled ? realToText(night.price) : QString());
        // Set directly as well as through the toggled handler, because setChecked emits toggled
        // only when the check state changes.
        for (QLineEdit* edit : {fields.nightFrom, fields.nightTo, fields.nightUntil, fields.nightPrice})
            edit->setEnabled(night.enabled);
    }
    m_unit->setText(QString::number(t.unitMinutes));
    m_unitRounding->setCurrentIndex(t.unitRounding == UnitRounding::Started ? 0 : 1);
    m_free->setText(QString::number(t.freeMinutes));
    m_minimumCharge->setText(realToText(t.minimumCharge));
    m_minimumMinutes->setText(QString::number(t.minimumMinutes));
    showRounding(t.timeRounding, m_timeStep, m_timeHow);
    showRounding(t.billRounding, m_billStep, m_billHow);
    const int table = m_targets->itemData(m_target, kTableRole).toInt();
    m_removeTable->setVisible(table > 0);
    // The preview's list price: the table's own, or that of the first table of the type.
    const TableRegister& tables = m_room.tables();
    QString price;
    // The loop stops at the first match, so a type target uses the lowest-numbered table of that
    // type. When nothing matches, the trial price is "0".
    for (int n = 1; n <= tables.tableCount() && price.isEmpty(); ++n) {
        if (table > 0 ? n == table : tables.type(n) == m_targets->itemData(m_target, kTypeRole).toString())
            price = tables.grid().cellText(n, RegisterColumn::Price);
    }
    m_previewPrice->setText(price.isEmpty() ? QStringLiteral("0") : price);
}

void PriceRulesWindow::FillRoom() {
    for (int d = 0; d < 7; ++d)
        m_weekend[std::size_t(d)]->setChecked(m_draft.calendar.weekendDays.contains(d + 1));
    // Sorted so that the same holidays always give the same text; the book's holiday container is
    // not relied on for order.
    QList<QDate> days(m_draft.calendar.holidays.cbegin(), m_draft.calendar.holidays.cend());
    std::sort(days.begin(), days.end());
    QStringList texts;
    for (const QDate& day : days)
        texts.append(day.toString(QStringLiteral("yyyy-MM-dd")));
    m_holidays->setText(texts.join(u' '));
    m_packages->setRowCount(int(m_draft.packages.size()));
    for (int row = 0; row < m_draft.packages.size(); ++row) {
        const Package& package = m_draft.packages.at(row);
        setRow(m_packages, row, {package.name, QString::number(package.minutes), realToText(package.price)});
    }
}

// Starts from a fresh Tariff and stops at the first bad field, leaving `t` partly filled. The
// message names the target, the field and the reader's reason.
bool PriceRulesWindow::ReadTarget(Tariff& t, QString* why) const {
    QString reason;
    const auto fail = [&](const QString& field) {
        *why = m_targets->itemText(m_target) + QStringLiteral("的") + field + QStringLiteral("：") + reason;
        return false;
    };
    t = Tariff{};
    for (int kind = 0; kind < dayKindCount; ++kind) {
        const DayFields& fields = m_days[std::size_t(kind)];
        const QString& name = kDayNames[std::size_t(kind)];
        DaySchedule& day = t.days[std::size_t(kind)];
        for (int row : filledRows(fields.slots)) {
            const QString where = QStringLiteral("%1时段第%2行").arg(name).arg(row + 1);
            // "From" is read as a start and "to" as an end; the slot tooltip says 24:00 may only
            // appear in "to".
            const auto from = readRuleTime(cellText(fields.slots, row, 0), TimeEnd::Start, &reason);
            if (!from)
                return fail(where + QStringLiteral("的“从”"));
            const auto to = readRuleTime(cellText(fields.slots, row, 1), TimeEnd::End, &reason);
            if (!to)
                return fail(where + QStringLiteral("的“到”"));
            const auto price = readRuleAmount(cellText(fields.slots, row, 2), &reason);
            if (!price)
                return fail(where + QStringLiteral("的价格"));
            day.slots.append(TimeSlot{*from, *to, *price});
        }
        // Night fields are read only when the box is checked; otherwise the day keeps the default
        // night rule.
        if (fields.night->isChecked()) {
            NightRule& night = day.night;
            night.enabled = true;
            const auto from = readRuleTime(fields.nightFrom->text(), TimeEnd::Start, &reason);
            if (!from)
                return fail(name + QStringLiteral("包夜的开台时间（从）"));
            const auto to = readRuleTime(fields.nightTo->text(), TimeEnd::End, &reason);
            if (!to)
                return fail(name + QStringLiteral("包夜的开台时间（至）"));
            const auto until = readRuleTime(fields.nightUntil->text(), TimeEnd::End, &reason);
            if (!until)
                return fail(name + QStringLiteral("包夜的“包到”"));
            const auto price = readRuleAmount(fields.nightPrice->text(), &reason);
            if (!price)
                return fail(name + QStringLiteral("包夜的价格"));
            night.openFrom = *from;
            night.openTo = *to;
            night.until = *until;
            night.price = *price;
        }
    }
    // The unit must be 1 to 1440 minutes (blank is 1). Free and least minutes may be 0 to 1440
    // (blank is 0).
    const auto unit = minutesOrDefault(m_unit, 1, 24 * 60, 1, &reason);
    if (!unit)
        return fail(QStringLiteral("计费单位"));
    const auto free = minutesOrDefault(m_free, 0, 24 * 60, 0, &reason);
    if (!free)
        return fail(QStringLiteral("免费分钟"));
    const auto minimum = amountOrZero(m_minimumCharge, &reason);
    if (!minimum)
        return fail(QStringLiteral("起步价"));
    const auto leastMinutes = minutesOrDefault(m_minimumMinutes, 0, 24 * 60, 0, &reason);
    if (!leastMinutes)
        return fail(QStringLiteral("最少分钟"));
    t.unitMinutes = *unit;
    // Item 0 counts a started unit as whole; item 1 rounds to the nearest unit.
    t.unitRounding = m_unitRounding->currentIndex() == 0 ? UnitRounding::Started : UnitRounding::Nearest;
    t.freeMinutes = *free;
    t.minimumCharge = *minimum;
    t.minimumMinutes = *leastMinutes;
    t.timeRounding = roundingOf(m_timeStep, m_timeHow);
    t.billRounding = roundingOf(m_billStep, m_billHow);
    return true;
}

// Writes into `book` only after every room field has been read, so on failure the book is
// untouched.
bool PriceRulesWindow::ReadRoom(TariffBook& book, QString* why) const {
    QString reason;
    QSet<int> weekend;
    for (int d = 0; d < 7; ++d) {
        if (m_weekend[std::size_t(d)]->isChecked())
            weekend.insert(d + 1);
    }
    const auto holidays = readHolidayDates(m_holidays->text(), &reason);
    if (!holidays) {
        *why = QStringLiteral("节假日：") + reason;
        return false;
    }
    QList<Package> packages;
    for (int row : filledRows(m_packages)) {
        const auto fail = [&](const QString& field) {
            *why = QStringLiteral("第%1个套餐的%2：%3").arg(row + 1).arg(field, reason);
            return false;
        };
        const auto name = readPackageName(cellText(m_packages, row, 0), &reason);
        if (!name)
            return fail(QStringLiteral("名称"));
        const auto minutes = readRuleMinutes(cellText(m_packages, row, 1), 1, 24 * 60, &reason);
        if (!minutes)
            return fail(QStringLiteral("分钟数"));
        const auto price = readRuleAmount(cellText(m_packages, row, 2), &reason);
        if (!price)
            return fail(QStringLiteral("价格"));
        packages.append(Package{*name, *minutes, *price});
    }
    book.calendar.weekendDays = weekend;
    book.calendar.holidays = *holidays;
    book.packages = packages;
    return true;
}

bool PriceRulesWindow::ReadForm(QString* why) {
    Tariff t;
    // Works on a copy, so a failure leaves m_draft unchanged. The target is checked before the
    // room page, so its error is the one reported.
    TariffBook book = m_draft;
    if (!ReadTarget(t, why) || !ReadRoom(book, why))
        return false;
    // An existing entry is overwritten. A type with no entry gets one only when something is set,
    // so the book is never padded with empty type rules.
    if (Tariff* own = targetIn(book, m_target))
        *own = t;
    else if (!t.isEmpty()) {
        // A type gets rules once something is set for it; a table has its entry from the start.
        book.byType.insert(m_targets->itemData(m_target, kTypeRole).toString(), t);
    }
    m_draft = book;
    return true;
}

void PriceRulesWindow::ChooseTarget(int index) {
    // Choosing the item already shown does nothing.
    if (index < 0 || index == m_target)
        return;
    QString why;
    // The outgoing target is read into the draft first. Otherwise its typed fields would be lost
    // when FillTarget shows the new one.
    if (m_target >= 0 && !ReadForm(&why)) {
        // What was typed for the one shown stays, to be put right first.
        m_targets->blockSignals(true);
        // Signals are blocked so that putting the old item back does not call this handler again.
        m_targets->setCurrentIndex(m_target);
        m_targets->blockSignals(false);
        m_room.messages().inform(QStringLiteral("先改好这一项再换：") + why);
        return;
    }
    m_target = index;
    FillTarget();
    // The trial result belonged to the old target, so it is cleared.
    m_previewTotal->clear();
    m_previewPieces->clear();
}

void PriceRulesWindow::AddTableRule() {
    QString reason;
    // The number is parsed with the minutes reader only for its whole-number range. The message
    // then quotes at most 10 characters of what was typed.
    const auto n = readRuleMinutes(m_tableNumber->text(), 1, kLargestTable, &reason);
    if (!n || !m_room.tables().isTable(*n)) {
        m_room.messages().inform(
            QStringLiteral("台号“%1”不对：本店的台是第1台到第%2台。")
                .arg(m_tableNumber->text().trimmed().left(10), QString::number(m_room.tables().tableCount())));
        return;
    }
    QString why;
    // The shown target is saved into the draft first, because FillTargets will replace the form.
    if (!ReadForm(&why)) {
        m_room.messages().inform(QStringLiteral("先改好这一项再换：") + why);
        return;
    }
    // An existing table entry keeps its rules and is simply selected; a new one starts empty.
    if (!m_draft.byTable.contains(*n))
        m_draft.byTable.insert(*n, Tariff{});
    m_tableNumber->clear();
    FillTargets(*n);
}

void PriceRulesWindow::RemoveTableRule() {
    const int table = m_targets->itemData(m_target, kTableRole).toInt();
    if (table <= 0)
        return;
    // The rest of the form is kept as typed; only this table's rules go.
    QString why;
    TariffBook book = m_draft;
    // Only the room page is read, so that its typed values are kept. The removed table's own
    // fields are never checked.
    if (!ReadRoom(book, &why)) {
        m_room.messages().inform(QStringLiteral("先改好这一项：") + why);
        return;
    }
    m_draft = book;
    m_draft.byTable.remove(table);
    m_target = -1; // nothing of the table's fields is read again
    // With m_target at -1, FillTargets has no previous type and chooses the first item.
    FillTargets(0);
}

void PriceRulesWindow::Preview() {
    QString why;
    Tariff t;
    TariffBook room;
    QString reason;
    // A trial may last from 1 minute up to a week (10080 minutes).
    const auto minutes = readRuleMinutes(m_previewMinutes->text(), 1, 7 * 24 * 60, &reason);
    const auto price = readRuleAmount(m_previewPrice->text(), &why);
    // Nothing is written to m_draft; the trial reads the unsaved fields as they stand. The error
    // shown is the minutes error first, then the price, then the rules.
    if (!ReadTarget(t, &why) || !ReadRoom(room, &why) || !minutes || !price) {
        m_previewTotal->setText(QStringLiteral("不能试算"));
        m_previewPieces->setText(!minutes ? QStringLiteral("玩了多少分钟：") + reason
                                 : !price ? QStringLiteral("台的单价/h：") + why
                                          : why);
        return;
    }
    Session session;
    session.start =
        QDateTime(m_previewStart->date(), QTime(m_previewStart->time().hour(), m_previewStart->time().minute()));
    // For example, 90 minutes become 5400 seconds.
    session.usedSeconds = qint64(*minutes) * 60;
    session.basePrice = *price;
    CheckoutTexts base;
    base.rate = QStringLiteral("10");
    base.goods = QStringLiteral("0");
    base.price = realToText(*price);
    const CheckoutTexts charged = PriceByRules(t, room.calendar, session, base);
    m_previewTotal->setText(QStringLiteral("收 %1 元").arg(charged.total));
    QStringList lines;
    for (const ChargePieceTexts& piece : charged.pieces)
        lines.append(QStringLiteral("%1-%2 %3分钟 %4 = %5元")
                         .arg(piece.from, piece.to, piece.minutes, piece.price, piece.amount));
    // With no charged pieces, a single line says there is no time to charge.
    if (lines.isEmpty())
        lines.append(QStringLiteral("没有要收的时间"));
    lines.append(charged.notes);
    if (t.isEmpty())
        lines.append(QStringLiteral("这里没有设规则：按台的单价/h和折率收费"));
    m_previewPieces->setText(lines.join(QStringLiteral("；")));
}

void PriceRulesWindow::TabChanged(int index) {
    const int textTab = m_ui->rulesTabs->indexOf(m_ui->textPage);
    const int before = m_tab;
    // Puts the tab back without re-entering this handler. m_tab keeps the old index because the
    // handler returns early.
    const auto stay = [this, before] {
        m_ui->rulesTabs->blockSignals(true);
        m_ui->rulesTabs->setCurrentIndex(before);
        m_ui->rulesTabs->blockSignals(false);
    };
    // Text that was only looked at is not parsed again; the draft already matches it. Moves
    // between the form and room pages need no conversion, because both are read from the widgets
    // when needed.
    if (before == textTab && index != textTab && m_textEdited) {
        // Leaving the text: it becomes the form, or is put right first.
        const TariffTextResult read = readTariffText(m_ui->rulesEdit->toPlainText());
        if (!read.error.isEmpty()) {
            stay();
            m_room.messages().inform(QStringLiteral("文字没有读进表格。") + read.error);
            return;
        }
        // The table target stays chosen if the parsed text still defines rules for that table.
        const int table = m_targets->itemData(m_target, kTableRole).toInt();
        m_draft = read.book;
        m_textEdited = false;
        FillTargets(m_draft.byTable.contains(table) ? table : 0);
        FillRoom();
    } else if (index == textTab && before != textTab) {
        QString why;
        // The form is read into the draft first, so the text shows what was typed and not the last
        // saved draft.
        if (!ReadForm(&why)) {
            stay();
            m_room.messages().inform(QStringLiteral("表格里有一项要先改好：") + why);
            return;
        }
        m_filling = true;
        m_ui->rulesEdit->setPlainText(tariffText(m_draft));
        m_filling = false;
        m_textEdited = false;
    }
    m_tab = index;
}

void PriceRulesWindow::SaveRules() {
    if (!m_room.staffDesk().requireLogin())
        return;
    TariffBook book;
    // m_textEdited is true only while the text page is shown with edits, since leaving the page
    // either clears it or stays. So the page in view is the one saved.
    if (m_textEdited) {
        const TariffTextResult read = readTariffText(m_ui->rulesEdit->toPlainText());
        if (!read.error.isEmpty()) {
            m_room.messages().inform(QStringLiteral("价格规则没有保存。") + read.error);
            return;
        }
        book = read.book;
    } else {
        QString why;
        if (!ReadForm(&why)) {
            m_room.messages().inform(QStringLiteral("价格规则没有保存。") + why);
            return;
        }
        book = m_draft;
    }
    // The book is handed to the table desk through the room's asking call. If that is not done,
    // the window keeps everything as typed.
    if (!m_room.asking([&](const DeskAnswers& reply) { return m_room.tableDesk().SetPriceRules(book, reply); }).done)
        return;
    // Shown again as the room now reads them, in the form and in the text.
    LoadBook(book);
    // Only type and table rules decide the message; a book with packages or a calendar but no
    // rules still reads as having no price rules.
    m_ui->savedLabel->setText(book.byType.isEmpty() && book.byTable.isEmpty()
                                  ? QStringLiteral("已保存：没有价格规则，每张台按单价/h和折率收费。")
                                  : QStringLiteral("已保存，下次算账起按新规则收费。"));
}

} // namespace cuemora
