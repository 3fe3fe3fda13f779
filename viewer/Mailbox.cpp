// The queue and its wake-up.
#include "viewer/Mailbox.h"

Mailbox::~Mailbox()
{
    // The last worker's writes are seen before the queue goes.
    std::lock_guard<std::mutex> hold(lock_);
    calls_.clear();
}

void Mailbox::post(std::function<void()> call)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (closed_)
        return;
    calls_.push_back(std::move(call));
    if (!wakePosted_) {
        wakePosted_ = true;
        QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
    }
}

void Mailbox::close()
{
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    calls_.clear();
}

void Mailbox::deliver()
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
            if (closed_)
                return; // closed by an earlier call
        }
        call();
    }
}
