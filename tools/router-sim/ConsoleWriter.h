// The router's side of the wire: an ordered queue of texts, pauses and a hang-up.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>

class QTcpSocket;

class ConsoleWriter : public QObject {
    Q_OBJECT
public:
    // splitBytes > 0 writes every text in pieces of that size, splitDelayMs apart.
    // crNul puts a NUL after every CR that goes out.
    ConsoleWriter(QTcpSocket* socket, int splitBytes, int splitDelayMs, bool crNul,
                  QObject* parent = nullptr);

    // splitAt != 0 sends every later text in two writes, splitDelayMs apart: its first splitAt
    // bytes, or for splitAt < 0 all but its last -splitAt bytes. Streamed texts stay whole.
    void setSplitAt(int splitAt) { splitAt_ = splitAt; }

    void send(const QByteArray& bytes);
    void pause(int ms);
    // Pulls the texts one at a time, only as fast as the socket drains, until one comes empty.
    void stream(std::function<QByteArray()> next);
    void call(std::function<void()> action);
    void hangUp();
    void stop();
    bool pending() const { return !queue_.empty() || timer_.isActive(); }

signals:
    void pieceSent(const QByteArray& piece);

private:
    struct Item {
        enum Kind { Bytes, Pause, Stream, Call, HangUp };
        explicit Item(Kind k) : kind(k) {}
        Kind kind;
        QByteArray bytes;
        int ms = 0;
        std::function<QByteArray()> next;
        std::function<void()> action;
    };
    static Item bytesItem(QByteArray bytes);
    void enqueue(Item item);
    void pump();
    void pumpQueue();
    bool writeSome(Item& item);
    QByteArray wire(QByteArray bytes) const;

    QTcpSocket* socket_;
    int splitBytes_;
    int splitDelayMs_;
    bool crNul_;
    int splitAt_ = 0;
    bool stopped_ = false;
    bool pumping_ = false;
    std::deque<Item> queue_;
    QTimer timer_;
};
