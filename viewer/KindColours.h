// The colour of a kind: from the hash of its key, so the same kind has the same colour in every
// file, every run and every panel.
#pragma once

#include "viewer/KindTable.h"

#include <QColor>
#include <QIcon>

QColor kindColour(const KindTable& kinds, quint16 id);
QIcon kindSwatch(const KindTable& kinds, quint16 id);
