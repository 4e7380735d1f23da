#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <array>

namespace cuemora {

// The price rules a room sets for its tables' time: slots of the day with their own hourly prices,
// by the kind of day; a flat price for a night (包夜); the unit the time is billed in, free minutes
// and a minimum; and how the amounts are rounded. A table with no rule is charged as it always was:
// hours x 单价/h x 折率 / 10, to 13 significant digits (FillCheckout in checkout.h), and nothing here
// runs for it.

// The kind of a day, each with its own slots. A kind that sets nothing takes the slots of the one
// before it: a holiday those of the weekend, the weekend those of the working days.
enum class DayKind { Workday = 0, Weekend = 1, Holiday = 2 };
inline constexpr int dayKindCount = 3;

// Minutes after midnight, 0 to 1439.
using MinuteOfDay = int;

// An hourly price from one time of day to another. A slot whose end is at or before its start runs
// past midnight and belongs to the day it starts on: "18:00-02:00" of a Friday still prices the
// Saturday's first two hours, whatever Saturday's own slots say. Equal ends make a slot of 24 hours.
// An end of 1440 is the midnight that ends the day ("24:00" as typed): the slot stops there.
struct TimeSlot {
    MinuteOfDay from = 0;
    MinuteOfDay to = 0;
    double price = 0; // 元 an hour
    bool operator==(const TimeSlot&) const = default;
};

// 包夜: a session opened between openFrom and openTo (a window that may cross midnight) pays the flat
// price up to `until` of the morning after the night's start, and the slots from then on. The night
// belongs to the day it starts on: opened at 01:00 on a Saturday, it is Friday's night.
struct NightRule {
    bool enabled = false;
    MinuteOfDay openFrom = 22 * 60;
    MinuteOfDay openTo = 2 * 60;
    MinuteOfDay until = 8 * 60;
    double price = 0; // 元 for the night
    bool operator==(const NightRule&) const = default;
};

struct DaySchedule {
    QList<TimeSlot> slots; // the first slot that covers a time prices it
    NightRule night;
    bool isEmpty() const { return slots.isEmpty() && !night.enabled; }
    bool operator==(const DaySchedule&) const = default;
};

// How a started unit of time is billed.
enum class UnitRounding {
    Started, // a unit begun counts whole
    Nearest, // to the nearest unit, half a unit up
};

// The step an amount is rounded to, and how.
enum class MoneyStep { None, WholeFen, Jiao, Yuan };
enum class MoneyRounding {
    HalfUp, // 四舍五入
    Down,   // 抹零: what is below the step is let go
};
struct MoneyRule {
    MoneyStep step = MoneyStep::None;
    MoneyRounding how = MoneyRounding::HalfUp;
    bool operator==(const MoneyRule&) const = default;
};

// An amount rounded by the rule. Amounts are reals read from 13-digit texts, so they are first
// taken to the nearest millionth of a 分 (1.15 is held as 1.149999..., and must round as 1.15).
// Negative amounts round as their size does, with the sign kept.
double roundMoney(double amount, MoneyRule rule);

// The rules of one table type, or of one table.
struct Tariff {
    std::array<DaySchedule, dayKindCount> days{};
    int unitMinutes = 1; // 1 to 1440
    UnitRounding unitRounding = UnitRounding::Started;
    int freeMinutes = 0;      // a session no longer than this is free; a longer one is billed from here on
    double minimumCharge = 0; // 起步价: the least time charge, 元, before the rate
    int minimumMinutes = 0;   // or the least minutes billed
    MoneyRule timeRounding{}; // 应付 and 实付
    MoneyRule billRounding{}; // 共付
    // Nothing set: the table is charged as if it had no rule.
    bool isEmpty() const { return *this == Tariff{}; }
    bool operator==(const Tariff&) const = default;
    // The schedule of a kind of day, with the fall-backs above.
    const DaySchedule& schedule(DayKind kind) const;
};

// The room's calendar: which days of the week are the weekend (1 Monday to 7 Sunday) and which
// dates the owner marked as holidays.
struct Calendar {
    QSet<int> weekendDays{6, 7};
    QSet<QDate> holidays;
    DayKind kindOf(const QDate& day) const;
    bool operator==(const Calendar&) const = default;
};

// A pause of a session; `to` is invalid while it lasts.
struct Pause {
    QDateTime from;
    QDateTime to;
    bool operator==(const Pause&) const = default;
};

// Prepaid time (套餐): `minutes` of play bought for `price` 元.
struct Package {
    QString name; // "2小时50元"
    int minutes = 0;
    double price = 0;
    bool isEmpty() const { return minutes <= 0; }
    bool operator==(const Package&) const = default;
};

// What a session's time charge is computed from.
struct Session {
    QDateTime start;        // "开始时间"
    qint64 usedSeconds = 0; // "使用时长": the seconds played, the pauses not counted
    QList<Pause> pauses{};  // in order
    double basePrice = 0;   // "单价/h": the price where no slot covers a time
    Package package{};      // a prepaid length, or none
};

// One piece of a session: the play between two boundaries (of a slot, a day, a holiday, a pause, a
// night or a package), priced by its own rule.
struct ChargePiece {
    QDateTime from;
    QDateTime to;
    qint64 minutes = 0; // minutes billed in the piece
    double price = 0;   // 元 an hour; for a flat piece (a night, a package) the flat price
    double amount = 0;  // 元, not rounded
    enum class Kind { Hourly, Night, Package } kind = Kind::Hourly;
    bool operator==(const ChargePiece&) const = default;
};

struct TimeCharge {
    QList<ChargePiece> pieces;
    qint64 billedMinutes = 0; // after the free minutes, the unit and the least minutes
    double amount = 0;        // the pieces' sum, raised to the minimum; not rounded
    bool minimumApplied = false;
};

// The time charge of a session under the rules. The session is laid on the wall clock from its
// start minute (seconds are let go, so that every piece holds whole minutes), the pauses left out,
// for as long as it is billed: the seconds played, less the free minutes, in whole units (by the
// rule of the unit), at least the least minutes. A prepaid package covers its minutes first at its
// own price; a night covers its hours at its flat price; every other minute is priced by the slot
// that covers it, or by the base price.
TimeCharge priceSession(const Tariff& tariff, const Calendar& calendar, const Session& session);

// Every rule of the room: the calendar, the rules of each table type, and of single tables that
// differ from their type.
struct TariffBook {
    Calendar calendar;
    QMap<QString, Tariff> byType; // "桌球台", "麻雀台"
    QMap<int, Tariff> byTable;    // by table number
    QList<Package> packages;      // the prepaid time the room sells, as the setup page lists it
    // The rule of table n of the type: its own, else its type's; nullptr when neither is set.
    const Tariff* tariffFor(int table, const QString& type) const;
    bool operator==(const TariffBook&) const = default;
};

// What the room keeps beside its register for pricing: the rules, and for each table in use its
// pauses and its prepaid package. The register holds a pointer to it (TableRegister::pricing), so
// that every charge of a table (the checkout, "当前应付", the receipt) is the one computation.
struct Pricing {
    TariffBook rules;
    QHash<int, QList<Pause>> pauses; // by table number, while it is in use
    QHash<int, Package> packages;    // by table number, while it is in use
    bool isPaused(int table) const;
};

} // namespace cuemora
