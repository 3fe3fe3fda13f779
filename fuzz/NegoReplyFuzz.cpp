// Fuzzes the option reply: any received bytes give a reply made only of whole answers.
#include "FuzzCheck.h"
#include "link/NegoReply.h"

namespace {

constexpr char iac = char(0xFF);
const QByteArray terminalTypeReply = QByteArray::fromHex("FFFA1800414E5349FFF0");

// The reply is a run of three-byte refusals and ten-byte subnegotiation answers, no fewer
// requests behind each kind than answers of it, and never more answers than iac bytes.
void checkReply(const QByteArray& received, const QByteArray& reply)
{
    qsizetype answers = 0, refusals = 0, wontAnswers = 0, dontAnswers = 0;
    for (qsizetype i = 0; i < reply.size(); ++answers) {
        if (reply.sliced(i).startsWith(terminalTypeReply)) {
            i += terminalTypeReply.size();
            continue;
        }
        FUZZ_CHECK(reply.size() - i >= 3 && reply[i] == iac);
        const uchar command = uchar(reply[i + 1]);
        FUZZ_CHECK(command == 0xFC || command == 0xFE);
        (command == 0xFC ? wontAnswers : dontAnswers) += 1;
        ++refusals;
        i += 3;
    }
    FUZZ_CHECK(answers <= received.count(iac));
    FUZZ_CHECK(answers - refusals <= received.count(char(0xFA)));
    FUZZ_CHECK(wontAnswers <= received.count(char(0xFD)) + received.count(char(0xFE)));
    FUZZ_CHECK(dontAnswers <= received.count(char(0xFB)) + received.count(char(0xFC)));
    // Every answer takes at least two received bytes, the longest answer is ten bytes.
    FUZZ_CHECK(reply.size() <= 10 / 2 * received.size());
    if (!received.contains(iac))
        FUZZ_CHECK(reply.isEmpty());
}

// NULs count only as the option byte of WILL to DONT: where none stands right after such a
// byte, the bytes without their NULs get the same reply.
void checkNuls(const QByteArray& received, const QByteArray& reply)
{
    for (qsizetype i = 1; i < received.size(); ++i) {
        const uchar before = uchar(received[i - 1]);
        if (received[i] == '\0' && before >= 0xFB && before <= 0xFE)
            return;
    }
    QByteArray withoutNuls = received;
    withoutNuls.removeIf([](char c) { return c == '\0'; });
    FUZZ_CHECK(MakeNegoReply(withoutNuls) == reply);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray received = fuzzBytes(data, size);
    const QByteArray reply = MakeNegoReply(received);
    checkReply(received, reply);
    checkNuls(received, reply);
    return 0;
}
