#pragma once

#include "room/room.h"

#include <QWidget>

#include <memory>

namespace Ui {
class PriceRulesWindow;
}

namespace cuemora {

// The room's price rules, as text the operator writes (checkout/tariff_text.h), opened by "价格规则"
// on the setup page once an operator has logged in. "保存规则" reads the text: a line that cannot be
// read is told with its number and nothing changes; read, the rules are the room's from the next
// charge on, for every table in use as well.
class PriceRulesWindow : public QWidget {
    Q_OBJECT

public:
    explicit PriceRulesWindow(Room& room, QWidget* parent = nullptr);
    ~PriceRulesWindow() override;

    // Shows the rules as they stand.
    void ShowRules();

private:
    void SaveRules();

    std::unique_ptr<Ui::PriceRulesWindow> m_ui;
    Room& m_room;
};

} // namespace cuemora
