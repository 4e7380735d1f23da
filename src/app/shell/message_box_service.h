#pragma once

#include "common/messages.h"

#include <QList>

namespace cuemora {

// Message boxes on screen: a QMessageBox modal to the whole program, with the title "信息：" unless
// the message has its own, its icon and buttons, and Enter on the default button. Escape and the
// close box answer OK, or No to a question.
//
// One box at a time, in the order of the events: a notice that comes while a box is open (the
// server back while the operator reads why a checkout must be done again) waits until that box is
// closed and shows then, rather than on top of it, where the answer would be read before its
// question; the same notice twice in that wait shows once. A question cannot wait (its caller
// needs the answer): it shows at once, as before.
class MessageBoxService : public MessageService {
public:
    MessageButton show(const Message& message) override;

private:
    MessageButton showNow(const Message& message);

    int m_open = 0;
    QList<Message> m_waiting;
};

} // namespace cuemora
