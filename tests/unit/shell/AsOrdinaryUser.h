// Work done in a child process as the ordinary user nobody when the tests run as root, for the
// cases where root's rights would hide what a user meets (root reads and writes any file).
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// The text work() returns, worked out in the child; skipped is set when the child could not
// become nobody.
inline QString asOrdinaryUser(const std::function<QByteArray()>& work, bool& skipped)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) ||
                                 ::setresuid(65534, 65534, 65534) != 0))
            std::_Exit(77);
        const QByteArray text = work();
        std::_Exit(::write(out[1], text.constData(), text.size()) == text.size() ? 0 : 1);
    }
    ::close(out[1]);
    QByteArray text(8192, '\0');
    const ssize_t n = ::read(out[0], text.data(), text.size());
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    skipped = WIFEXITED(status) && WEXITSTATUS(status) == 77;
    return QString::fromUtf8(text.left(n > 0 ? n : 0));
}
