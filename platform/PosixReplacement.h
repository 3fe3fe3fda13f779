// What a replacement of the log file on POSIX keeps of the file it replaces: owner, group,
// permission bits, ACL and extended attributes; the temporary files it names; and the exchange
// of contents that keeps a file with several names whole.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/stat.h>

// Gives the temporary file at fd what the old file (oldFd, described by old) has around its
// bytes: the owner and group where this process may set them, the permission bits without
// setuid, setgid and sticky, then the extended attributes (the POSIX ACL among them). Returns
// what could not be kept, one line each, for the trace; never fails otherwise.
QStringList keepSurroundings(int oldFd, const struct stat& old, int fd);

// A file root has just made (at fd, still empty) beside what belongs to another user takes the
// owner and group of ownerOf (the folder, or the file it goes with): otherwise a single run as
// root leaves that user a file they can neither read nor replace. Nothing for anyone else, for
// ownerOf of root's own, or where ownerOf cannot be looked at. 0 or an errno.
int giveToOwnerOf(int fd, const QString& ownerOf);

// The name a temporary file of this program gets beside the file base in its folder:
// base + ".varnok-" + six letters or digits.
QByteArray temporaryName(const QByteArray& base);
bool isTemporaryName(const QByteArray& name, const QByteArray& base);
// Removes the regular files in folder whose names are temporary names of base: what a merge
// killed between naming its temporary file and the rename left. Only called by a merge that
// holds the lock on the file, so no live merge of this file owns one of them.
void removeLeftovers(const QString& folder, const QByteArray& base);

// Whether the file system can exchange the whole contents of two of its files in one step that
// survives a crash (XFS with its exchange-range call): 0, or the errno that says why not.
int canExchangeContents(int fd, int tempFd);
// Gives the file at fd the contents of tempFd, and tempFd the old contents, in one atomic and
// durable step. Every name of the file then sees the new bytes. 0 or an errno.
int exchangeContents(int fd, int tempFd);
