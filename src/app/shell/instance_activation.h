#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace cuemora {

// A second start on the same data directory brings the running program to the front and ends.
// The running program listens on a local socket named after the user and the directory; a start
// that reaches it asks it to show its main window. This is only a way to call the first program
// forward: which program may work on the directory is the instance lock's to say, and a start that
// reaches no one goes on to it (and is refused there when the directory is held).
class InstanceActivation : public QObject {
    Q_OBJECT

public:
    explicit InstanceActivation(const QString& dataDirectory, QObject* parent = nullptr);
    ~InstanceActivation() override;

    // The socket's name: the same for every start on one directory by one user, and short enough
    // for any system's socket paths.
    static QString serverName(const QString& dataDirectory);

    // Asks a program already running on the directory to come forward; true when one answered.
    // Waits at most `timeoutMs` for it.
    static bool callRunning(const QString& dataDirectory, int timeoutMs = 3000);

    // Starts listening, for the program that holds the directory: a socket left by a program that
    // ended without removing it is taken over. False when no socket could be made (the program
    // runs on; a second start then meets the instance lock's refusal instead).
    bool listen();

Q_SIGNALS:
    // A second start asked the program to come forward.
    void activationRequested();

private:
    void answer();

    QString m_name;
    QLocalServer* m_server = nullptr;
};

} // namespace cuemora
