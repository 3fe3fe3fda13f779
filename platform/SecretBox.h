// Bytes sealed for the current user with a key only that user can read (libsodium secretbox).
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The key lives in $XDG_CONFIG_HOME/varnok/user.key, or $HOME/.config/varnok/user.key when
// XDG_CONFIG_HOME is unset or not absolute; empty when neither variable gives a folder.
QString userKeyPath();

// Seals the bytes under a fresh random nonce: nonce followed by ciphertext and tag. The key is
// made on first use (folder 0700, file 0600, created exclusively). Nothing when no key can be
// had: the key file is refused (not a regular file of ours, open to group or others, not 32
// bytes) or cannot be made.
std::optional<QByteArray> protectSecret(const QByteArray& plain);

// The bytes again, or nothing for data sealed with another key, any damaged byte, or no usable
// key. Never makes a key.
std::optional<QByteArray> unprotectSecret(const QByteArray& sealed);

// Overwrites the bytes before letting them go, when this is their only holder (a shared copy
// is somebody else's and stays).
void wipeBytes(QByteArray& bytes);
