// Watches the connection while the host key question is open, when nothing else reads it.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

// The connection's bytes stay where they are, for libssh to read once the question is
// answered: the watch only tells when the server has hung up (left() once, and hasLeft()).
class HostKeyWatch : public QObject {
    Q_OBJECT

public:
    explicit HostKeyWatch(qintptr fd, QObject* parent = nullptr);
    // Looks once more, now.
    bool hasLeft();

signals:
    void left();

private:
    void look();

    qintptr fd_;
    bool left_ = false;
    QSocketNotifier readable_;
    QTimer again_;
};
