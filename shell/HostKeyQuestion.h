// The first-contact question: a router's SSH host key shown to the user, to be stored or refused.
#pragma once

#include "link/LinkApi.h"
#include "link/SshHostKey.h"

class QWidget;

// Shows the key's type and SHA256 fingerprint (as ssh-keygen -l prints them) and the host it
// belongs to; Trust only when the user says so, Decline otherwise (closing the box included).
HostKeyAnswer askAboutHostKey(QWidget* parent, const SshHostKey& key, const QByteArray& hostName);
