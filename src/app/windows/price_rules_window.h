#pragma once

#include "checkout/tariff.h"
#include "room/room.h"

#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace Ui {
class PriceRulesWindow;
}

namespace cuemora {

// The room's price rules, opened by "价格规则" on the setup page once an operator has logged in.
//
// "台的价格" is a form for one table type, or one table that differs from its type: for each kind
// of day a grid of time slots (from, to, 元 an hour) and its 包夜, then the unit, the free minutes,
// the minimum and the rounding, each field checked on its own with the reason told; below, "试算"
// shows what a session of a given start and length would be charged, by the checkout's own rule
// (PriceByRules). "周末、节假日和套餐" holds what is the room's as a whole. "文字" is the same
// rules as text (checkout/tariff_text.h), to copy out or paste in: leaving that page reads the text
// into the form, entering it writes the form out.
//
// "保存规则" saves the form, or the text where it was edited last, through Room::SetPriceRules (a
// clerk needs the owner's word there); something that cannot be read is told and nothing changes.
class PriceRulesWindow : public QWidget {
    Q_OBJECT

public:
    explicit PriceRulesWindow(Room& room, QWidget* parent = nullptr);
    ~PriceRulesWindow() override;

    // Shows the rules as they stand.
    void ShowRules();

private:
    struct DayFields {
        QTableWidget* slots = nullptr;
        QCheckBox* night = nullptr;
        QLineEdit* nightFrom = nullptr;
        QLineEdit* nightTo = nullptr;
        QLineEdit* nightUntil = nullptr;
        QLineEdit* nightPrice = nullptr;
    };

    void BuildForm();
    void BuildRoomPage();
    void LoadBook(const TariffBook& book);
    void FillTargets(int table);
    void FillTarget();
    void FillRoom();
    // The current target's fields as a tariff, the room's fields into `book`: false, with the field
    // and the reason in `why`, at the first that cannot be read.
    bool ReadTarget(Tariff& tariff, QString* why) const;
    bool ReadRoom(TariffBook& book, QString* why) const;
    // Both into the draft.
    bool ReadForm(QString* why);
    void ChooseTarget(int index);
    void AddTableRule();
    void RemoveTableRule();
    void Preview();
    void TabChanged(int index);
    void SaveRules();
    Tariff* targetIn(TariffBook& book, int index) const;

    std::unique_ptr<Ui::PriceRulesWindow> m_ui;
    Room& m_room;
    TariffBook m_draft;
    int m_target = -1; // the index in m_targets whose rules the form shows
    int m_tab = 0;
    bool m_filling = false;
    bool m_textEdited = false;

    QComboBox* m_targets = nullptr;
    QLineEdit* m_tableNumber = nullptr;
    QPushButton* m_removeTable = nullptr;
    std::array<DayFields, dayKindCount> m_days{};
    QLineEdit* m_unit = nullptr;
    QComboBox* m_unitRounding = nullptr;
    QLineEdit* m_free = nullptr;
    QLineEdit* m_minimumCharge = nullptr;
    QLineEdit* m_minimumMinutes = nullptr;
    QComboBox* m_timeStep = nullptr;
    QComboBox* m_timeHow = nullptr;
    QComboBox* m_billStep = nullptr;
    QComboBox* m_billHow = nullptr;
    QDateTimeEdit* m_previewStart = nullptr;
    QLineEdit* m_previewMinutes = nullptr;
    QLineEdit* m_previewPrice = nullptr;
    QLabel* m_previewTotal = nullptr;
    QLabel* m_previewPieces = nullptr;
    std::array<QCheckBox*, 7> m_weekend{};
    QLineEdit* m_holidays = nullptr;
    QTableWidget* m_packages = nullptr;
};

} // namespace cuemora
