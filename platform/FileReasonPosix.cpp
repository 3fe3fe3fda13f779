// The system's texts of the common file-system reasons on POSIX: strerror's, and Qt's, which
// the profile file's layer gives.
#include "platform/FileReason.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace {

QStringList textsOf(std::initializer_list<int> errors)
{
    QStringList texts;
    for (int error : errors) {
        texts << QString::fromLocal8Bit(strerror(error)) << qt_error_string(error);
    }
    texts.removeDuplicates();
    return texts;
}

} // namespace

QStringList systemTextsOf(FileReason reason)
{
    switch (reason) {
    case FileReason::NoSpace:
        return textsOf({ENOSPC, EDQUOT});
    case FileReason::NoPermission:
        return textsOf({EACCES, EPERM});
    case FileReason::ReadOnly:
        return textsOf({EROFS});
    case FileReason::HeldByAnotherRun:
        // flock's answer to a lock another run holds.
        return textsOf({EWOULDBLOCK});
    case FileReason::NoSuchFolder:
        // A file to be created is missing only when its folder is.
        return textsOf({ENOENT, ENOTDIR});
    }
    return {};
}
