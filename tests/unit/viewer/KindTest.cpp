// The kind rules, the stamp's time and the table decoding, each as a table of cases.
#include "platform/Cp932.h"
#include "viewer/Cp932Table.h"
#include "viewer/KindTable.h"
#include "viewer/LineKind.h"

#include <gtest/gtest.h>

namespace {

QString kindName(const char* line)
{
    return Cp932::toUnicode(LineKind::kindKeyOf(QByteArray(line)));
}

TEST(ViewerKinds, MessageUpToItsFirstAddressOrNumber)
{
    const struct {
        const char* line;
        const char* kind;
    } cases[] = {
        {"2026/12/01 10:00:00: LAN2 Rejected at IN(1011) filter TCP 203.0.113.7:4431 > "
         "198.51.100.2:445",
         "LAN2 Rejected at IN(…) filter TCP"},
        {"2026/12/01 10:00:00: [INSPECT] LAN2[in][100231] TCP 203.0.113.9:5123 > 198.51.100.2:80",
         "[INSPECT] LAN2[in][…] TCP"},
        {"2026/12/01 10:00:00: [DHCPD] LAN1 Allocates 192.0.2.17: 00:a0:de:01:02:03",
         "[DHCPD] LAN1 Allocates"},
        {"2026/12/01 10:00:00: PP[01] PPPoE Connect", "PP[01] PPPoE Connect"},
        {"2026/12/01 10:00:00: Logined from TELNET: 192.0.2.3", "Logined from TELNET:"},
        {"2026/12/01 10:00:00: Logout from TELNET: 192.0.2.3", "Logout from TELNET:"},
        {"2026/12/01 10:00:00 IP address fe80::1 set", "IP address"},
        {"2026/12/01 10:00:00: 12345 packets", "…"},
        {"2026/12/01 10:00:00:    two  blanks", "two blanks"},
        {"2026/12/01 10:00:", "…"},
        {"> ", "(undated)"},
        {"show log", "(undated)"},
        {"", "(undated)"},
        {"========================================", "(separator)"},
        {"=======================================", "(undated)"},
        {"2026/12/01 10:00:00: aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee ffff",
         "aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kindName(c.line), QString::fromUtf8(c.kind)) << c.line;
}

TEST(ViewerKinds, StampTimes)
{
    const struct {
        const char* line;
        quint32 time;
    } cases[] = {
        {"1970/01/01 00:00:01: x", 1},
        {"2026/12/01 10:00:00: x", 1796119200},
        {"2000/02/29 23:59:59", 951868799},
        {"2026/12/01 10:00:", 0},   // dated, but no whole stamp
        {"2026/1x/01 10:00:00", 0}, // not digits
        {"1969/12/31 23:59:59", 0},
        {"2026/13/01 10:00:00", 0},
        {"> ", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LineKind::stampTime(QByteArray(c.line)), c.time) << c.line;
}

TEST(ViewerKinds, TableGivesIdsOnceAndFixedKindsFirst)
{
    KindTable t;
    EXPECT_EQ(t.idOf(LineKind::undatedKey()), KindTable::Undated);
    EXPECT_EQ(t.idOf(LineKind::separatorKey()), KindTable::Separator);
    const quint16 a = t.idOf("PP[01] PPPoE Connect");
    EXPECT_EQ(t.idOf("PP[01] PPPoE Connect"), a);
    EXPECT_NE(t.idOf("PP[01] Connected"), a);
    EXPECT_EQ(t.colourSeed(a), kindHash("PP[01] PPPoE Connect"));
    for (int i = 0; i < KindTable::MaxKinds + 10; ++i)
        t.idOf(QByteArray::number(i));
    EXPECT_EQ(t.size(), KindTable::MaxKinds);
    EXPECT_EQ(t.idOf("one too many"), KindTable::Other);
}

TEST(ViewerDecode, InvalidBytesShowAsHexAndNothingIsLost)
{
    const struct {
        QByteArray bytes;
        const char* parts; // valid text as it stands, invalid runs in [ ]
    } cases[] = {
        {"plain", "plain"},
        {"\x83\x8D\x83\x4F", "ログ"},
        {"a\x81 b", "a[81] b"}, // a lead byte before a byte that cannot follow it
        {"a\x81", "a[81]"},     // a lead byte at the end
        {QByteArray("x\0y", 3), "x[00]y"},
        {"\x85\x40z", "[85]@z"}, // an unassigned pair: the lead is shown, the trail read anew
        {"\xFF\xFF", "[FF FF]"},
    };
    for (const auto& c : cases) {
        QString got;
        Cp932Table::decodeParts(c.bytes, [&](const QString& text, bool invalid) {
            got += invalid ? QLatin1Char('[') + text + QLatin1Char(']') : text;
        });
        EXPECT_EQ(got, QString::fromUtf8(c.parts)) << c.bytes.toHex().toStdString();
    }
    EXPECT_EQ(Cp932Table::decodeEscaped("a\xFF"
                                        "b"),
              QStringLiteral("a\\xFFb"));
    EXPECT_EQ(Cp932Table::decode("\x83\x8D\xFF"), QStringLiteral("ロ\uFFFD"));
}

TEST(ViewerDecode, AgreesWithThePlatformOnValidText)
{
    QByteArray all;
    for (int lead = 0x81; lead <= 0x9F; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; trail += 7) {
            all += char(lead);
            all += char(trail == 0x7F ? 0x80 : trail);
        }
    }
    const QString mine = Cp932Table::decode(all);
    const QString theirs = Cp932::toUnicode(all);
    if (!theirs.contains(QChar::ReplacementCharacter)) {
        EXPECT_EQ(mine, theirs);
    }
    EXPECT_EQ(Cp932Table::decode("abc\x83\x8D"), Cp932::toUnicode("abc\x83\x8D"));
}

} // namespace
