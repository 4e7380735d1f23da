/*
 * Checks an owner's answer in a fixed order and holds the refusal texts: the password is checked
 * first, so a wrong password is refused before any reason is looked at, and each refusal informs
 * the operator and returns a consent not given.
 */
#include "accounts/owner_approval.h"

namespace cuemora {

QString wrongOwnerPasswordMessage() {
    return QStringLiteral("店长密码不对，没有办理");
}

QString reasonMissingMessage() {
    return QStringLiteral("请写明原因，没有办理");
}

QString noOwnerPromptMessage() {
    return QStringLiteral("这一步要店长输入密码，现在无法询问店长，没有办理");
}

OwnerConsent CheckOwnerAnswer(AccountBook& accounts, const OwnerRequest& request, const OwnerAnswer& answer,
                              MessageService& messages) {
    if (!accounts.passwordMatches(answer.password)) {
        messages.inform(wrongOwnerPasswordMessage());
        return {};
    }
    const QString reason = answer.reason.trimmed();
    if (request.needsReason && reason.isEmpty()) {
        messages.inform(reasonMissingMessage());
        return {};
    }
    // The reason comes back trimmed and may be empty when the request needs none.
    return {true, reason};
}

} // namespace cuemora
