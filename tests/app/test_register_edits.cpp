#include "app/shell/main_window.h"
#include "app/widgets/register_presentation.h"
#include "app/windows/sales_window.h"
#include "common/cp936.h"
#include "common/text_rules.h"
#include "room/operations_log.h"
#include "shell_fixture.h"
#include "support/scripted_owner.h"

#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>

using namespace cuemora;
namespace col = RegisterColumn;

namespace {

// The register of a running evening: table 2 in use with goods on its account, tables 1 and 3 free.
struct Evening {
    Shell shell;
    MainWindow* window = nullptr;
    GridView* view = nullptr;

    Evening() {
        saveRegister(shell.dir.path(), 3, {2});
        window = &shell.resume();
        GridStore& grid = shell.tables().grid();
        grid.setCell(2, col::GoodsNames, QStringLiteral("、可乐"));
        grid.setCell(2, col::GoodsTotal, QStringLiteral("3"));
        view = MainWindowControls(window).TableRegister;
        view->setFocus();
    }
    ~Evening() { shell.window.reset(); }

    GridStore& grid() { return shell.tables().grid(); }

    QRect cellRect(int row, int column) const { return view->visualRect(view->viewIndex(row, column)); }

    // Every text and tick of the register.
    QStringList state() {
        QStringList cells;
        for (int r = 0; r < grid().rowCount(); ++r) {
            for (int c = 1; c < grid().columnCount(); ++c)
                cells.append(c == col::InUse && r > 0 ? truthToText(grid().isChecked(r, c)) : grid().cellText(r, c));
        }
        return cells;
    }

    QByteArray registerFile() const {
        QFile file(shell.dir.filePath(TableRegister::fileName()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The register as the next start would read it.
    QString savedCell(int row, int column) const {
        TableRegister saved;
        saved.LoadRegister(shell.data);
        return saved.grid().cellText(row, column);
    }

    // The editor a double-click opened on a cell, or nullptr when none opened.
    QLineEdit* doubleClick(int row, int column) {
        const QPoint at = cellRect(row, column).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        return view->viewport()->findChild<QLineEdit*>();
    }
};

// Types into an editor in place of its text: keys for Latin text, an input method's commit for
// the rest.
void typeOver(QLineEdit* editor, const QString& text) {
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    bool latin = true;
    for (QChar c : text)
        latin = latin && c.unicode() < 0x80;
    if (latin) {
        QTest::keyClicks(editor, text);
    } else {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(editor, &commit);
    }
    QCOMPARE(editor->text(), text);
}

enum class Touch { Click, DoubleClick, Digit, Space, Delete, F2 };

} // namespace

Q_DECLARE_METATYPE(Touch)

class TestRegisterEdits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QCOMPARE(visibleWindows(), QStringList()); }

    // The program's own bookkeeping of a table's use: no click and no key changes it, whether the
    // table is in use or free, and nothing is saved.
    void bookkeepingCellsStayAsTheyAre_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<Touch>("touch");
        const struct {
            int column;
            const char* name;
        } columns[] = {{col::Start, "开始时间"},
                       {col::Seconds, "使用时长"},
                       {col::GoodsNames, "记录商品名称"},
                       {col::GoodsTotal, "记录总价"},
                       {col::InUse, "是否使用"}};
        const struct {
            Touch touch;
            const char* name;
        } touches[] = {{Touch::Click, "click"},   {Touch::DoubleClick, "double-click"},
                       {Touch::Digit, "a digit"}, {Touch::Space, "space"},
                       {Touch::Delete, "delete"}, {Touch::F2, "F2"}};
        for (const auto& column : columns) {
            for (const auto& touch : touches)
                QTest::addRow("%s, %s", column.name, touch.name) << column.column << touch.touch;
        }
    }

