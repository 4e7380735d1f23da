/*
 * Builds receipts as lists of typed lines and lays them out as plain text lines of fixed width.
 * Widths are counted in cells: an ASCII character takes one, a combining mark none, any other
 * character two; control characters print as blanks and format characters are dropped.
 * ReceiptBuilder appends lines in call order; layOutReceipt plans one set of column widths for
 * every Columns line, then wraps, centres or aligns each line by its kind. The checkout, cash-sale
 * and member-statement receipts are built here, with helpers that count and merge goods.
 */
#include "takings/receipt.h"

#include "common/text_rules.h"
#include "common/typed_text.h"
#include "payments/member_statement_text.h"

#include <QHash>
#include <QPair>

#include <algorithm>

namespace cuemora {

namespace {

// layOutReceipt widens any smaller width to this, so a half-width heading or a double-size line
// still gets 8 cells.
constexpr int kNarrowestPaper = 16;

// One character as it prints: a code point with the combining marks that follow it.
struct Glyph {
    // The code point and every zero-cell mark that follows it.
    QString text;
    // 0, 1 or 2; 0 only for a mark with no glyph before it to join.
    int cells = 0;
};

// Code points at or above 0x80 count two cells unless they are non-spacing or enclosing marks, so
// precomposed accented Latin letters count two as well.
int codePointCells(char32_t cp) {
    if (cp < 0x80)
        return 1; // control characters never get here: glyphsOf makes them blanks
    const QChar::Category category = QChar::category(cp);
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing)
        return 0;
    return 2;
}

// C0 controls, DEL, C1 controls and the Unicode line and paragraph separators.
bool isControl(char32_t cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029;
}

// The text as glyphs, every control character (line breaks, tabs) a blank, so that no text of a
// file or a box can break a line of the paper or move the print head.
QList<Glyph> glyphsOf(const QString& text) {
    QList<Glyph> glyphs;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = text[i].unicode();
        QString piece(text[i]);
        // A surrogate pair becomes one code point and one piece; a lone surrogate stays a piece of
        // its own.
        if (QChar::isHighSurrogate(cp) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
            piece += text[++i];
        }
        if (isControl(cp)) {
            glyphs.append({QStringLiteral(" "), 1});
            continue;
        }
        // Invisible format characters (direction overrides, zero-width joiners) could reorder
        // or hide what the receipt says: they are left out.
        if (QChar::category(cp) == QChar::Other_Format)
            continue;
        const int cells = codePointCells(cp);
        // A mark joins the glyph before it: "e" followed by U+0301 is one glyph of one cell. A
        // mark at the very start has nothing to join and stands alone with 0 cells.
        if (cells == 0 && !glyphs.isEmpty()) {
            glyphs.last().text += piece;
            continue;
        }
        glyphs.append({piece, cells});
    }
    return glyphs;
}

// Only a single space, typed or made from a control character; a full-width space counts two cells
// and is no blank here, so wrap never breaks at it.
bool isBlankGlyph(const Glyph& glyph) {
    return glyph.text == QLatin1String(" ");
}

// A negative count gives no spaces, so text wider than its slot gets no padding and runs longer.
QString spaces(int count) {
    return QString(std::max(count, 0), QLatin1Char(' '));
}

