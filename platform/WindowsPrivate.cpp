// The access list for the current user alone, built from the account of the process's token.
#include "platform/WindowsPrivate.h"

#include <sddl.h>

#include <vector>

QString currentUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size ? size : 1);
    QString sid;
    wchar_t* text = nullptr;
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        sid = QString::fromWCharArray(text);
        LocalFree(text);
    }
    CloseHandle(token);
    return sid;
}

PrivateAccess::PrivateAccess(Kind kind)
{
    const QString sid = currentUserSid();
    if (sid.isEmpty())
        return;
    // "P": nothing inherited from the folder above; one entry, full access (FA) for the user.
    const QString inherit = kind == Kind::Folder ? QStringLiteral("OICI") : QString();
    const QString sddl = QStringLiteral("D:P(A;%1;FA;;;%2)").arg(inherit, sid);
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            reinterpret_cast<const wchar_t*>(sddl.utf16()), SDDL_REVISION_1, &descriptor_,
            nullptr)) {
        descriptor_ = nullptr;
        return;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
}

PrivateAccess::~PrivateAccess()
{
    if (descriptor_)
        LocalFree(descriptor_);
}