    void bookkeepingCellsStayAsTheyAre() {
        QFETCH(int, column);
        QFETCH(Touch, touch);
        Evening evening;
        const QStringList before = evening.state();
        const QByteArray file = evening.registerFile();
        for (int row : {2, 1}) { // in use, free
            const QRect cell = evening.cellRect(row, column);
            QWidget* viewport = evening.view->viewport();
            evening.view->setCurrentIndex(evening.view->viewIndex(row, column));
            switch (touch) {
            case Touch::Click:
                // Across the cell's left part too, where a check box draws its box.
                for (int x = cell.left() + 2; x < cell.left() + 30; x += 4)
                    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(x, cell.center().y()));
                QTest::mouseClick(viewport, Qt::LeftButton, {}, cell.center());
                break;
            case Touch::DoubleClick:
                QVERIFY(!evening.doubleClick(row, column));
                break;
            case Touch::Digit:
                QTest::keyClicks(evening.view, QStringLiteral("5"));
                QTest::keyClick(evening.view, Qt::Key_Return);
                QCoreApplication::processEvents();
                break;
            case Touch::Space:
                QTest::keyClick(evening.view, Qt::Key_Space);
                break;
            case Touch::Delete:
                QTest::keyClick(evening.view, Qt::Key_Delete);
                QTest::keyClick(evening.view, Qt::Key_Backspace);
                break;
            case Touch::F2:
                QTest::keyClick(evening.view, Qt::Key_F2);
                break;
            }
            QVERIFY(!evening.view->viewport()->findChild<QLineEdit*>());
        }
        QCOMPARE(evening.state(), before);
        QCOMPARE(evening.registerFile(), file);
        QVERIFY(evening.shell.messages.shown().isEmpty());
        QVERIFY(evening.shell.tables().isInUse(2));
    }

    // What a table is can be corrected in place by a logged-in operator, by a double-click and
    // Enter, under the rule of "添加": a refused text is told and the old one stays; an accepted one
    // is in the file at once. The name and the type of a table in use may be corrected too; its
    // price and rate may not (see editRefusedBeforeTheEditorOpens), those of a free table may.
    void editWhatATableIs_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // empty: accepted
        const QString priceRange = QStringLiteral("不对：请填0到100000之间的数，最多两位小数");
        const QString rateRange = QStringLiteral("不对：请填0到10之间的数，最多两位小数（10就是100%）");
        QTest::newRow("price 25") << 1 << int(col::Price) << "25"
                                  << "";
        QTest::newRow("price with its unit") << 1 << int(col::Price) << "25元"
                                             << "";
        QTest::newRow("price full-width") << 1 << int(col::Price) << "２５"
                                          << "";
        QTest::newRow("price abc") << 1 << int(col::Price) << "abc"
                                   << "单价/h“abc”" + priceRange;
        QTest::newRow("price 1e308") << 1 << int(col::Price) << "1e308"
                                     << "单价/h“1e308”" + priceRange;
        QTest::newRow("price -20") << 1 << int(col::Price) << "-20"
                                   << "单价/h“-20”" + priceRange;
        QTest::newRow("price empty") << 1 << int(col::Price) << ""
                                     << "没有设置单价";
        QTest::newRow("rate 8") << 1 << int(col::Rate) << "8"
                                << "";
        QTest::newRow("rate x") << 1 << int(col::Rate) << "x"
                                << "折率“x”" + rateRange;
        QTest::newRow("rate 50") << 1 << int(col::Rate) << "50"
                                 << "折率“50”" + rateRange;
        QTest::newRow("name 包间") << 2 << int(col::Name) << "2号包间"
                                   << "";
        QTest::newRow("name empty") << 2 << int(col::Name) << ""
                                    << "没有设置名称";
        QTest::newRow("name GBK cannot hold") << 2 << int(col::Name) << "2号🎱" << unfitTextMessage(u"2号🎱"_qs);
        QTest::newRow("type") << 2 << int(col::Type) << "桌球台"
                              << "";
    }

    void editWhatATableIs() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Evening evening;
        evening.shell.logIn();
        const QString old = evening.grid().cellText(row, column);
        const QByteArray file = evening.registerFile();
        QLineEdit* editor = evening.doubleClick(row, column);
        QVERIFY(editor);
        QCOMPARE(editor->text(), old);
        typeOver(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the view commits an edit closed by Enter once the key is done
        QCOMPARE(evening.shell.messages.shownTexts(), message.isEmpty() ? QStringList() : QStringList{message});
        if (message.isEmpty()) {
            QCOMPARE(evening.grid().cellText(row, column), typed);
            QCOMPARE(evening.savedCell(row, column), typed);
        } else {
            QCOMPARE(evening.grid().cellText(row, column), old);
            QCOMPARE(evening.registerFile(), file);
        }
        QVERIFY(evening.shell.tables().isInUse(2)); // an edit never touches the table's use
    }

    // Without a login no cell of the register opens for editing, and the price and the rate of a
    // table in use never do: a double-click tells why before anything is typed, and nothing changes.
    // (Without the guard, "1" typed over the price of a table in use repriced the whole session.)
    void editRefusedBeforeTheEditorOpens_data() {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("message");
        const QString login = QStringLiteral("还没有登陆，请先在“设置”页登陆");
        const QString inUse = QStringLiteral(
            "第2台（2号大厅）正在使用中，不能修改%1：已经用过的时间也会按新的%1计算。请先给这张台结账，再修改。");
        QTest::newRow("price of a table in use, no login") << false << 2 << int(col::Price) << login;
        QTest::newRow("price of a free table, no login") << false << 1 << int(col::Price) << login;
        QTest::newRow("name, no login") << false << 1 << int(col::Name) << login;
        QTest::newRow("type, no login") << false << 3 << int(col::Type) << login;
        QTest::newRow("price of a table in use") << true << 2 << int(col::Price) << inUse.arg(u"单价/h"_qs);
        QTest::newRow("rate of a table in use") << true << 2 << int(col::Rate) << inUse.arg(u"折率"_qs);
    }

    void editRefusedBeforeTheEditorOpens() {
        QFETCH(bool, loggedIn);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, message);
        Evening evening;
        if (loggedIn)
            evening.shell.logIn();
        const QStringList before = evening.state();
        const QByteArray file = evening.registerFile();
        // What the table in use owes now, as the register's last column shows it.
        const QString owed = evening.view->viewIndex(2, RegisterPresentation::OwedColumn).data().toString();
        QVERIFY(!owed.isEmpty());
        QVERIFY(!evening.doubleClick(row, column));
        QCOMPARE(evening.shell.messages.shownTexts(), QStringList{message});
        // Keys on the cell start no edit either.
        QTest::keyClicks(evening.view, QStringLiteral("1"));
        QTest::keyClick(evening.view, Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(!evening.view->viewport()->findChild<QLineEdit*>());
        QCOMPARE(evening.state(), before);
        QCOMPARE(evening.registerFile(), file);
        QCOMPARE(evening.view->viewIndex(2, RegisterPresentation::OwedColumn).data().toString(), owed);
        QVERIFY(evening.shell.tables().isInUse(2));
    }

    // The columns fit their texts again after an edit, up to the width of the longest table name:
    // a long name widens its column only so far, and the column comes back when the name is
    // corrected. A refused text, told in a box that takes the focus from the editor, closes the
    // editor once, without a word from Qt about it.
    void columnsFitAgainAfterAnEdit() {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("closeEditor")));
        Evening evening;
        evening.shell.logIn(); // edits in place need the setup login
        QWidget other;         // the box: it takes the focus while it is up
        evening.shell.messages.setWhileShown([&other] {
            other.show();
            other.activateWindow();
            other.setFocus();
            QCoreApplication::processEvents();
            other.hide();
        });
        evening.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(evening.window));
        QApplication::processEvents();
        const int before = evening.view->columnWidth(col::Name);

        QLineEdit* editor = evening.doubleClick(2, col::Name);
        QVERIFY(editor);
        typeOver(editor, QString(kMostTableNameCharacters + 1, QChar(0x5385)));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed editor goes
        QCOMPARE(evening.shell.messages.shown().size(), 1);
        QVERIFY(evening.shell.messages.lastText().startsWith(u"台名称太长"_qs));
        QCOMPARE(evening.grid().cellText(2, col::Name), u"2号大厅"_qs);
        QVERIFY(!evening.view->viewport()->findChild<QLineEdit*>() ||
                !evening.view->viewport()->findChild<QLineEdit*>()->isVisible());

        editor = evening.doubleClick(2, col::Name);
        QVERIFY(editor);
        const QString longest(kMostTableNameCharacters, QChar(0x5385));
        typeOver(editor, longest);
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits in a turn of the loop of its own, and the columns fit in the next.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed editor goes
        QCOMPARE(evening.grid().cellText(2, col::Name), longest);
        const int widened = evening.view->columnWidth(col::Name);
        QVERIFY(widened >= evening.view->fontMetrics().horizontalAdvance(longest));
        QVERIFY(widened <= evening.view->fontMetrics().horizontalAdvance(longest) + 40);

        // The goods of a long evening are cut, not a column as wide as the screen.
        evening.grid().setCell(2, col::GoodsNames, QStringLiteral("、可乐").repeated(500));
        evening.view->fitColumnsAgain();
        QCoreApplication::processEvents();
        QVERIFY(evening.view->columnWidth(col::GoodsNames) <= widened + 40);

        editor = evening.doubleClick(2, col::Name);
        QVERIFY(editor);
        typeOver(editor, u"2号大厅"_qs);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed editor goes
        evening.grid().setCell(2, col::GoodsNames, QStringLiteral("、可乐"));
        evening.view->fitColumnsAgain();
        QCoreApplication::processEvents();
        QCOMPARE(evening.view->columnWidth(col::Name), before);
        evening.shell.messages.setWhileShown({});
    }

    // With operators set, a new 单价/h or 折率 typed into the register asks the owner's password and
    // a reason, as every other change of money at the desk; refused or cancelled, the old text
    // stays and the file is not written. A name, or the same price typed again, asks nothing.
    void priceEditsAskTheOwner_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("password"); // empty: the owner cancels
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("changed");
        QTest::newRow("price, the owner allows") << int(col::Price) << "25"
                                                 << "947" << true << true;
        QTest::newRow("rate, the owner allows") << int(col::Rate) << "8"
                                                << "947" << true << true;
        QTest::newRow("price, a wrong password") << int(col::Price) << "25"
                                                 << "948" << true << false;
        QTest::newRow("rate, the owner cancels") << int(col::Rate) << "8"
                                                 << "" << true << false;
        QTest::newRow("a name asks nothing") << int(col::Name) << "1号包间"
                                             << "" << false << true;
    }

    void priceEditsAskTheOwner() {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, password);
        QFETCH(bool, asked);
        QFETCH(bool, changed);
        FixedRoster roster;
        roster.name = QStringLiteral("小王");
        ScriptedOwner owner;
        Evening evening;
        evening.shell.logIn();
        evening.shell.room->staffDesk().setRoster(&roster);
        evening.shell.room->setOwnerPrompt(&owner);
        if (!password.isEmpty())
            owner.setNextAnswers({OwnerAnswer{password, QStringLiteral("周末涨价")}});
        const QString old = evening.grid().cellText(1, column);
        const QByteArray file = evening.registerFile();
        QLineEdit* editor = evening.doubleClick(1, column);
        QVERIFY(editor);
        typeOver(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(owner.asked().size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(owner.asked().constFirst().action, QStringLiteral("改价"));
            QCOMPARE(
                owner.asked().constFirst().detail,
                QStringLiteral("第1台（1号大厅） %1：%2 → %3").arg(evening.grid().cellText(0, column), old, typed));
            QVERIFY(owner.asked().constFirst().needsReason);
        }
        QFile logFile(evening.shell.dir.filePath(OperationsLog::fileNameFor(evening.shell.clock.now().date())));
        const QString log = logFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(logFile.readAll()) : QString();
        if (changed) {
            QCOMPARE(evening.grid().cellText(1, column), typed);
            QCOMPARE(evening.savedCell(1, column), typed);
            if (asked)
                QVERIFY2(log.contains(QStringLiteral("\t店长确认\t改价\t第1台（1号大厅） %1：%2 → %3\t原因：周末涨价\t"
                                                     "收银员：小王\n")
                                          .arg(evening.grid().cellText(0, column), old, typed)),
                         qPrintable(log));
        } else {
            QCOMPARE(evening.grid().cellText(1, column), old);
            QCOMPARE(evening.registerFile(), file);
            QVERIFY(!log.contains(QStringLiteral("改台")));
            QCOMPARE(evening.shell.messages.shownTexts(),
                     password.isEmpty() ? QStringList() : QStringList{wrongOwnerPasswordMessage()});
        }
        evening.shell.room->staffDesk().setRoster(nullptr);
        evening.shell.room->setOwnerPrompt(nullptr);
    }

    // Escape leaves the cell as it was: nothing told, nothing saved.
    void escapeCancelsAnEdit() {
        Evening evening;
        evening.shell.logIn();
        const QByteArray file = evening.registerFile();
        QLineEdit* editor = evening.doubleClick(1, col::Price);
        QVERIFY(editor);
        typeOver(editor, QStringLiteral("3"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QCOMPARE(evening.grid().cellText(1, col::Price), QStringLiteral("20"));
        QCOMPARE(evening.registerFile(), file);
        QVERIFY(evening.shell.messages.shown().isEmpty());
        QVERIFY(evening.window->isVisible()); // Escape on the main window closes nothing
    }

    // The goods, the list of goods to sell and the day's takings are shown, not edited: even a
    // grid whose file asks for editing in place opens no editor.
    void listsOfTheSalesWindowAreReadOnly() {
        Shell shell;
        MainWindow& window = shell.start();
        Room& room = *shell.room;
        room.goods().AddGoods(u"可乐"_qs, u"10"_qs, u"3"_qs, u"A1"_qs, shell.messages);
        room.goods().grid().setLookSetting(5, 1);
        room.saleList().AddToSaleList(u"可乐"_qs, u"3"_qs, u"1"_qs, u"3"_qs);
        room.saleList().grid().setLookSetting(5, 1);
        SalesWindow* sales = window.salesWindow();
        sales->show();
        const SalesWindowControls ui(sales);
        for (GridView* view : {ui.GoodsGrid, ui.SaleListGrid}) {
            view->window()->findChild<QTabWidget*>()->setCurrentWidget(view == ui.GoodsGrid ? ui.stockPage
                                                                                            : ui.salesPage);
            const QPoint at = view->visualRect(view->model()->index(0, 1)).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::keyClicks(view, QStringLiteral("9"));
            QVERIFY(!view->viewport()->findChild<QLineEdit*>());
            QVERIFY(!(view->model()->flags(view->model()->index(0, 1)) & Qt::ItemIsEditable));
            QVERIFY(!view->model()->setData(view->model()->index(0, 1), u"9"_qs));
        }
        QCOMPARE(room.goods().grid().cellText(1, 1), u"10"_qs);
        QCOMPARE(room.saleList().grid().cellText(1, 1), u"3"_qs);
        sales->hide();
        shell.window.reset();
    }
};

CUEMORA_WINDOW_TEST_MAIN(TestRegisterEdits)
#include "test_register_edits.moc"