// The text broken into lines of at most `width` cells. A line that would end inside a word of
// Latin letters breaks at its last blank instead, when that leaves at least half the line.
QStringList wrap(const QString& text, int width) {
    // Example at width 10: "pay by cash now" first fills "pay by cas"; the next glyph "h" is a
    // letter, the last blank stands after 6 cells and 6 × 2 ≥ 10, so the line ends as "pay by".
    // The next line skips that blank and holds "cash now".
    const QList<Glyph> glyphs = glyphsOf(text);
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = glyphs.size();
    while (start < n) {
        // Only after the first line: leading blanks of the text itself are kept.
        while (start < n && isBlankGlyph(glyphs[start]) && !lines.isEmpty())
            ++start; // a wrapped line does not begin with the blank it broke at
        if (start >= n)
            break;
        qsizetype end = start;
        int cells = 0;
        // Every width passed in is at least 8 cells and a glyph at most 2, so each pass takes at
        // least one glyph.
        while (end < n && cells + glyphs[end].cells <= width)
            cells += glyphs[end++].cells;
        // The search runs only when the next glyph is a one-cell non-blank; a break before a
        // two-cell character or a blank stays where it fell.
        if (end < n && !isBlankGlyph(glyphs[end]) && glyphs[end].cells == 1) {
            int kept = 0;
            qsizetype lastBlank = -1;
            int cellsBeforeBlank = 0;
            for (qsizetype k = start; k < end; ++k) {
                if (isBlankGlyph(glyphs[k])) {
                    lastBlank = k;
                    cellsBeforeBlank = kept;
                }
                kept += glyphs[k].cells;
            }
            // A blank at the line's first glyph does not count, and a blank in the first half of
            // the line leaves the hard break in place.
            if (lastBlank > start && cellsBeforeBlank * 2 >= width)
                end = lastBlank;
        }
        QString line;
        for (qsizetype k = start; k < end; ++k)
            line += glyphs[k].text;
        // Trailing blanks go, those made from tabs or line breaks included.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        lines.append(line);
        start = end;
    }
    // Empty text still yields one empty line, so a blank text keeps its place on the paper.
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

// The text as glyphsOf prints it, so its cells equal those of the input and column widths are
// measured on what prints.
QString printable(const QString& text) {
    QString out;
    for (const Glyph& glyph : glyphsOf(text))
        out += glyph.text;
    return out;
}

QString rightAligned(const QString& text, int width) {
    return spaces(width - textCells(text)) + text;
}

QString leftAligned(const QString& text, int width) {
    return text + spaces(width - textCells(text));
}

// How the rows of goods of a receipt share the paper: every figure column as wide as its widest
// text, the name in what is left.
struct ColumnPlan {
    // Index j holds the width of column j + 1; column 0 is the name and is not measured.
    QList<int> figureWidths;
    int gap = 1;
    int nameWidth = 0; // 0: no name fits beside the figures; each row stacks them
};

// Widths come from every Columns line of the receipt, so headings and rows of all its tables share
// them. At width 32 with figure widths 4, 2 and 5: the sum is 11, a gap of 2 takes 4 between
// figures and 2 before them, leaving a name of 15 cells. A gap of 1 is tried only when 2 leaves
// under 6; when neither fits, nameWidth stays 0.
ColumnPlan planColumns(const Receipt& receipt, int width) {
    ColumnPlan plan;
    for (const ReceiptLine& line : receipt.lines) {
        if (line.kind != ReceiptLineKind::Columns)
            continue;
        for (qsizetype j = 1; j < line.columns.size(); ++j) {
            if (plan.figureWidths.size() < j)
                plan.figureWidths.append(0);
            plan.figureWidths[j - 1] = std::max(plan.figureWidths[j - 1], textCells(printable(line.columns[j])));
        }
    }
    int sum = 0;
    for (int w : plan.figureWidths)
        sum += w;
    const int count = static_cast<int>(plan.figureWidths.size());
    for (int gap : {2, 1}) {
        const int figures = sum + gap * std::max(count - 1, 0);
        const int name = width - figures - (count > 0 ? gap : 0);
        if (name >= 6) {
            plan.gap = gap;
            plan.nameWidth = name;
            return plan;
        }
    }
    return plan;
}

void layOutColumns(const ReceiptLine& line, const ColumnPlan& plan, int width, QList<LaidOutLine>& out) {
    // The plan covers the longest line, so missing figures print as blanks of their column's
    // width.
    const QString name = line.columns.isEmpty() ? QString() : printable(line.columns[0]);
    QStringList figures;
    for (qsizetype j = 0; j < plan.figureWidths.size(); ++j) {
        const QString figure = j + 1 < line.columns.size() ? printable(line.columns[j + 1]) : QString();
        figures.append(rightAligned(figure, plan.figureWidths[j]));
    }
    const QString gap = spaces(plan.gap);
    if (plan.nameWidth > 0) {
        const QString block = figures.join(gap);
        // A fitting name is padded to nameWidth so every row's figures start at the same cell; a
        // longer name takes its own wrapped lines and the figures follow right-aligned on the
        // next.
        if (textCells(name) <= plan.nameWidth) {
            out.append({leftAligned(name, plan.nameWidth) + gap + block, LaidOutLine::Style::Normal});
            return;
        }
        for (const QString& part : wrap(name, width))
            out.append({part, LaidOutLine::Style::Normal});
        out.append({rightAligned(block, width), LaidOutLine::Style::Normal});
        return;
    }
    // Figures too wide to stand side by side with any name: the name, then the figures wrapped.
    for (const QString& part : wrap(name, width))
        out.append({part, LaidOutLine::Style::Normal});
    // Figures lose their padding here and wrap as one text joined by single blanks.
    QStringList bare;
    for (const QString& figure : figures)
        bare.append(figure.trimmed());
    for (const QString& part : wrap(bare.join(QLatin1Char(' ')), width))
        out.append({rightAligned(part, width), LaidOutLine::Style::Normal});
}

// At width 32, caption "总收入：" (8 cells) and value "1234.5元" (8 cells) get 16 blanks between them.
// The value needs at least one blank before it; otherwise the caption wraps and the value follows
// on lines of its own.
void layOutField(const ReceiptLine& line, int width, QList<LaidOutLine>& out) {
    const LaidOutLine::Style style = line.emphasised ? LaidOutLine::Style::Emphasised : LaidOutLine::Style::Normal;
    const QString caption = printable(line.text);
    const QString value = printable(line.value);
    const int used = textCells(caption) + textCells(value);
    if (value.isEmpty() && used <= width) {
        out.append({caption, style});
        return;
    }
    if (!value.isEmpty() && used + 1 <= width) {
        out.append({caption + spaces(width - used) + value, style});
        return;
    }
    // Too long for one line: the caption, then the value right-aligned under it.
    for (const QString& part : wrap(caption, width))
        out.append({part, style});
    if (value.isEmpty())
        return;
    for (const QString& part : wrap(value, width))
        out.append({rightAligned(part, width), style});
}

// Empty stays empty, so the field prints its caption alone rather than a bare unit.
QString withUnit(const QString& text, const QString& unit) {
    return text.isEmpty() ? QString() : text + unit;
}

// The payment and the change as the numbers the till computed with, read from their boxes by the
// program's one rule: whatever else was typed there ("50p") is no amount for a guest to carry home.
QString amountWithUnit(const QString& text, const QString& unit) {
    return text.isEmpty() ? QString() : realToText(textToNumber(text)) + unit;
}

const QString& yuan() {
    static const QString unit = QStringLiteral("元");
    return unit;
}

} // namespace

