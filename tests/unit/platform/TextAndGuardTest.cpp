// CP932 text at the edges of the program, and the guard that keeps failures out of Qt's loop.
#include "platform/Cp932.h"
#include "platform/Failure.h"
#include "platform/Guard.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(Cp932, ConvertsBothWaysAndMarksWhatItCannot)
{
    EXPECT_EQ(cp932Text("正常接続"), QByteArray("\x90\xB3\x8F\xED\x90\xDA\x91\xB1"));
    EXPECT_EQ(Cp932::toUnicode(cp932Text("ログ書き出し終了")), QStringLiteral("ログ書き出し終了"));
    EXPECT_EQ(Cp932::toUnicode("A\r\nB\rC\n"), QStringLiteral("A\r\nB\rC\n"));
    // A lone lead byte and a byte CP932 does not use show as replacement marks.
    EXPECT_EQ(Cp932::toUnicode(QByteArray("A\x82", 2)), QStringLiteral("A\uFFFD"));
    EXPECT_EQ(Cp932::toUnicode(QByteArray("\xA0Z", 2)).right(1), QStringLiteral("Z"));
    EXPECT_EQ(Cp932::fromUnicode(QStringLiteral("a😀b")), QByteArray("a?b"));
    EXPECT_EQ(Cp932::fromUnicode(QStringLiteral("ｱｲ")), QByteArray("\xB1\xB2"));
}

TEST(Cp932, CountsUtf16CodeUnits)
{
    EXPECT_EQ(Cp932::utf16Length(""), 0);
    EXPECT_EQ(Cp932::utf16Length("show log\r"), 9);
    EXPECT_EQ(Cp932::utf16Length(cp932Text("あいう")), 3);
    EXPECT_EQ(Cp932::utf16Length(cp932Text("ｱa")), 2);
}

TEST(Guard, EveryFailureReachesTheDisplayAndNothingEscapes)
{
    QStringList shown;
    QList<std::pair<Failure::Origin, int>> numbers;
    setFailureDisplay([&](const Failure& f) {
        shown << f.message();
        numbers << std::make_pair(f.origin(), f.errorCode());
    });
    guarded([] {
        throw Failure(QStringLiteral("Asynchronous socket error 10061"),
                      Failure::Origin::SocketNotification, 10061);
    });
    guarded([] { throw std::runtime_error("disk on fire"); });
    guarded([] { throw 42; });
    guarded([] {});
    setFailureDisplay([](const Failure&) { throw std::runtime_error("display broke"); });
    guarded([] { throw Failure(QStringLiteral("x")); }); // must not escape either
    setFailureDisplay(nullptr);
    EXPECT_EQ(shown,
              QStringList({"Asynchronous socket error 10061", "disk on fire", "Unknown failure"}));
    // The number travels with the failure; the others are the program's own, without one.
    EXPECT_EQ(numbers,
              (QList<std::pair<Failure::Origin, int>>{{Failure::Origin::SocketNotification, 10061},
                                                      {Failure::Origin::Program, 0},
                                                      {Failure::Origin::Program, 0}}));
}

} // namespace
