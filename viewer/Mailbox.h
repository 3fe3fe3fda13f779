// Hands calls from worker threads to the thread that made the mailbox, in the order they were
// posted.
//
// The calls wait in a queue behind a standard mutex, and only a bare wake-up, carrying nothing,
// goes through Qt's event queue: whatever a worker wrote before posting is seen by the receiving
// thread through that mutex (which ThreadSanitizer sees too; it cannot see inside Qt). Once
// closed, nothing posted runs, so a worker that outlives its receiver posts into nothing and never
// waits for anyone.
#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class Mailbox : public QObject {
    Q_OBJECT
public:
    // Made on the receiving thread; the last owner may let go of it on any thread.
    static std::shared_ptr<Mailbox> create()
    {
        return std::shared_ptr<Mailbox>(new Mailbox, [](Mailbox* m) { m->deleteLater(); });
    }
    ~Mailbox() override;

    // Any thread.
    void post(std::function<void()> call);
    // The receiving thread, before the receiver goes.
    void close();

private slots:
    void deliver();

private:
    Mailbox() = default;

    std::mutex lock_;
    std::deque<std::function<void()>> calls_;
    bool closed_ = false;
    bool wakePosted_ = false;
};