// A value outside the three enumerators falls back to the narrow roll's 32.
int paperCharacters(PaperWidth paper) {
    switch (paper) {
    case PaperWidth::Roll58mm:
        return 32;
    case PaperWidth::Roll80mm:
        return 48;
    case PaperWidth::A4:
        return 72;
    }
    return 32;
}

int textCells(const QString& text) {
    int cells = 0;
    for (const Glyph& glyph : glyphsOf(text))
        cells += glyph.cells;
    return cells;
}

// The column plan is made once, at the clamped width, before any line is laid out. Only Text and
// Field lines honour double size; headings always use half width, and centred, column and rule
// lines the full width.
QList<LaidOutLine> layOutReceipt(const Receipt& receipt, int characters, bool emphasisDoubleSize) {
    const int width = std::max(characters, kNarrowestPaper);
    // A line in the double size holds half the characters.
    const auto widthOf = [&](const ReceiptLine& line) {
        return line.emphasised && emphasisDoubleSize ? width / 2 : width;
    };
    const ColumnPlan plan = planColumns(receipt, width);
    QList<LaidOutLine> out;
    for (const ReceiptLine& line : receipt.lines) {
        switch (line.kind) {
        case ReceiptLineKind::Heading: {
            // The heading prints in a font twice as wide, so half as many characters fill the line.
            const int half = width / 2;
            // Centred within the half line: at width 32 a heading of 7 cells gets (16 − 7) / 2 = 4
            // leading blanks.
            for (const QString& part : wrap(line.text, half))
                out.append({spaces((half - textCells(part)) / 2) + part, LaidOutLine::Style::Heading});
            break;
        }
        case ReceiptLineKind::Centred:
            // Integer division puts an odd leftover blank on the right: 7 cells at width 32 get 12
            // blanks before them.
            for (const QString& part : wrap(line.text, width))
                out.append({spaces((width - textCells(part)) / 2) + part, LaidOutLine::Style::Normal});
            break;
        case ReceiptLineKind::Text:
            for (const QString& part : wrap(line.text, widthOf(line)))
                out.append({part, line.emphasised ? LaidOutLine::Style::Emphasised : LaidOutLine::Style::Normal});
            break;
        case ReceiptLineKind::Field:
            layOutField(line, widthOf(line), out);
            break;
        case ReceiptLineKind::Columns:
            layOutColumns(line, plan, width, out);
            break;
        case ReceiptLineKind::Rule:
            out.append({QString(width, QLatin1Char('-')), LaidOutLine::Style::Normal});
            break;
        }
    }
    return out;
}

