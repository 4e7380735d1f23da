#include "checkout/tariff.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace cuemora {

namespace {

constexpr qint64 minutesPerDay = 24LL * 60;

// Moments as whole minutes of the wall clock, counted from the start of the Julian day count: the
// rules are times of the wall clock, and a room's clock has no summer time to step over.
qint64 minuteOf(const QDateTime& moment) {
    const QTime t = moment.time();
    return moment.date().toJulianDay() * minutesPerDay + qint64{t.hour()} * 60 + t.minute();
}

QDateTime momentOf(qint64 minute) {
    const qint64 day = minute >= 0 ? minute / minutesPerDay : -((-minute + minutesPerDay - 1) / minutesPerDay);
    const int tod = static_cast<int>(minute - day * minutesPerDay);
    return QDateTime(QDate::fromJulianDay(day), QTime(tod / 60, tod % 60));
}

qint64 dayOf(qint64 minute) {
    return minute >= 0 ? minute / minutesPerDay : -((-minute + minutesPerDay - 1) / minutesPerDay);
}

bool crossesMidnight(const TimeSlot& slot) {
    return slot.to <= slot.from;
}

// Who prices a minute: the day the rule belongs to and the slot (-1 for the base price). Two
// minutes with the same owner belong to one piece.
struct Owner {
    qint64 day = 0;
    int slot = -1;
    double price = 0;
    bool operator==(const Owner&) const = default;
};

class Pricer {
public:
    Pricer(const Tariff& tariff, const Calendar& calendar, double basePrice)
        : m_tariff(tariff)
        , m_calendar(calendar)
        , m_base(basePrice) {
        for (const DaySchedule& day : m_tariff.days) {
            for (const TimeSlot& slot : day.slots) {
                m_cutsOfDay.append(slot.from);
                m_cutsOfDay.append(slot.to);
            }
        }
        m_cutsOfDay.append(0);
        std::sort(m_cutsOfDay.begin(), m_cutsOfDay.end());
        m_cutsOfDay.erase(std::unique(m_cutsOfDay.begin(), m_cutsOfDay.end()), m_cutsOfDay.end());
    }

    const DaySchedule& scheduleOf(qint64 day) const {
        return m_tariff.schedule(m_calendar.kindOf(QDate::fromJulianDay(day)));
    }

    Owner ownerAt(qint64 minute) const {
        const qint64 day = dayOf(minute);
        const int tod = static_cast<int>(minute - day * minutesPerDay);
        // A slot of yesterday that runs past midnight still holds its hours of today.
        const QList<TimeSlot>& before = scheduleOf(day - 1).slots;
        for (int i = 0; i < before.size(); ++i) {
            const TimeSlot& slot = before.at(i);
            if (crossesMidnight(slot) && tod < slot.to)
                return {day - 1, i, slot.price};
        }
        const QList<TimeSlot>& today = scheduleOf(day).slots;
        for (int i = 0; i < today.size(); ++i) {
            const TimeSlot& slot = today.at(i);
            if (crossesMidnight(slot) ? tod >= slot.from : (tod >= slot.from && tod < slot.to))
                return {day, i, slot.price};
        }
        return {day, -1, m_base};
    }

    // The hourly pieces of the play from minute a to minute b: cut at every boundary of a slot and
    // at midnight, then joined again where one rule goes on (a slot past midnight stays one piece).
    void hourlyPieces(qint64 a, qint64 b, QList<ChargePiece>& pieces) const {
        QList<qint64> cuts{a};
        for (qint64 day = dayOf(a); day <= dayOf(b); ++day) {
            for (int tod : m_cutsOfDay) {
                const qint64 cut = day * minutesPerDay + tod;
                if (cut > a && cut < b)
                    cuts.append(cut);
            }
        }
        cuts.append(b);
        std::sort(cuts.begin(), cuts.end());
        qint64 from = a;
        Owner owner = ownerAt(a);
        for (int i = 1; i < cuts.size(); ++i) {
            const qint64 cut = cuts.at(i);
            if (cut < b) {
                const Owner next = ownerAt(cut);
                if (next == owner)
                    continue;
                addHourly(from, cut, owner, pieces);
                from = cut;
                owner = next;
            } else {
                addHourly(from, b, owner, pieces);
                break;
            }
        }
    }

private:
    static void addHourly(qint64 from, qint64 to, const Owner& owner, QList<ChargePiece>& pieces) {
        if (to <= from)
            return;
        ChargePiece piece;
        piece.from = momentOf(from);
        piece.to = momentOf(to);
        piece.minutes = to - from;
        piece.price = owner.price;
        piece.amount = static_cast<double>(piece.minutes) * owner.price / 60.0;
        pieces.append(piece);
    }

