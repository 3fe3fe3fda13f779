// ReFS block cloning through FSCTL_DUPLICATE_EXTENTS_TO_FILE, declared here from Microsoft's
// documentation of the control code and its input (mingw-w64's headers may lack them).
#include "platform/BlockCloneWin.h"

#include <algorithm>

namespace {

// CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 209, METHOD_BUFFERED, FILE_WRITE_ACCESS)
constexpr DWORD duplicateExtentsToFile = 0x00098344;
// CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 159, METHOD_BUFFERED, FILE_ANY_ACCESS)
constexpr DWORD getIntegrityInformation = 0x0009027C;
// CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 160, METHOD_BUFFERED, FILE_READ_DATA | FILE_WRITE_DATA)
constexpr DWORD setIntegrityInformation = 0x0009C280;
// The volume shares clusters between files (GetVolumeInformation's file system flags).
constexpr DWORD supportsBlockRefcounting = 0x08000000;

struct DuplicateExtents {
    HANDLE fileHandle; // the source
    LARGE_INTEGER sourceFileOffset;
    LARGE_INTEGER targetFileOffset;
    LARGE_INTEGER byteCount;
};

struct IntegrityInformation {
    WORD checksumAlgorithm;
    WORD reserved;
    DWORD flags;
    DWORD checksumChunkSizeInBytes;
    DWORD clusterSizeInBytes;
};

struct SetIntegrity {
    WORD checksumAlgorithm;
    WORD reserved;
    DWORD flags;
};

// One call shares less than 4 GB.
constexpr qint64 cloneStep = qint64(1) << 30;

bool setEnd(HANDLE file, qint64 size)
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    return SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end);
}

// Source and target must agree on integrity streams; only an empty target can be changed.
bool sameIntegrity(HANDLE target, const IntegrityInformation& source, qint64 targetSize)
{
    IntegrityInformation now{};
    DWORD got = 0;
    if (!DeviceIoControl(target, getIntegrityInformation, nullptr, 0, &now, sizeof now, &got,
                         nullptr))
        return false;
    if (now.checksumAlgorithm == source.checksumAlgorithm)
        return true;
    if (targetSize != 0)
        return false;
    SetIntegrity wanted{source.checksumAlgorithm, 0, source.flags};
    return DeviceIoControl(target, setIntegrityInformation, &wanted, sizeof wanted, nullptr, 0,
                           &got, nullptr);
}

} // namespace

qint64 cloneClusters(HANDLE source, HANDLE target, qint64 offset, qint64 length, qint64 targetSize)
{
    DWORD flags = 0;
    if (!GetVolumeInformationByHandleW(source, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) ||
        !(flags & supportsBlockRefcounting))
        return 0;
    IntegrityInformation integrity{};
    DWORD got = 0;
    if (!DeviceIoControl(source, getIntegrityInformation, nullptr, 0, &integrity, sizeof integrity,
                         &got, nullptr) ||
        integrity.clusterSizeInBytes == 0)
        return 0;
    const qint64 cluster = integrity.clusterSizeInBytes;
    const qint64 whole = length / cluster * cluster;
    if (whole == 0 || offset % cluster != 0 || targetSize % cluster != 0 ||
        !sameIntegrity(target, integrity, targetSize))
        return 0;
    // The shared range must lie inside the target's end of file.
    if (!setEnd(target, targetSize + whole))
        return 0;
    for (qint64 done = 0; done < whole;) {
        const qint64 step = std::min(cloneStep, whole - done);
        DuplicateExtents range{};
        range.fileHandle = source;
        range.sourceFileOffset.QuadPart = offset + done;
        range.targetFileOffset.QuadPart = targetSize + done;
        range.byteCount.QuadPart = step;
        if (!DeviceIoControl(target, duplicateExtentsToFile, &range, sizeof range, nullptr, 0, &got,
                             nullptr)) {
            setEnd(target, targetSize + done); // what is shared so far stays; the rest is copied
            return done;
        }
        done += step;
    }
    return whole;
}
