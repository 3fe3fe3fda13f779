// One connection to the simulated console: negotiation, login, the commands and the log.
#pragma once

#include "tools/router-sim/ConsoleWriter.h"
#include "tools/router-sim/RouterSimOptions.h"
#include "tools/router-sim/TelnetLineReader.h"

#include <QObject>
#include <QTimer>

#include <memory>

class QTcpSocket;
class LogSource;

// What one session heard and said.
struct SessionRecord {
    QByteArray received;        // every byte the client sent, raw
    QList<QByteArray> lines;    // its lines, telnet commands left out
    QList<QByteArray> commands; // its telnet commands, one per entry
    QByteArray optionReply;     // the bytes that came before "Password: " went out
    QByteArray sent;            // what the router wrote, up to sentLimit bytes
    qint64 sentTotal = 0;       // and how much in all
    static constexpr qint64 sentLimit = 1 << 20;
};

class RouterSession : public QObject {
    Q_OBJECT
public:
    RouterSession(QTcpSocket* socket, const RouterSimOptions& options,
                  std::shared_ptr<SessionRecord> record, QObject* parent = nullptr);
    ~RouterSession() override;
    void start();
    bool outputPending() const { return writer_.pending() || replyWait_.isActive(); }

signals:
    void lineReceived(const QByteArray& line);
    void pieceSent(const QByteArray& piece);
    void ended();

private:
    enum class Phase { Negotiating, Password, Command, Silent };
    enum class Step { None, Connect, Negotiation, Password, Lines, Columns, ShowLog };
    // The moments of hostileSteps(), in their order.
    enum class Moment {
        None,
        Connect,
        Negotiation,
        Prompt,
        Password,
        Lines,
        Columns,
        ShowLog,
        Log
    };
    static Step stepNamed(const QString& name);
    static Moment momentNamed(const QString& name);

    void onReadyRead();
    void onPiece(const QByteArray& piece);
    void onLine(const QByteArray& line);
    bool goesSilentAt(Step step);
    bool sendNegotiation();
    bool hostileAt(Moment moment);
    void reply(const QByteArray& bytes);
    void promptForPassword(bool afterPause = true);
    void sendRound(const QByteArray& requests);
    void hearAnswers(const QList<QByteArray>& commands);
    void sendPausedLog();
    QByteArray passwordPrompt() const;
    void checkPassword(const QByteArray& line);
    void runCommand(const QByteArray& line);
    void showLog();
    void finishLog(const std::shared_ptr<LogSource>& source);

    QTcpSocket* socket_;
    RouterSimOptions options_;
    Step silentStep_;
    Moment closeAt_;
    Moment randomAt_;
    QByteArray storm_;
    std::shared_ptr<SessionRecord> record_;
    ConsoleWriter writer_;
    TelnetLineReader reader_;
    QTimer replyWait_;
    Phase phase_ = Phase::Negotiating;
    bool prompted_ = false; // "Password: " has gone out
    bool promptQueued_ = false;
    int wrongPasswords_ = 0;
    int laterRounds_ = 0;          // later rounds of option requests sent
    QList<QByteArray> unanswered_; // "DO x" and "WILL x" asked in the current later round
};
