#pragma once

#include "common/messages.h"

#include <QString>

#include <optional>
#include <utility>

namespace cuemora {

// A routine never opens a dialog: a box shown from inside one runs the window's event loop while the
// routine is half done (the clock ticks, a room server's notice arrives, another click lands) and
// the routine goes on from a state that is no longer there. A routine that needs the operator's Yes
// or the owner's password returns that need instead, having changed nothing; the window asks (see
// room/asking.h), then calls the routine again with the answer, and the routine checks everything
// again from the start.

// What an operator asks the owner (店长) to allow: the action, what exactly it does (shown to the
// owner as it is asked), and whether a reason must be given, as where money changes.
struct OwnerRequest {
    QString action; // "重设", "重新开台", "删除商品", "减免"
    QString detail;
    bool needsReason = false;
};

// What the owner typed: the owner's password and, where asked, the reason.
struct OwnerAnswer {
    QString password;
    QString reason;
};

// What a routine needs before it acts: one at a time, the routine's own question or the owner's
// consent, in the order the routine asks them. Each call checks everything again, so a consent is
// recorded only by the call that acts (StaffDesk::ApproveByOwner).
struct DeskNeed {
    enum class Kind { Nothing, Confirmation, Owner };
    Kind kind = Kind::Nothing;
    Message question{};     // Confirmation: the Yes/No box; only Yes goes on
    OwnerRequest request{}; // Owner: what the owner is asked to allow

    static DeskNeed confirmation(Message question) { return {Kind::Confirmation, std::move(question), {}}; }
    static DeskNeed owner(OwnerRequest request) { return {Kind::Owner, {}, std::move(request)}; }
    explicit operator bool() const { return kind != Kind::Nothing; }
};

// What the window has asked before calling a routine again.
struct DeskAnswers {
    bool confirmed = false;           // the routine's question was answered Yes
    std::optional<OwnerAnswer> owner; // the owner's password (and reason) as typed, checked by the routine
};

// A routine's result where it may need an answer first: done, or not (refused and told, or
// waiting for `need`).
struct DeskDone {
    // Not explicit: a routine returns its plain true or false as it always did.
    DeskDone(bool isDone = false, DeskNeed needed = {})
        : done(isDone)
        , need(std::move(needed)) {}
    bool done = false;
    DeskNeed need{};
    explicit operator bool() const { return done; }
};

} // namespace cuemora
