#pragma once

#include "app/shell/startup.h"

#include <QDialog>
#include <QString>

class QLineEdit;

namespace cuemora {

class MessageService;

// Which room server this counter uses, and its name there. The address is kept in the user's
// settings without its password: the password is given on the command line for a run, or kept where
// PostgreSQL's own programs keep it (its password file, or the PGPASSWORD of the environment), never
// in clear in a file this program writes.
struct ServerChoice {
    QString url;     // empty: the room's files in the data directory, as ever
    QString counter; // never empty when url is not
};

// The command line's choice, else the user settings'; the counter's name falls back on the
// computer's name.
ServerChoice chosenServer(const StartChoices& command);

// Keeps the address (its password taken out) and the counter's name in the user settings; an empty
// address goes back to the files. The refusal in the program's Chinese, or empty when kept; `note`
// says what the operator should know besides (the password not kept).
QString keepServerChoice(const QString& url, const QString& counter, QString* note);

// What the running counter uses, in the setup page's words: the server and the counter's name, or
// the data directory's files (`running.url` empty). It may differ from what is kept for the next
// start (a --server of the command line, a choice saved since).
QString runningServerText(const ServerChoice& running);

// "服务器" of the setup page: what this run uses, and the address and the counter's name kept for
// the next start.
class ServerSettingsDialog : public QDialog {
    Q_OBJECT

public:
    ServerSettingsDialog(MessageService& messages, const ServerChoice& running, QWidget* parent = nullptr);
    QLineEdit* urlEdit() const { return m_url; }
    QLineEdit* counterEdit() const { return m_counter; }
    // "保存": kept and told, or refused and told (the dialog stays open).
    void Keep();

private:
    MessageService& m_messages;
    QLineEdit* m_url = nullptr;
    QLineEdit* m_counter = nullptr;
};

} // namespace cuemora
