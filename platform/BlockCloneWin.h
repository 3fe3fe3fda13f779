// Block cloning on Windows (ReFS): clusters of one file shared into another instead of copied.
#pragma once

#include <QtGlobal>
#include <windows.h>

// Shares the whole clusters of source's bytes [offset, offset + length) into target at
// targetSize, its present end, where the volume can (ReFS); target's end of file moves past
// them. Returns how many bytes were shared from offset on: 0 where nothing could be (NTFS, FAT,
// wine, a range off the clusters), and then target is as it was.
qint64 cloneClusters(HANDLE source, HANDLE target, qint64 offset, qint64 length, qint64 targetSize);
