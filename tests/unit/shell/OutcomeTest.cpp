// The outcome line of an unattended run: the last status, the lines added, how the log ended.
#include "shell/Outcome.h"

#include <gtest/gtest.h>

namespace {

TEST(Outcome, SaysWhenTheLogEndedWithoutThePrompt)
{
    const struct {
        const char* status;
        bool merged;
        qsizetype added;
        const char* line;
    } cases[] = {
        {"ログ書き出し終了", true, 12,
         "varnok: ログ書き出し終了 (12 lines added to Kelmora.txt; the log ended without the "
         "prompt)"},
        {"ログ受信失敗-Kelmora.txtは変更していません", false, 0,
         "varnok: ログ受信失敗-Kelmora.txtは変更していません (the log ended without the prompt)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcomeLine(QString::fromUtf8(c.status), c.merged, c.added, true),
                  QString::fromUtf8(c.line));
    EXPECT_EQ(outcomeLine(QStringLiteral("ログ書き出し終了"), true, 3, false),
              QStringLiteral("varnok: ログ書き出し終了 (3 lines added to Kelmora.txt)"));
}

TEST(Outcome, TellsAnUnattendedRunWithAnUnknownHostKeyToConnectOnceFromTheWindow)
{
    EXPECT_EQ(
        outcomeLine(QStringLiteral("ホスト鍵が未登録です-一度画面から接続して登録してください"),
                    false, 0, false, true),
        QStringLiteral("varnok: ホスト鍵が未登録です-一度画面から接続して登録してください (the "
                       "router's SSH host key is not stored: connect once from the window to "
                       "check and store it)"));
}

} // namespace
