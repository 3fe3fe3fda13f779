// The console's answers to each line, and the order of its steps.
#include "tools/router-sim/RouterSession.h"

#include "tools/router-sim/LogLines.h"

#include <QTcpSocket>

namespace
{
const QByteArray kPrompt("\r\n> ");
const QByteArray kInvalid("\r\nError: Invalid command name");
constexpr qsizetype kLogChunk = 64 * 1024;

// Where the lines of "show log" come from: the stored log, or a generator for a huge one.
class LogSource
{
public:
    LogSource(const RouterSimOptions& options)
        : lines_(options.logLines), generator_(1, defaultLogStart()),
          hugeBytes_(options.hugeLogBytes), linesLeft_(options.closeAfterLogLines)
    {
    }

    QByteArray nextChunk()
    {
        QByteArray chunk;
        QByteArray line;
        while (chunk.size() < kLogChunk && linesLeft_ != 0 && nextLine(line)) {
            chunk += line;
            chunk += "\r\n";
            if (linesLeft_ > 0)
                --linesLeft_;
        }
        return chunk;
    }

private:
    bool nextLine(QByteArray& line)
    {
        if (hugeBytes_ > 0) {
            if (hugeSent_ >= hugeBytes_)
                return false;
            line = generator_.next();
            hugeSent_ += line.size() + 2;
            return true;
        }
        if (index_ >= lines_.size())
            return false;
        line = lines_.at(index_++);
        return true;
    }

    QList<QByteArray> lines_;
    qsizetype index_ = 0;
    LogLineGenerator generator_;
    qint64 hugeBytes_;
    qint64 hugeSent_ = 0;
    int linesLeft_; // -1: no limit
};
} // namespace

RouterSession::RouterSession(QTcpSocket* socket, const RouterSimOptions& options,
                             std::shared_ptr<SessionRecord> record, QObject* parent)
    : QObject(parent), socket_(socket), options_(options),
      silentStep_(stepNamed(options.silentAfter)), record_(std::move(record)),
      writer_(socket, options.splitReplies, options.splitDelayMs, options.crNul)
{
    socket_->setParent(this);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    replyWait_.setSingleShot(true);
    connect(&replyWait_, &QTimer::timeout, this, &RouterSession::promptForPassword);
    connect(socket_, &QTcpSocket::readyRead, this, &RouterSession::onReadyRead);
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        writer_.stop();
        replyWait_.stop();
        emit ended();
    });
    connect(&writer_, &ConsoleWriter::pieceSent, this, &RouterSession::onPiece);
}

// A socket that is still open reports its disconnection while it is destroyed, when the
// members that the handlers use are already gone.
RouterSession::~RouterSession()
{
    socket_->disconnect(this);
    socket_->disconnect(&writer_);
    delete socket_;
}

RouterSession::Step RouterSession::stepNamed(const QString& name)
{
    const int index = silentSteps().indexOf(name);
    return index < 0 ? Step::None : Step(index + 1);
}

void RouterSession::start()
{
    if (goesSilentAt(Step::Connect))
        return;
    sendNegotiation();
    if (goesSilentAt(Step::Negotiation))
        return;
    if (options_.negotiation.isEmpty())
        promptForPassword();
    else if (options_.optionReplyWaitMs >= 0)
        replyWait_.start(options_.optionReplyWaitMs);
}

bool RouterSession::goesSilentAt(Step step)
{
    if (silentStep_ != step)
        return false;
    phase_ = Phase::Silent;
    return true;
}

void RouterSession::sendNegotiation()
{
    const QByteArray& all = options_.negotiation;
    const int pieces = qMax(1, options_.negotiationPieces);
    const qsizetype size = (all.size() + pieces - 1) / pieces;
    for (qsizetype at = 0; at < all.size(); at += size) {
        if (at > 0)
            writer_.pause(options_.pauseMs);
        writer_.send(all.mid(at, size));
    }
}

void RouterSession::onReadyRead()
{
    const QByteArray bytes = socket_->readAll();
    record_->received += bytes;
    if (!prompted_)
        record_->optionReply += bytes;
    const TelnetInput input = reader_.feed(bytes);
    record_->commands += input.commands;
    for (const QByteArray& line : input.lines)
        onLine(line);
    // Whatever the client sends after the negotiation counts as its answer to it.
    if (phase_ == Phase::Negotiating && !promptQueued_ && !bytes.isEmpty())
        promptForPassword();
}

void RouterSession::onPiece(const QByteArray& piece)
{
    record_->sentTotal += piece.size();
    const qint64 room = SessionRecord::kSentLimit - record_->sent.size();
    if (room > 0)
        record_->sent += piece.left(room);
    emit pieceSent(piece);
}

void RouterSession::onLine(const QByteArray& line)
{
    record_->lines << line;
    emit lineReceived(line);
    switch (phase_) {
    case Phase::Negotiating:
    case Phase::Silent:
        // Typed ahead of the prompt, or after the router fell silent: nobody answers.
        break;
    case Phase::Password:
        checkPassword(line);
        break;
    case Phase::Command:
        runCommand(line);
        break;
    }
}

void RouterSession::promptForPassword()
{
    replyWait_.stop();
    promptQueued_ = true;
    writer_.pause(options_.pauseMs);
    writer_.call([this] {
        prompted_ = true;
        phase_ = Phase::Password;
    });
    writer_.send(passwordPrompt());
}

QByteArray RouterSession::passwordPrompt() const
{
    return options_.passwordWithoutBlank ? "Password:" : "Password: ";
}

void RouterSession::checkPassword(const QByteArray& line)
{
    if (goesSilentAt(Step::Password))
        return;
    if (line == options_.password) {
        phase_ = Phase::Command;
        writer_.send(options_.banner + kPrompt);
        return;
    }
    ++wrongPasswords_;
    if (options_.maxPasswordTries > 0 && wrongPasswords_ >= options_.maxPasswordTries) {
        phase_ = Phase::Silent;
        writer_.hangUp();
        return;
    }
    writer_.send("\r\n" + passwordPrompt());
}

void RouterSession::runCommand(const QByteArray& line)
{
    const QByteArray command = line.simplified();
    Step step = Step::None;
    if (command.startsWith("console lines "))
        step = Step::Lines;
    else if (command.startsWith("console columns "))
        step = Step::Columns;
    else if (command == "show log")
        step = Step::ShowLog;
    if (step != Step::None && goesSilentAt(step))
        return;
    if (options_.echo)
        writer_.send(line);
    if (command == "exit" || command == "quit") {
        phase_ = Phase::Silent;
        writer_.hangUp();
    } else if (step == Step::ShowLog) {
        showLog();
    } else if (step != Step::None || command.isEmpty()) {
        writer_.send(kPrompt);
    } else {
        writer_.send(kInvalid + kPrompt);
    }
}

void RouterSession::showLog()
{
    writer_.send("\r\n");
    auto source = std::make_shared<LogSource>(options_);
    writer_.stream([source] { return source->nextChunk(); });
    if (options_.closeAfterLogLines >= 0) {
        phase_ = Phase::Silent;
        writer_.hangUp();
    } else if (options_.noPromptAfterLog) {
        phase_ = Phase::Silent;
    } else {
        writer_.send(kPrompt);
    }
}
