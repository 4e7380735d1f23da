/*
 * Records each message first, then runs the while-shown hook, then answers with the front of the
 * script. Once the script is empty it falls back to closedAnswer for that message.
 */
#include "support/scripted_messages.h"

namespace cuemora {

MessageButton ScriptedMessages::show(const Message& message) {
    m_shown.append(message);
    if (m_whileShown)
        m_whileShown();
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    return closedAnswer(message);
}

QStringList ScriptedMessages::shownTexts() const {
    QStringList texts;
    for (const Message& message : m_shown)
        texts.append(message.text);
    return texts;
}

QString ScriptedMessages::lastText() const {
    return m_shown.isEmpty() ? QString() : m_shown.constLast().text;
}

void ScriptedMessages::clear() {
    m_shown.clear();
    // Drops the record and any unused answers but keeps the while-shown hook.
    m_answers.clear();
}

} // namespace cuemora