// Keeps only each laid-out line's text, dropping its style, with the default for double size.
QStringList receiptTextLines(const Receipt& receipt, int characters) {
    QStringList lines;
    for (const LaidOutLine& line : layOutReceipt(receipt, characters))
        lines.append(line.text);
    return lines;
}

QString defaultRoomName() {
    return QStringLiteral("Cuemora");
}

void ReceiptBuilder::heading(const QString& words) {
    add({.kind = ReceiptLineKind::Heading, .text = words});
}

// A name of only blanks also gives the default; any other name prints untrimmed.
void ReceiptBuilder::roomHeading(const QString& roomName) {
    heading(roomName.trimmed().isEmpty() ? defaultRoomName() : roomName);
}

void ReceiptBuilder::centred(const QString& words) {
    add({.kind = ReceiptLineKind::Centred, .text = words});
}

void ReceiptBuilder::text(const QString& words) {
    add({.kind = ReceiptLineKind::Text, .text = words});
}

void ReceiptBuilder::field(const QString& caption, const QString& value, bool emphasised) {
    add({.kind = ReceiptLineKind::Field, .text = caption, .value = value, .emphasised = emphasised});
}

void ReceiptBuilder::columns(const QStringList& columns) {
    add({.kind = ReceiptLineKind::Columns, .columns = columns});
}

void ReceiptBuilder::rule() {
    add({.kind = ReceiptLineKind::Rule});
}

// An invalid time adds no line at all.
void ReceiptBuilder::moment(const QString& caption, const QDateTime& when) {
    if (when.isValid())
        field(caption, dateTimeToText(when));
}

// Every builder call ends here, so the lines stand in the order of the calls.
void ReceiptBuilder::add(ReceiptLine line) {
    m_receipt.lines.append(std::move(line));
}