    const Tariff& m_tariff;
    const Calendar& m_calendar;
    double m_base;
    QList<int> m_cutsOfDay; // every time of day at which some slot begins or ends, and midnight
};

struct Gap {
    qint64 from;
    qint64 to;
};

// Walks the play on the wall clock past the pauses.
class PlayWalk {
public:
    PlayWalk(qint64 start, QList<Gap> gaps)
        : m_cursor(start)
        , m_gaps(std::move(gaps)) {}

    qint64 cursor() const { return m_cursor; }

    // Lays `minutes` of play from the cursor on, calling each(from, to) for every stretch without a
    // pause, and never beyond `limit`. Returns the minutes laid.
    template <typename Each>
    qint64 play(qint64 minutes, qint64 limit, Each&& each) {
        qint64 laid = 0;
        while (laid < minutes) {
            skipPauses();
            if (m_cursor >= limit)
                break;
            qint64 end = std::min(limit, m_cursor + (minutes - laid));
            for (const Gap& gap : m_gaps) {
                if (gap.from > m_cursor) {
                    end = std::min(end, gap.from);
                    break;
                }
            }
            each(m_cursor, end);
            laid += end - m_cursor;
            m_cursor = end;
        }
        return laid;
    }

private:
    void skipPauses() {
        for (const Gap& gap : m_gaps) {
            if (gap.from <= m_cursor && m_cursor < gap.to)
                m_cursor = gap.to;
        }
    }

    qint64 m_cursor;
    QList<Gap> m_gaps; // in order
};

// Whole units of the billed seconds, in minutes.
qint64 billedMinutes(qint64 seconds, const Tariff& tariff) {
    if (seconds <= 0)
        return 0;
    const qint64 unit = std::clamp(tariff.unitMinutes, 1, int(minutesPerDay)) * 60LL;
    const qint64 units =
        tariff.unitRounding == UnitRounding::Started ? (seconds + unit - 1) / unit : (seconds + unit / 2) / unit;
    return units * (unit / 60);
}

struct Night {
    qint64 end;   // the minute the flat price stops covering
    double price; // of the night's own day
};

// The night a session opened at `start` belongs to, or no value.
std::optional<Night> nightOf(const Pricer& pricer, qint64 start) {
    const qint64 day = dayOf(start);
    const int tod = static_cast<int>(start - day * minutesPerDay);
    const auto endOf = [](qint64 nightDay, const NightRule& night) {
        return Night{nightDay * minutesPerDay + night.until + (night.until <= night.openFrom ? minutesPerDay : 0),
                     night.price};
    };
    // Opened after midnight in yesterday's window: yesterday's night.
    const NightRule& before = pricer.scheduleOf(day - 1).night;
    if (before.enabled && before.openTo <= before.openFrom && tod < before.openTo)
        return endOf(day - 1, before);
    const NightRule& today = pricer.scheduleOf(day).night;
    if (today.enabled) {
        const bool inside =
            today.openTo <= today.openFrom ? tod >= today.openFrom : (tod >= today.openFrom && tod < today.openTo);
        if (inside)
            return endOf(day, today);
    }
    return std::nullopt;
}

} // namespace

double roundMoney(double amount, MoneyRule rule) {
    if (rule.step == MoneyStep::None || !std::isfinite(amount) || std::abs(amount) >= 1e13)
        return amount;
    const double fen = std::round(std::abs(amount) * 100.0 * 1e6) / 1e6;
    const double step = rule.step == MoneyStep::WholeFen ? 1.0 : rule.step == MoneyStep::Jiao ? 10.0 : 100.0;
    const double steps = rule.how == MoneyRounding::HalfUp ? std::floor(fen / step + 0.5) : std::floor(fen / step);
    const double rounded = steps * step / 100.0;
    return amount < 0 ? -rounded : rounded;
}

const DaySchedule& Tariff::schedule(DayKind kind) const {
    int k = static_cast<int>(kind);
    while (k > 0 && days[static_cast<std::size_t>(k)].isEmpty())
        --k;
    return days[static_cast<std::size_t>(k)];
}

