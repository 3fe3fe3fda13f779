// Bytes sealed for the current user: libsodium secretbox with a per-user key file on POSIX,
// the data-protection API (DPAPI) for the current user on Windows.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The marker that opens a stored value sealed here; each platform has its own, so that a value
// sealed on the other one is recognised as sealed and never taken for a plain password.
QByteArray sealedMarker();

// POSIX: the key lives in $XDG_CONFIG_HOME/varnok/user.key, or $HOME/.config/varnok/user.key
// when XDG_CONFIG_HOME is unset or not absolute; empty when neither variable gives a folder.
// Windows keeps no key file of ours: empty.
QString userKeyPath();

// POSIX: seals the bytes under a fresh random nonce: nonce followed by ciphertext and tag. The
// key is made on first use (folder 0700, file 0600, created exclusively). Nothing when no key can
// be had: the key file is refused (not a regular file of ours, open to group or others, not 32
// bytes) or cannot be made. Windows: CryptProtectData for the current user, never a prompt.
std::optional<QByteArray> protectSecret(const QByteArray& plain);

// The bytes again, or nothing for data sealed with another key, any damaged byte, or no usable
// key. Never makes a key. Windows: CryptUnprotectData, which fails for another user's data.
std::optional<QByteArray> unprotectSecret(const QByteArray& sealed);

// Overwrites the bytes before letting them go, when this is their only holder (a shared copy
// is somebody else's and stays).
void wipeBytes(QByteArray& bytes);
