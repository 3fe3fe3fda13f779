// The pure pieces of the conversation: option reply, NUL removal, awaited-text search, line limit.
#include "FetchFakes.h"
#include "fetch/AwaitSearch.h"
#include "fetch/DeleteNull.h"
#include "fetch/Fetch.h"
#include "fetch/LineLimit.h"
#include "link/NegoReply.h"

#include <gtest/gtest.h>

namespace {

TEST(MakeNegoReply, AnswersEveryRequestAsTheScanReadsIt)
{
    const std::pair<const char*, const char*> cases[] = {
        {"FFFD18FFFD20FFFD23FFFD27", "FFFC18FFFC20FFFC23FFFC27"},
        {"FFFB01FFFB03", "FFFE01FFFE03"},
        {"FFFE01FFFC01", "FFFC01FFFE01"},
        {"FFFA1801FFF0", "FFFA1800414E5349FFF0"},
        {"FFFD18FFFA1801FFF0", "FFFC18FFFA1800414E5349FFF0"},
        {"FFFB", "FFFE00"},
        {"FFFFFB01", "FFFE01"},
        {"FFFDFFFB05", "FFFCFFFFFE05"},
        {"41FF", ""},
        {"FF", ""},
        {"FFF0", ""},
        {"414243", ""},
        {"", ""},
    };
    for (auto [received, reply] : cases)
        EXPECT_EQ(MakeNegoReply(QByteArray::fromHex(received)).toHex().toUpper(), QByteArray(reply))
            << received;
}

// NULs read as the NVT's no-operation: wherever they stand but as an option byte, the reply is
// the one the bytes without them get.
TEST(MakeNegoReply, NulsElsewhereThanAnOptionChangeNothing)
{
    const char* cases[] = {"00FFFD18FFFD20", "FF00FD18FF00FB01", "FFFD1800FFFA180100FFF0",
                           "FF00FF00FB01",   "FFFDFF00FB05",     "41FF00",
                           "FF0000",         "00000000",         "FFFB0300FF00"};
    for (const char* c : cases) {
        const QByteArray received = QByteArray::fromHex(c);
        QByteArray withoutNuls = received;
        withoutNuls.removeIf([](char b) { return b == '\0'; });
        EXPECT_EQ(MakeNegoReply(received).toHex().toUpper(),
                  MakeNegoReply(withoutNuls).toHex().toUpper())
            << c;
    }
}

// Option 0 (BINARY) is answered like any other option, wherever it stands.
TEST(MakeNegoReply, AnswersOptionZero)
{
    const std::pair<const char*, const char*> cases[] = {
        {"FFFD00FFFB00", "FFFC00FFFE00"},
        {"FFFD00FFFB00FFFD18FFFB01", "FFFC00FFFE00FFFC18FFFE01"},
        {"FFFE00FFFC00", "FFFC00FFFE00"},
        {"FFFD18FFFD00", "FFFC18FFFC00"},
        {"FFFB0000FFFD01", "FFFE00FFFC01"},
        {"FFFA0000FFF0", "FFFA1800414E5349FFF0"},
    };
    for (auto [received, reply] : cases)
        EXPECT_EQ(MakeNegoReply(QByteArray::fromHex(received)).toHex().toUpper(), QByteArray(reply))
            << received;
}

TEST(DeleteNull, RemovesEachNulWithALineAndARepaint)
{
    EventLog log;
    Trace trace;
    followTrace(trace, log);
    FakeWindow window(log);
    QByteArray text("A\0B\0", 4);
    EXPECT_EQ(DeleteNull(text, trace, window), 2);
    EXPECT_EQ(text, QByteArray("AB"));
    const QString line = QStringLiteral("Null削除");
    EXPECT_EQ(log, QStringList({"trace:" + line + "\r\n", "trace-repaint", "trace:" + line + "\r\n",
                                "trace-repaint"}));

    log.clear();
    EXPECT_EQ(DeleteNull(text, trace, window), 0);
    EXPECT_EQ(text, QByteArray("AB"));
    EXPECT_TRUE(log.isEmpty());
}

TEST(DeleteNull, KeepsTheOrderOfTheOtherBytes)
{
    Trace trace;
    EventLog log;
    FakeWindow window(log);
    const QByteArray cases[][2] = {
        {QByteArray("\0\0\0", 3), ""},
        {QByteArray("\0x\0\0yz\0", 7), "xyz"},
        {QByteArray("abc\0", 4), "abc"},
    };
    for (const auto& c : cases) {
        QByteArray text = c[0];
        DeleteNull(text, trace, window);
        EXPECT_EQ(text, c[1]);
    }
    // Bytes before from are taken as clean and left alone.
    QByteArray text("ab\0c\0d", 6);
    EXPECT_EQ(DeleteNull(text, trace, window, 3), 1);
    EXPECT_EQ(text, QByteArray("ab\0cd", 5));
}

// Feeds text to a search in the pieces given by the cut points; each find must equal a plain
// search of what has come so far.
void expectPlainResults(const QByteArray& pattern, const QByteArray& text, QList<qsizetype> cuts)
{
    AwaitSearch search(pattern);
    cuts.append(text.size());
    for (qsizetype cut : cuts) {
        const QByteArray sofar = text.left(cut);
        ASSERT_EQ(search.find(sofar), sofar.indexOf(pattern))
            << text.toHex().constData() << " cut " << cut;
    }
}

TEST(AwaitSearch, EqualsAPlainSearchWhereverTheTextIsCut)
{
    const QByteArray patterns[] = {"Password: ", "\r\n> ", "\n"};
    for (const QByteArray& pattern : patterns) {
        const QByteArray texts[] = {
            "login\r\n" + pattern + "tail" + pattern,
            pattern,
            pattern.left(pattern.size() - 1) + pattern,
            "no such text here",
        };
        for (const QByteArray& text : texts) {
            for (qsizetype a = 0; a <= text.size(); ++a) {
                expectPlainResults(pattern, text, {a});
                for (qsizetype b = a; b <= text.size(); ++b)
                    expectPlainResults(pattern, text, {a, b});
            }
        }
    }
}

TEST(AwaitSearch, StartsOverAfterAReset)
{
    AwaitSearch search("\r\n> ");
    EXPECT_EQ(search.find("xx\r\n> "), 2);
    search.reset();
    EXPECT_EQ(search.find("\r\n>"), -1);
    EXPECT_EQ(search.find("\r\n> "), 0);
    // A text shorter than the last one is a fresh buffer even without a reset.
    EXPECT_EQ(search.find("\r"), -1);
    EXPECT_EQ(search.find("\r\n> "), 0);
}

TEST(AwaitSearch, PasswordAndLoginParts)
{
    struct Case {
        QByteArray text;
        QByteArray password;
        QByteArray login;
    };
    const Case cases[] = {
        {"\r\nPassword: ", "Password: ", "Password: "},
        {"xPassword: yPassword: ", "Password: yPassword: ", "xPassword: yPassword: "},
        {"no prompt", "no prompt", "no prompt"},
        {"last\n", "last\n", ""},
        {"a\nb\nc", "a\nb\nc", "b\nc"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        AwaitSearch password("Password: ");
        AwaitSearch lineFeed("\n");
        EXPECT_EQ(passwordPart(c.text, password.find(c.text)), c.password) << c.text.constData();
        EXPECT_EQ(loginPart(c.text, lineFeed.find(c.text)), c.login) << c.text.constData();
    }
}

TEST(LineLimit, PassesUpTo255CharactersAndNothingLonger)
{
    const QByteArray a = Cp932::fromUnicode(QStringLiteral("あ"));
    ASSERT_EQ(a.size(), 2);
    struct Case {
        QByteArray line;
        bool sent;
    };
    const Case cases[] = {
        {"", true},
        {"show log\r", true},
        {QByteArray(255, 'x'), true},
        {QByteArray(256, 'x'), false},
        {a.repeated(255), true},
        {a.repeated(256), false},
        {a.repeated(200) + QByteArray(55, 'x'), true},
        {a.repeated(200) + QByteArray(56, 'x'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(applyLineLimit(c.line), c.sent ? c.line : QByteArray()) << c.line.size();
}

} // namespace
