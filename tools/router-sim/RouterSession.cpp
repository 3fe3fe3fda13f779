// The console's answers to each line, and the order of its steps.
#include "tools/router-sim/RouterSession.h"

#include "tools/router-sim/HostileBytes.h"
#include "tools/router-sim/LogGenerator.h"

#include <QTcpSocket>

namespace {
const QByteArray commandPrompt("\r\n> ");
const QByteArray invalidCommand("\r\nError: Invalid command name");
constexpr qsizetype logChunk = 64 * 1024;
} // namespace

// Where the lines of "show log" come from: the stored log, or a generator for a huge one, then
// the endless line when there is one. It can stop once at the middle of the log.
class LogSource {
public:
    LogSource(const RouterSimOptions& options)
        : lines_(options.logLines), generator_(1, defaultLogStart()),
          hugeBytes_(options.hugeLogBytes), longBytes_(options.longLineBytes),
          linesLeft_(options.closeAfterLogLines)
    {}

    // The next nextChunk() ends at the middle of the log, and the one after that goes on.
    void stopAtMiddle() { stopAt_ = (hugeBytes_ > 0 ? hugeBytes_ : lines_.size()) / 2; }
    void goOn() { stopAt_ = -1; }

    QByteArray nextChunk()
    {
        QByteArray chunk;
        QByteArray line;
        while (chunk.size() < logChunk && linesLeft_ != 0 && !atStop() && nextLine(line)) {
            chunk += line;
            chunk += "\r\n";
            if (linesLeft_ > 0)
                --linesLeft_;
        }
        if (chunk.isEmpty() && linesDone_ && longSent_ < longBytes_) {
            chunk =
                longLinePart(longSent_, qsizetype(qMin<qint64>(logChunk, longBytes_ - longSent_)));
            longSent_ += chunk.size();
        }
        return chunk;
    }

private:
    bool atStop() const { return stopAt_ >= 0 && (hugeBytes_ > 0 ? hugeSent_ : index_) >= stopAt_; }

    bool nextLine(QByteArray& line)
    {
        if (hugeBytes_ > 0) {
            if (hugeSent_ >= hugeBytes_)
                return finished();
            line = generator_.next();
            hugeSent_ += line.size() + 2;
            return true;
        }
        if (index_ >= lines_.size())
            return finished();
        line = lines_.at(index_++);
        return true;
    }

    bool finished()
    {
        linesDone_ = true;
        return false;
    }

    QList<QByteArray> lines_;
    qsizetype index_ = 0;
    LogLineGenerator generator_;
    qint64 hugeBytes_;
    qint64 hugeSent_ = 0;
    qint64 longBytes_;
    qint64 longSent_ = 0;
    bool linesDone_ = false;
    int linesLeft_;      // -1: no limit
    qint64 stopAt_ = -1; // lines, or bytes of a huge log; -1: no stop
};

