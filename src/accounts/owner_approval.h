#pragma once

#include "accounts/account_book.h"
#include "common/asking.h"
#include "common/messages.h"

#include <QString>

#include <optional>

namespace cuemora {

// How the owner is asked: the program shows a dialog; tests answer from a script.
class OwnerPrompt {
public:
    virtual ~OwnerPrompt() = default;
    // The owner's answer, or nothing when the request was cancelled.
    virtual std::optional<OwnerAnswer> ask(const OwnerRequest& request) = 0;
};

// Who stands at the desk: whether operator accounts (收银员) are set, and who is on duty. The room's
// database keeps the operators; the room only asks.
class DeskRoster {
public:
    virtual ~DeskRoster() = default;
    // True while operator accounts are set: then what only the owner may do asks the owner.
    virtual bool operatorsSet() const = 0;
    // The operator on duty as the records name them; empty when none is.
    virtual QString onDuty() const = 0;
};

// The owner's consent, given for one action.
struct OwnerConsent {
    bool given = false;
    QString reason;  // as the owner typed it, blanks at the ends dropped
    DeskNeed need{}; // not given yet: the owner is to be asked this
};

// The owner's answer to one action that only the owner may allow, checked: the password is the one
// of the owner's account, the account file's, checked as the login checks it. A wrong password, or
// a reason left empty where one is needed, is refused with a message. Nothing typed here is ever
// kept or shown again.
OwnerConsent CheckOwnerAnswer(AccountBook& accounts, const OwnerRequest& request, const OwnerAnswer& answer,
                              MessageService& messages);

QString wrongOwnerPasswordMessage(); // "店长密码不对，没有办理"
QString reasonMissingMessage();      // "请写明原因，没有办理"
QString noOwnerPromptMessage();      // the program cannot ask: refused

} // namespace cuemora
