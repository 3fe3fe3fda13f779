// Hands calls from worker threads to an object's own thread, in the order they were posted.
//
// The calls wait in a queue behind a standard mutex, and only a wake-up goes through Qt's event
// queue: whatever a worker wrote before posting is then seen by the receiver through that mutex
// (which ThreadSanitizer sees too, as it cannot see inside Qt). Once closed, nothing posted runs,
// so a worker that outlives its receiver posts into nothing and never waits for anyone.
#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class Mailbox : public std::enable_shared_from_this<Mailbox> {
public:
    static std::shared_ptr<Mailbox> create(QObject* receiver)
    {
        return std::shared_ptr<Mailbox>(new Mailbox(receiver));
    }

    // Any thread.
    void post(std::function<void()> call)
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!receiver_)
            return;
        calls_.push_back(std::move(call));
        if (!wakePosted_) {
            wakePosted_ = true;
            QMetaObject::invokeMethod(
                receiver_, [self = shared_from_this()] { self->deliver(); }, Qt::QueuedConnection);
        }
    }

    // The receiver's thread, before the receiver goes.
    void close()
    {
        std::lock_guard<std::mutex> hold(lock_);
        receiver_ = nullptr;
        calls_.clear();
    }

private:
    explicit Mailbox(QObject* receiver) : receiver_(receiver) {}

    void deliver()
    {
        std::deque<std::function<void()>> calls;
        {
            std::lock_guard<std::mutex> hold(lock_);
            calls.swap(calls_);
            wakePosted_ = false;
        }
        for (auto& call : calls) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (!receiver_)
                    return; // closed by an earlier call
            }
            call();
        }
    }

    std::mutex lock_;
    QObject* receiver_;
    std::deque<std::function<void()>> calls_;
    bool wakePosted_ = false;
};