RouterSession::RouterSession(QTcpSocket* socket, const RouterSimOptions& options,
                             std::shared_ptr<SessionRecord> record, QObject* parent)
    : QObject(parent), socket_(socket), options_(options),
      silentStep_(stepNamed(options.silentAfter)), closeAt_(momentNamed(options.closeAfter)),
      randomAt_(momentNamed(options.randomAt)), record_(std::move(record)),
      writer_(socket, options.splitReplies, options.splitDelayMs, options.crNul)
{
    writer_.setSplitAt(options.splitReplyAt);
    if (options.iacStormBytes > 0)
        storm_ = iacStorm(options.stormSeed, options.iacStormBytes);
    socket_->setParent(this);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    replyWait_.setSingleShot(true);
    connect(&replyWait_, &QTimer::timeout, this, [this] { promptForPassword(); });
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

RouterSession::Moment RouterSession::momentNamed(const QString& name)
{
    const int index = hostileSteps().indexOf(name);
    return index < 0 ? Moment::None : Moment(index + 1);
}

void RouterSession::start()
{
    if (hostileAt(Moment::Connect) || goesSilentAt(Step::Connect))
        return;
    if (options_.consoleOnly) {
        prompted_ = true;
        phase_ = Phase::Command;
        reply(options_.banner + commandPrompt);
        return;
    }
    if (!sendNegotiation())
        return;
    if (goesSilentAt(Step::Negotiation))
        return;
    if (options_.negotiation.isEmpty())
        promptForPassword();
    else if (options_.promptWithNegotiation)
        promptForPassword(false);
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

// True when the session goes on: a hostile moment may end it after the first piece.
bool RouterSession::sendNegotiation()
{
    const QByteArray& all = options_.negotiation;
    const int pieces = qMax(1, options_.negotiationPieces);
    const qsizetype size = qMax<qsizetype>(1, (all.size() + pieces - 1) / pieces);
    for (qsizetype at = 0; at < all.size(); at += size) {
        if (at > 0)
            writer_.pause(options_.pauseMs);
        writer_.send(all.mid(at, size));
        if (at == 0 && hostileAt(Moment::Negotiation))
            return false;
    }
    if (all.isEmpty() && hostileAt(Moment::Negotiation))
        return false;
    writer_.send(storm_);
    return true;
}

// What the hostile modes do at a moment; true when the router says nothing more.
bool RouterSession::hostileAt(Moment moment)
{
    if (moment == randomAt_ && options_.randomCount > 0) {
        writer_.send(randomBytes(options_.randomSeed, options_.randomCount));
        if (options_.randomOnly) {
            phase_ = Phase::Silent;
            return true;
        }
    }
    if (moment == closeAt_) {
        phase_ = Phase::Silent;
        writer_.hangUp();
        return true;
    }
    return false;
}

void RouterSession::reply(const QByteArray& bytes)
{
    writer_.send(options_.iacStormLater ? storm_ + bytes : bytes);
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
    if (phase_ != Phase::Negotiating || promptQueued_ || bytes.isEmpty())
        return;
    if (laterRounds_ > 0) {
        hearAnswers(input.commands);
    } else if (!options_.laterNegotiation.isEmpty()) {
        replyWait_.stop();
        sendRound(options_.laterNegotiation.first());
    } else {
        // Whatever the client sends after the negotiation counts as its answer to it.
        promptForPassword();
    }
}

// A later round of requests; every DO and WILL in it waits for an answer about its option.
void RouterSession::sendRound(const QByteArray& requests)
{
    ++laterRounds_;
    unanswered_.clear();
    for (qsizetype i = 0; i + 2 < requests.size(); ++i) {
        const unsigned char command = static_cast<unsigned char>(requests.at(i + 1));
        if (requests.at(i) == char(255) && (command == 251 || command == 253)) {
            unanswered_ << requests.mid(i + 1, 2);
            i += 2;
        }
    }
    writer_.send(requests);
}

void RouterSession::hearAnswers(const QList<QByteArray>& commands)
{
    for (const QByteArray& c : commands) {
        if (c.size() != 3)
            continue;
        const unsigned char verb = static_cast<unsigned char>(c.at(1));
        // WILL/WONT answer a DO, DO/DONT a WILL.
        const char asked = char(verb == 251 || verb == 252 ? 253 : 251);
        unanswered_.removeAll(QByteArray(1, asked) + c.at(2));
    }
    if (!unanswered_.isEmpty())
        return;
    if (laterRounds_ < options_.laterNegotiation.size())
        sendRound(options_.laterNegotiation.at(laterRounds_));
    else
        promptForPassword();
}

void RouterSession::onPiece(const QByteArray& piece)
{
    record_->sentTotal += piece.size();
    const qint64 room = SessionRecord::sentLimit - record_->sent.size();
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

void RouterSession::promptForPassword(bool afterPause)
{
    replyWait_.stop();
    promptQueued_ = true;
    if (afterPause)
        writer_.pause(options_.pauseMs);
    writer_.call([this] {
        prompted_ = true;
        phase_ = Phase::Password;
    });
    reply(passwordPrompt());
    // Once the prompt is out, so that the moment's bytes follow it on the wire.
    writer_.call([this] { hostileAt(Moment::Prompt); });
}

QByteArray RouterSession::passwordPrompt() const
{
    return options_.passwordWithoutBlank ? "Password:" : "Password: ";
}

void RouterSession::checkPassword(const QByteArray& line)
{
    if (goesSilentAt(Step::Password) || hostileAt(Moment::Password))
        return;
    if (line == options_.password) {
        phase_ = Phase::Command;
        reply(options_.banner + commandPrompt);
        return;
    }
    ++wrongPasswords_;
    if (options_.maxPasswordTries > 0 && wrongPasswords_ >= options_.maxPasswordTries) {
        phase_ = Phase::Silent;
        writer_.hangUp();
        return;
    }
    reply("\r\n" + passwordPrompt());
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
    if (step != Step::None && hostileAt(Moment(int(Moment::Lines) + int(step) - int(Step::Lines))))
        return;
    if (options_.echo)
        writer_.send(line);
    if (command == "exit" || command == "quit") {
        phase_ = Phase::Silent;
        writer_.hangUp();
    } else if (step == Step::ShowLog) {
        showLog();
    } else if (step != Step::None || command.isEmpty()) {
        reply(commandPrompt);
    } else {
        reply(invalidCommand + commandPrompt);
    }
}

void RouterSession::showLog()
{
    reply("\r\n");
    auto source = std::make_shared<LogSource>(options_);
    if (closeAt_ != Moment::Log && randomAt_ != Moment::Log) {
        finishLog(source);
        return;
    }
    source->stopAtMiddle();
    writer_.stream([source] { return source->nextChunk(); });
    writer_.call([this, source] {
        source->goOn();
        if (!hostileAt(Moment::Log))
            finishLog(source);
    });
}

void RouterSession::sendPausedLog()
{
    QByteArray piece;
    for (qsizetype i = 0; i < options_.logLines.size(); ++i) {
        const QByteArray line = options_.logLines.at(i) + "\r\n";
        if (i > 0 && i % qMax(1, options_.logPauseEvery) == 0) {
            const qsizetype half = line.size() / 2;
            writer_.send(piece + line.left(half));
            writer_.pause(options_.logPauseMs);
            piece = line.mid(half);
        } else {
            piece += line;
        }
    }
    writer_.send(piece);
}

void RouterSession::finishLog(const std::shared_ptr<LogSource>& source)
{
    if (options_.logPauseMs > 0)
        sendPausedLog();
    else
        writer_.stream([source] { return source->nextChunk(); });
    if (options_.closeAfterLogLines >= 0) {
        phase_ = Phase::Silent;
        writer_.hangUp();
    } else if (options_.noPromptAfterLog) {
        phase_ = Phase::Silent;
    } else {
        writer_.send(commandPrompt);
    }
}
