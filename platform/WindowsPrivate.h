// Windows: folders and files for the current user alone, in place of POSIX modes 0700 and 0600.
#pragma once

#include <windows.h>

#include <QString>

// A protected access list with one entry, full access for the current user's own account; a
// folder's entry is inherited by what is made inside it.
class PrivateAccess {
public:
    enum class Kind { Folder, File };
    explicit PrivateAccess(Kind kind);
    ~PrivateAccess();
    PrivateAccess(const PrivateAccess&) = delete;
    PrivateAccess& operator=(const PrivateAccess&) = delete;

    // Null when the account or the list could not be had: the caller then refuses, rather than
    // make what others could read.
    SECURITY_ATTRIBUTES* attributes() { return descriptor_ ? &attributes_ : nullptr; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

// The current user's account as a SID string ("S-1-5-21-…"); empty when it cannot be had.
QString currentUserSid();
