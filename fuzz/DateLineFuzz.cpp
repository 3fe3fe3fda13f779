// Fuzzes IsLogDateLine against a plain reading of the rule: five separators at fixed places.
#include "FuzzCheck.h"
#include "logfile/LogLines.h"

namespace {

// Positions counted from 1, as the stamp YYYY/MM/DD hh:mm:ss is read.
bool referenceDated(const QByteArray& line)
{
    const struct {
        int position;
        char separator;
    } stamp[] = {{5, '/'}, {8, '/'}, {11, ' '}, {14, ':'}, {17, ':'}};
    if (line.size() < 17)
        return false;
    for (const auto& s : stamp)
        if (line.at(s.position - 1) != s.separator)
            return false;
    return true;
}

void checkLine(const QByteArray& line)
{
    const bool dated = referenceDated(line);
    FUZZ_CHECK(IsLogDateLine(line) == dated);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzzBytes(data, size);
    checkLine(input);
    // The lines of a received text are what the merge tests, so each of them is checked too.
    for (const QByteArray& line : splitLogLines(input))
        checkLine(line);
    return 0;
}