DayKind Calendar::kindOf(const QDate& day) const {
    if (holidays.contains(day))
        return DayKind::Holiday;
    if (weekendDays.contains(day.dayOfWeek()))
        return DayKind::Weekend;
    return DayKind::Workday;
}

const Tariff* TariffBook::tariffFor(int table, const QString& type) const {
    if (const auto own = byTable.constFind(table); own != byTable.cend() && !own->isEmpty())
        return &*own;
    if (const auto ofType = byType.constFind(type); ofType != byType.cend() && !ofType->isEmpty())
        return &*ofType;
    return nullptr;
}

bool Pricing::isPaused(int table) const {
    const auto found = pauses.constFind(table);
    return found != pauses.cend() && !found->isEmpty() && !found->constLast().to.isValid();
}

TimeCharge priceSession(const Tariff& tariff, const Calendar& calendar, const Session& session) {
    TimeCharge charge;
    const qint64 used = std::max<qint64>(0, session.usedSeconds);
    const bool prepaid = !session.package.isEmpty();
    const qint64 packageSeconds = prepaid ? qint64(session.package.minutes) * 60 : 0;
    const qint64 freeSeconds = prepaid ? 0 : qint64(std::max(0, tariff.freeMinutes)) * 60;
    if (!prepaid && used <= freeSeconds)
        return charge; // within the free minutes nothing is owed, not even the minimum

    qint64 billed = billedMinutes(used - std::max(packageSeconds, freeSeconds), tariff);
    if (!prepaid && billed < tariff.minimumMinutes)
        billed = tariff.minimumMinutes;
    charge.billedMinutes = billed;

    const Pricer pricer(tariff, calendar, session.basePrice);
    if (!session.start.isValid()) {
        // A start that names no moment cannot be laid on the clock: the base price, one piece.
        if (prepaid)
            charge.pieces.append({{},
                                  {},
                                  std::min<qint64>(session.package.minutes, (used + 59) / 60),
                                  session.package.price,
                                  session.package.price,
                                  ChargePiece::Kind::Package});
        if (billed > 0)
            charge.pieces.append({{}, {}, billed, session.basePrice, double(billed) * session.basePrice / 60.0});
    } else {
        const qint64 start = minuteOf(session.start);
        QList<Gap> gaps;
        for (const Pause& pause : session.pauses) {
            // A pause that lasts is where the play stops; a unit begun past it is laid on as if played.
            if (pause.from.isValid() && pause.to.isValid() && pause.to > pause.from)
                gaps.append({minuteOf(pause.from), minuteOf(pause.to)});
        }
        std::sort(gaps.begin(), gaps.end(), [](const Gap& x, const Gap& y) { return x.from < y.from; });
        PlayWalk walk(start, gaps);
        constexpr qint64 noLimit = std::numeric_limits<qint64>::max();
        if (prepaid) {
            const qint64 minutes = std::min<qint64>(session.package.minutes, (used + 59) / 60);
            ChargePiece piece{momentOf(walk.cursor()),   {}, minutes, session.package.price, session.package.price,
                              ChargePiece::Kind::Package};
            walk.play(minutes, noLimit, [](qint64, qint64) {});
            piece.to = momentOf(walk.cursor());
            charge.pieces.append(piece);
        } else {
            walk.play(freeSeconds / 60, noLimit, [](qint64, qint64) {});
        }
        qint64 left = billed;
        if (const std::optional<Night> night = prepaid ? std::nullopt : nightOf(pricer, start)) {
            ChargePiece piece{momentOf(walk.cursor()), {}, 0, night->price, 0, ChargePiece::Kind::Night};
            left -= walk.play(left, night->end, [&piece](qint64 from, qint64 to) { piece.minutes += to - from; });
            piece.to = momentOf(walk.cursor());
            piece.amount = piece.price;
            if (piece.minutes > 0)
                charge.pieces.append(piece);
        }
        walk.play(left, noLimit, [&](qint64 from, qint64 to) { pricer.hourlyPieces(from, to, charge.pieces); });
    }
    for (const ChargePiece& piece : charge.pieces)
        charge.amount += piece.amount;
    if (billed > 0 && charge.amount < tariff.minimumCharge) {
        charge.amount = tariff.minimumCharge;
        charge.minimumApplied = true;
    }
    return charge;
}

} // namespace cuemora