// Fields whose text is empty print their caption alone through withUnit, and an empty table name
// is left out. Payment and change are re-read as numbers; the other amounts print as given.
Receipt checkoutReceipt(const CheckoutReceiptInput& in) {
    ReceiptBuilder r;
    r.roomHeading(in.roomName);
    r.centred(QStringLiteral("结账小票"));
    r.field(QStringLiteral("台号："), in.tableNumber.isEmpty() ? QString() : in.tableNumber + QStringLiteral("号台"));
    if (!in.tableName.isEmpty())
        r.field(QStringLiteral("台名称："), in.tableName);
    r.field(QStringLiteral("开时："), in.start);
    r.moment(QStringLiteral("结账时间："), in.checkedOut);
    r.rule();
    r.field(QStringLiteral("时长："), withUnit(in.hours, QStringLiteral("时")));
    r.field(QStringLiteral("单价："), withUnit(in.price, yuan()));
    r.field(QStringLiteral("折率："), withUnit(in.rate, QStringLiteral("折")));
    r.field(QStringLiteral("应付："), withUnit(in.due, yuan()));
    r.field(QStringLiteral("实付："), withUnit(in.afterDiscount, yuan()));
    for (const QStringList& piece : in.pieces) {
        // Only pieces of exactly five texts print: the first two joined by "-", the third with 分,
        // the fourth, the fifth with 元.
        if (piece.size() == 5)
            r.columns({piece.at(0) + u'-' + piece.at(1), piece.at(2) + QStringLiteral("分"), piece.at(3),
                       withUnit(piece.at(4), yuan())});
    }
    for (const QString& note : in.notes)
        r.text(note);
    // The register keeps the names of the goods on a table's account each after a "、": each
    // goods is printed once with how many were charged.
    const QList<GoodsCount> goods = countGoodsNames(in.goodsNames);
    if (!goods.isEmpty()) {
        r.columns({QStringLiteral("商品"), QStringLiteral("数量")});
        for (const GoodsCount& one : goods)
            r.columns({one.name, integerToText(one.count)});
    }
    // The subtotal appears when goods were counted or a goods amount was given.
    if (!goods.isEmpty() || !in.goods.isEmpty())
        r.field(QStringLiteral("小计："), withUnit(in.goods, yuan()));
    r.rule();
    r.field(QStringLiteral("共付："), withUnit(in.total, yuan()), true);
    r.field(QStringLiteral("付款："), amountWithUnit(in.payment, yuan()));
    r.field(QStringLiteral("找零："), amountWithUnit(in.change, yuan()));
    for (const auto& [caption, text] : in.paymentFields)
        r.field(caption, text);
    r.rule();
    r.centred(QStringLiteral("谢谢惠顾"));
    return r.take();
}

// Splits on "、", dropping empty names, and counts repeats in first-seen order: "A、B、A" gives A 2
// and B 1.
QList<GoodsCount> countGoodsNames(const QString& goodsNames) {
    QList<GoodsCount> goods;
    QHash<QString, qsizetype> at;
    for (const QString& name : goodsNames.split(QStringLiteral("、"), Qt::SkipEmptyParts)) {
        const auto known = at.constFind(name);
        if (known != at.cend()) {
            ++goods[*known].count;
            continue;
        }
        at.insert(name, goods.size());
        goods.append({name, 1});
    }
    return goods;
}

// No goods and a total reading as 0 give only the no-goods sentence; otherwise up to 20 names with
// counts, a line counting the kinds left over, and the subtotal as typed. With 23 kinds, 20 are
// listed and then "还有3种".
QString goodsDetails(const QList<GoodsCount>& goods, const QString& total, const QString& table) {
    if (goods.isEmpty() && textToNumber(total) == 0.0)
        return table + QStringLiteral("没有记账的商品");
    // A box of a few dozen lines at most: the rest of a long evening's goods are counted.
    constexpr qsizetype kMostListed = 20;
    QString text = table + QStringLiteral("记账的商品：");
    for (qsizetype k = 0; k < std::min(goods.size(), kMostListed); ++k)
        text += QStringLiteral("\n%1 ×%2").arg(quotedInMessage(goods[k].name)).arg(goods[k].count);
    if (goods.size() > kMostListed)
        text += QStringLiteral("\n……还有%1种").arg(goods.size() - kMostListed);
    text += QStringLiteral("\n小计：%1元").arg(quotedInMessage(total));
    return text;
}

// Lines of the same name and price become one, standing where the first appeared. A line seen once
// keeps its texts as typed; only a merged line's quantity and amount are rewritten from the summed
// numbers, so quantities "2" and "1" become realToText(3).
QList<SaleReceiptLine> mergedSaleLines(const QList<SaleReceiptLine>& lines) {
    QList<SaleReceiptLine> merged;
    QList<double> quantities;
    QList<double> amounts;
    QHash<QPair<QString, QString>, qsizetype> at;
    for (const SaleReceiptLine& line : lines) {
        const QPair<QString, QString> key{line.name, line.price};
        const auto known = at.constFind(key);
        if (known == at.cend()) {
            at.insert(key, merged.size());
            merged.append(line);
            quantities.append(textToNumber(line.quantity));
            amounts.append(textToNumber(line.amount));
            continue;
        }
        // Added as the takings add them: by the numbers the texts read as, written back by the
        // program's number rule.
        const qsizetype k = *known;
        quantities[k] += textToNumber(line.quantity);
        amounts[k] += textToNumber(line.amount);
        merged[k].quantity = realToText(quantities[k]);
        merged[k].amount = realToText(amounts[k]);
    }
    return merged;
}

