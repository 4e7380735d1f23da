#pragma once

#include "accounts/owner_approval.h"

#include <QList>
#include <QString>

#include <optional>

namespace cuemora {

// The owner as a test plays them: answers from a script (nothing, a cancel, once it is used up),
// and every request kept for the test to read.
class ScriptedOwner : public OwnerPrompt {
public:
    std::optional<OwnerAnswer> ask(const OwnerRequest& request) override {
        m_asked.append(request);
        if (m_answers.isEmpty())
            return std::nullopt;
        return m_answers.takeFirst();
    }

    void setNextAnswers(QList<std::optional<OwnerAnswer>> answers) { m_answers = std::move(answers); }
    const QList<OwnerRequest>& asked() const { return m_asked; }

private:
    QList<std::optional<OwnerAnswer>> m_answers;
    QList<OwnerRequest> m_asked;
};

// The desk as a test staffs it: operators set or not, and who is on duty.
class FixedRoster : public DeskRoster {
public:
    bool operatorsSet() const override { return set; }
    QString onDuty() const override { return name; }

    bool set = true;
    QString name;
};

} // namespace cuemora
