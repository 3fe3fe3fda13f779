// The failure guard shared by every handler of the program.
#include "platform/Guard.h"

#include "platform/Failure.h"

#include <QCoreApplication>
#include <cstdio>

namespace {
FailureDisplay& display()
{
    static FailureDisplay installed;
    return installed;
}

void show(const Failure& failure) noexcept
{
    try {
        if (display())
            display()(failure);
        else
            std::fprintf(stderr, "%s\n", failure.message().toLocal8Bit().constData());
    } catch (...) {
        // The display itself must never take the program down.
    }
}
} // namespace

void setFailureDisplay(FailureDisplay d)
{
    display() = std::move(d);
}

void guarded(const std::function<void()>& handler) noexcept
{
    try {
        handler();
    } catch (const Failure& f) {
        show(f);
    } catch (const std::exception& e) {
        show(Failure(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        show(Failure(QCoreApplication::translate("Guard", "Unknown failure")));
    }
}