QList<SaleReceiptLine> saleReceiptLines(const GridStore& saleList) {
    QList<SaleReceiptLine> lines;
    // Row 0 is skipped; columns 0 to 3 fill the line's members in their declared order.
    for (int r = 1; r < saleList.rowCount(); ++r)
        lines.append(
            {saleList.cellText(r, 0), saleList.cellText(r, 1), saleList.cellText(r, 2), saleList.cellText(r, 3)});
    return lines;
}

Receipt cashSaleReceipt(const CashSaleReceiptInput& in) {
    ReceiptBuilder r;
    r.roomHeading(in.roomName);
    r.centred(QStringLiteral("销售小票"));
    r.moment(QStringLiteral("时间："), in.sold);
    r.rule();
    if (in.lines.isEmpty()) {
        r.text(QStringLiteral("没有商品"));
    } else {
        r.columns({QStringLiteral("商品"), QStringLiteral("单价"), QStringLiteral("数量"), QStringLiteral("金额")});
        // Lines print merged, while the fallback total below adds the unmerged lines; both add the
        // same numbers.
        for (const SaleReceiptLine& line : mergedSaleLines(in.lines))
            r.columns({line.name, line.price, line.quantity, line.amount});
    }
    r.rule();
    QString total = in.total;
    // An empty total becomes the sum of every line's amount read as a number.
    if (total.isEmpty()) {
        double sum = 0.0;
        for (const SaleReceiptLine& line : in.lines)
            sum += textToNumber(line.amount);
        total = realToText(sum);
    }
    r.field(QStringLiteral("合计："), withUnit(total, yuan()), true);
    r.field(QStringLiteral("付款："), amountWithUnit(in.payment, yuan()));
    r.field(QStringLiteral("找零："), amountWithUnit(in.change, yuan()));
    for (const auto& [caption, text] : in.paymentFields)
        r.field(caption, text);
    r.rule();
    r.centred(QStringLiteral("谢谢惠顾"));
    return r.take();
}

Receipt memberStatement(const QString& roomName, const Member& member, const QList<MemberLedgerRow>& rows,
                        const QDateTime& printed) {
    ReceiptBuilder r;
    r.roomHeading(roomName);
    r.centred(QStringLiteral("会员对账单"));
    r.field(QStringLiteral("会员："), QStringLiteral("%1（%2）").arg(member.name, member.card));
    r.moment(QStringLiteral("打印时间："), printed);
    r.rule();
    if (rows.isEmpty()) {
        r.text(QStringLiteral("没有记录"));
    } else {
        r.columns({QStringLiteral("时间"), QStringLiteral("类别"), QStringLiteral("金额"), QStringLiteral("余额")});
        // "T" becomes a blank and the text is cut to 16 characters, so a time written as
        // yyyy-MM-ddTHH:mm:ss prints as yyyy-MM-dd HH:mm. The amount is principal plus bonus, the
        // balance the two afters added.
        for (const MemberLedgerRow& row : rows)
            r.columns({QString(row.at).replace(QLatin1Char('T'), QLatin1Char(' ')).left(16),
                       ledgerEntryText(row.kind, row.reference), fenToFixedText(row.principal + row.bonus),
                       fenToFixedText(row.principalAfter + row.bonusAfter)});
    }
    r.rule();
    // The balance first, emphasised, then its principal and bonus parts.
    r.field(QStringLiteral("余额："), fenToFixedText(member.balance()) + yuan(), true);
    r.field(QStringLiteral("其中本金："), fenToFixedText(member.principal) + yuan());
    r.field(QStringLiteral("其中赠送："), fenToFixedText(member.bonus) + yuan());
    return r.take();
}

} // namespace cuemora
