// Drains the ConsoleWriter queue on the event loop, one write (and flush) per piece.
#include "tools/router-sim/ConsoleWriter.h"

#include <QTcpSocket>

namespace {
// A streamed log is pulled only while the socket holds less than this: a log of a gigabyte
// never sits in memory.
constexpr qint64 highWater = 256 * 1024;
} // namespace

ConsoleWriter::ConsoleWriter(QTcpSocket* socket, int splitBytes, int splitDelayMs, bool crNul,
                             QObject* parent)
    : QObject(parent), socket_(socket), splitBytes_(splitBytes), splitDelayMs_(splitDelayMs),
      crNul_(crNul)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ConsoleWriter::pump);
    connect(socket_, &QTcpSocket::bytesWritten, this, &ConsoleWriter::pump);
}

ConsoleWriter::Item ConsoleWriter::bytesItem(QByteArray bytes)
{
    Item item{Item::Bytes};
    item.bytes = std::move(bytes);
    return item;
}

void ConsoleWriter::send(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    QByteArray out = wire(bytes);
    const qsizetype at = splitAt_ >= 0 ? splitAt_ : out.size() + splitAt_;
    if (splitAt_ == 0 || at <= 0 || at >= out.size()) {
        enqueue(bytesItem(std::move(out)));
        return;
    }
    enqueue(bytesItem(out.left(at)));
    pause(qMax(1, splitDelayMs_));
    enqueue(bytesItem(out.mid(at)));
}

void ConsoleWriter::pause(int ms)
{
    if (ms > 0) {
        Item item{Item::Pause};
        item.ms = ms;
        enqueue(std::move(item));
    }
}

void ConsoleWriter::stream(std::function<QByteArray()> next)
{
    Item item{Item::Stream};
    item.next = std::move(next);
    enqueue(std::move(item));
}

void ConsoleWriter::call(std::function<void()> action)
{
    Item item{Item::Call};
    item.action = std::move(action);
    enqueue(std::move(item));
}

void ConsoleWriter::hangUp()
{
    enqueue(Item{Item::HangUp});
}

void ConsoleWriter::stop()
{
    stopped_ = true;
    queue_.clear();
    timer_.stop();
}

void ConsoleWriter::enqueue(Item item)
{
    if (stopped_)
        return;
    queue_.push_back(std::move(item));
    pump();
}

void ConsoleWriter::pump()
{
    // flush() may report bytesWritten at once, which lands here again.
    if (pumping_)
        return;
    pumping_ = true;
    pumpQueue();
    pumping_ = false;
}

void ConsoleWriter::pumpQueue()
{
    while (!stopped_ && !queue_.empty() && !timer_.isActive()) {
        Item& item = queue_.front();
        switch (item.kind) {
        case Item::Bytes:
            if (!writeSome(item))
                return;
            break;
        case Item::Pause:
            timer_.start(item.ms);
            queue_.pop_front();
            return;
        case Item::Stream: {
            if (socket_->bytesToWrite() >= highWater)
                return; // bytesWritten comes back here
            QByteArray chunk = item.next();
            if (chunk.isEmpty())
                queue_.pop_front();
            else
                queue_.push_front(bytesItem(wire(std::move(chunk))));
            break;
        }
        case Item::Call: {
            auto action = std::move(item.action);
            queue_.pop_front();
            action();
            break;
        }
        case Item::HangUp:
            queue_.clear();
            socket_->disconnectFromHost(); // after what is still buffered has gone out
            return;
        }
    }
}

// Writes the item whole, or its next piece when replies are split; false when the rest waits
// for the split delay. Every piece of a split reply is followed by the delay, so that pieces
// of neighbouring replies do not merge on the wire either.
bool ConsoleWriter::writeSome(Item& item)
{
    QByteArray piece;
    if (splitBytes_ > 0 && item.bytes.size() > splitBytes_) {
        piece = item.bytes.left(splitBytes_);
        item.bytes.remove(0, splitBytes_);
    } else {
        piece = std::move(item.bytes);
        queue_.pop_front();
    }
    emit pieceSent(piece);
    socket_->write(piece);
    socket_->flush();
    if (splitBytes_ <= 0)
        return true;
    timer_.start(splitDelayMs_);
    return false;
}

QByteArray ConsoleWriter::wire(QByteArray bytes) const
{
    if (crNul_)
        bytes.replace("\r", QByteArray("\r\0", 2));
    return bytes;
}
