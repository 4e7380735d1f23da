#pragma once

#include "accounts/owner_approval.h"
#include "common/asking.h"
#include "common/messages.h"

#include <utility>

namespace cuemora {

// The window's half of a routine that may need an answer (common/asking.h): calls `routine` with
// the answers asked so far until it acts or refuses. Each need it returns is asked here, between
// two calls, never inside one: its question through `messages` (only Yes goes on), the owner
// through `owner` (a cancel ends it; without a prompt, what only the owner may allow is refused
// and told). The routine's last result is returned, with no need left in it: a routine left
// waiting has changed nothing and reads as not done.
//
// `routine` takes `const DeskAnswers&` and returns a value with a `need` member (DeskDone,
// OpenOutcome, CheckoutOutcome, OwnerConsent).
template <typename Routine>
auto CallAsking(MessageService& messages, OwnerPrompt* owner, Routine&& routine) {
    DeskAnswers answers;
    for (;;) {
        auto result = std::forward<Routine>(routine)(std::as_const(answers));
        const DeskNeed need = std::move(result.need);
        result.need = {};
        switch (need.kind) {
        case DeskNeed::Kind::Nothing:
            return result;
        case DeskNeed::Kind::Confirmation:
            // A routine that asks again what was answered would never end: it is taken as a No.
            if (answers.confirmed || messages.show(need.question) != MessageButton::Yes)
                return result;
            answers.confirmed = true;
            break;
        case DeskNeed::Kind::Owner: {
            if (answers.owner)
                return result;
            if (!owner) {
                messages.inform(noOwnerPromptMessage());
                return result;
            }
            std::optional<OwnerAnswer> answer = owner->ask(need.request);
            if (!answer)
                return result;
            answers.owner = std::move(answer);
            break;
        }
        }
    }
}

} // namespace cuemora
