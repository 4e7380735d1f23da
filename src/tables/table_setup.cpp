#include "tables/table_setup.h"

#include "common/amounts.h"
#include "common/cp936.h"
#include "common/text_rules.h"
#include "common/typed_text.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace cuemora {

QString tableTextRefusal(int column, const QString& text) {
    if (text.isEmpty()) {
        switch (column) {
        case RegisterColumn::Type:
            return QStringLiteral("没有设置台类型");
        case RegisterColumn::Name:
            return QStringLiteral("没有设置名称");
        case RegisterColumn::Price:
            return QStringLiteral("没有设置单价");
        case RegisterColumn::Rate:
            return QStringLiteral("没有设置折率");
        default:
            return QString();
        }
    }
    if (!fitsCp936(text))
        return unfitTextMessage(text);
    if ((column == RegisterColumn::Type || column == RegisterColumn::Name) && text.size() > kMostTableNameCharacters) {
        return QStringLiteral("%1太长：最多%2个字，“%3”有%4个字")
            .arg(column == RegisterColumn::Type ? QStringLiteral("台类型") : QStringLiteral("台名称"))
            .arg(kMostTableNameCharacters)
            .arg(quotedInMessage(text))
            .arg(text.size());
    }
    // The checkout charges by the price and the rate: an amount of nothing, of less than nothing or
    // beyond any room's tariff would reach the takings as it is.
    if (column == RegisterColumn::Price)
        return amountRefusal(AmountKind::Price, QStringLiteral("单价/h"), text);
    if (column == RegisterColumn::Rate)
        return amountRefusal(AmountKind::Rate, QStringLiteral("折率"), text);
    return QString();
}

int appendTables(TableRegister& tables, const AddTablesInput& input, MessageService& messages) {
    // A price such as 15元 is kept as typed and read by its number at checkout.
    const struct {
        bool missing;
        const char16_t* message;
    } checks[] = {
        {input.count.isEmpty(), u"没有设置数量"}, {input.type.isEmpty(), u"没有设置台类型"},
        {input.name.isEmpty(), u"没有设置名称"},  {input.price.isEmpty(), u"没有设置单价"},
        {input.rate.isEmpty(), u"没有设置折率"},
    };
    for (const auto& check : checks) {
        if (check.missing) {
            messages.inform(QString::fromUtf16(check.message));
            return 0;
        }
    }
    for (const QString& text : {input.name, input.price, input.rate}) {
        if (!fitsCp936(text)) {
            messages.inform(unfitTextMessage(text));
            return 0;
        }
    }
    for (const auto& [column, text] :
         {std::pair{RegisterColumn::Price, input.price}, {RegisterColumn::Rate, input.rate}}) {
        if (const QString refusal = tableTextRefusal(column, text); !refusal.isEmpty()) {
            messages.inform(refusal);
            return 0;
        }
    }
    const qint64 count = truncateToWhole(textToNumber(input.count));
    if (count > kMostTablesPerBatch) {
        messages.inform(QStringLiteral("台数量太大：一次最多添加%1台").arg(kMostTablesPerBatch));
        return 0;
    }
    // The longest name of the batch is its last table's: its number, "号" and the name.
    if (const qsizetype longest = QString::number(std::max<qint64>(count, 1)).size() + 1 + input.name.size();
        longest > kMostTableNameCharacters) {
        messages.inform(QStringLiteral("名称太长：台名称连同序号和“号”最多%1个字，“%2”要短%3个字")
                            .arg(kMostTableNameCharacters)
                            .arg(quotedInMessage(input.name))
                            .arg(longest - kMostTableNameCharacters));
        return 0;
    }
    GridStore& grid = tables.grid();
    if (count > 0) {
        // The batch reaches the views as one insertion and one change: told row by row, each view
        // would lay itself out again for every table.
        const int first = grid.rowCount();
        grid.appendRows(static_cast<int>(count));
        const GridStore::Batch batch(grid);
        // The texts every table of the batch shares are made once: the name, the price and the rate
        // fit the file (checked above); a type that does not is left out, as setCell leaves it.
        const std::optional<QByteArray> type =
            fitsCp936(input.type) ? std::optional(toCp936(input.type)) : std::nullopt;
        const QByteArray name = toCp936(QStringLiteral("号") + input.name);
        const QByteArray price = toCp936(input.price);
        const QByteArray rate = toCp936(input.rate);
        QByteArray numbered;
        for (int i = 1; i <= count; ++i) {
            const int r = first + i - 1;
            if (type)
                grid.setCellBytes(r, RegisterColumn::Type, *type);
            numbered.setNum(i);
            numbered += name;
            grid.setCellBytes(r, RegisterColumn::Name, numbered);
            grid.setCellBytes(r, RegisterColumn::Price, price);
            grid.setCellBytes(r, RegisterColumn::Rate, rate);
        }
    }
    tables.RenumberTables();
    return count > 0 ? static_cast<int>(count) : 0;
}

} // namespace cuemora
