// The host key question: a router's SSH host key shown to the user at first contact, to be
// stored or refused; and the warning when a router's key is not the stored one.
#pragma once

#include "link/LinkApi.h"
#include "link/SshHostKey.h"

class QWidget;

// Unknown: shows the key's type and SHA256 fingerprint (as ssh-keygen -l prints them) and the host
// it belongs to; Trust only when the user says so, Decline otherwise (closing the box included),
// ServerLeft when the question closed because the server hung up. Changed: the warning with the
// stored and the offered key, where the stored one is and the command that removes it; Decline.
HostKeyAnswer askAboutHostKey(QWidget* parent, const HostKeyQuestion& question);
