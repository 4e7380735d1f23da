#pragma once

#include "app/widgets/member_price_figure.h"
#include "room/room.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace Ui {
class SalesWindow;
}

namespace cuemora {

class Printing;

// Selling goods and keeping the goods stock. Created hidden with the main window; "卖东西" shows
// it and "关     闭" hides it again, keeping the sale in progress as it is. It shows the room's goods
// stock and list of goods to sell; a sale goes into the day's takings or onto a table's account.
class SalesWindow : public QWidget {
    Q_OBJECT

public:
    SalesWindow(Room& room, Printing& printing, QWidget* parent = nullptr);
    ~SalesWindow() override;

private:
    void ConnectStock(); // sales_window_goods.cpp
    void ConnectSale();  // sales_window_sale.cpp

    // After the goods were loaded: builds the goods list anew when the stock changed since it was
    // last built (the grid's revision), and writes the sale list's headings. Item k stands for row
    // k + 1 of the goods from here until the next reload, even while the operator adds or deletes
    // goods in between.
    void ShowGoodsList();

    // --- The page "库存管理" (sales_window_goods.cpp) -------------------------------------------

    void AddGoods();
    void DeleteGoods();
    // Reloads only after a save that landed: a failed one keeps the unsaved goods on screen.
    void SaveGoods();
    void FindGoods();

    // --- The page "商品销售" (sales_window_sale.cpp) ---------------------------------------------

    void PickGoods(int item);
    void AddToSaleList();
    void RemoveFromSaleList();
    void UpdateLineAmount();
    void UpdateChange();
    void FillTableList();
    void CashCheckout();
    // "打印小票" (Ctrl+P) of the cash payment: the cash sale, then the preview of its receipt, then
    // the page emptied as after "结账".
    void PrintSaleReceipt();
    void ChargeToTable();
    // "其他付款方式…": shows or hides the other methods; hidden, they are emptied, and the sale is
    // paid in cash alone again.
    void ShowOtherPayments(bool shown);
    // A member's card number typed: the member found, their balance and their price beside the
    // normal one.
    void FindMember();
    // The boxes of the payment, the cash handed over among them.
    PaymentTexts paymentTexts() const;
    // Empties the page and the sale list, hides the window and reloads the goods: a sale is over.
    void ResetSalePage();

    std::unique_ptr<Ui::SalesWindow> m_ui;
    std::unique_ptr<MemberPriceFigure> m_memberFigure; // beside "总共付款：" while a member pays
    void ShowMemberFigure();
    Room& m_room;
    Printing& m_printing;
    std::optional<quint64> m_listedRevision; // the stock's revision the goods list was built at
};

} // namespace cuemora
