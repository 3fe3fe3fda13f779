// Fuzzes the profile file's reader and writer on texts in memory: a value written reads back,
// and every other key reads as it did before.
#include "FuzzCheck.h"
#include "platform/ProfileFile.h"

#include <algorithm>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Blanks as the file's reader knows them: space and tab, not the other white space.
bool isBlankOnly(const QByteArray& name)
{
    return std::all_of(name.begin(), name.end(), isBlank);
}

bool breaksLine(const QByteArray& bytes)
{
    return bytes.contains('\r') || bytes.contains('\n');
}

// What the reader makes of the value on a line of its own: blanks and one pair of quotes go.
std::optional<QByteArray> readBack(const QByteArray& value)
{
    return findProfileValue("[s]\r\nk=" + value + "\r\n", "s", "k");
}

bool isPlain(const QByteArray& value)
{
    if (value.isEmpty())
        return true;
    const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front();
    return !isBlank(value.front()) && !isBlank(value.back()) && !quoted;
}

// Letters folded in every byte: wider than the reader's own folding, so a probe skipped here is
// never one the reader would take for the key written.
bool sameFolded(const QByteArray& a, const QByteArray& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Section and key names the text itself uses, and a few fixed ones.
void collectNames(const QByteArray& text, QList<QByteArray>& sections, QList<QByteArray>& keys)
{
    sections = {"Setup", "Other"};
    keys = {"IPAddress", "Password", "A"};
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray t = line.trimmed();
        if (t.startsWith('[') && t.contains(']') && sections.size() < 8)
            sections << t.mid(1, t.indexOf(']') - 1);
        else if (t.contains('=') && keys.size() < 10)
            keys << t.left(t.indexOf('='));
    }
}

void checkWrite(const QByteArray& text, const QByteArray& section, const QByteArray& key,
                const QByteArray& value)
{
    const std::optional<QByteArray> written = withProfileValue(text, section, key, value);
    if (isBlankOnly(section) || isBlankOnly(key) || breaksLine(section) || breaksLine(key) ||
        breaksLine(value))
        FUZZ_CHECK(!written);
    if (!written)
        return;
    const std::optional<QByteArray> back = findProfileValue(*written, section, key);
    FUZZ_CHECK(back == readBack(value));
    if (isPlain(value))
        FUZZ_CHECK(back == value);

    QList<QByteArray> sections, keys;
    collectNames(text, sections, keys);
    for (const QByteArray& s : sections) {
        for (const QByteArray& k : keys) {
            if (sameFolded(s, section) && sameFolded(k, key))
                continue;
            FUZZ_CHECK(findProfileValue(*written, s, k) == findProfileValue(text, s, k));
        }
    }
}

} // namespace

// The input is the file's text, then NUL-separated the section, the key and the value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> fields = fuzzFields(fuzzBytes(data, size), 4);
    const QByteArray text = fields.value(0);
    const QByteArray section = fields.value(1, "Setup");
    const QByteArray key = fields.value(2, "IPAddress");
    const QByteArray value = fields.value(3, "10.0.0.1");
    findProfileValue(text, section, key);
    checkWrite(text, section, key, value);
    return 0;
}
