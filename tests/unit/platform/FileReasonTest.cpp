// The common file-system reasons in Japanese before the system's own text, whatever words this
// system has for them.
#include "platform/FileReason.h"

#include <gtest/gtest.h>

namespace {

TEST(FileReason, TheSystemsTextGetsJapaneseBeforeIt)
{
    const std::pair<FileReason, const char*> cases[] = {
        {FileReason::NoSpace, "ディスクの空きがありません"},
        {FileReason::NoPermission, "アクセス権がありません"},
        {FileReason::ReadOnly, "読み取り専用のファイルシステムです"},
        {FileReason::HeldByAnotherRun, "他の実行がロックしています"},
        {FileReason::NoSuchFolder, "フォルダがありません"},
    };
    const QString start = QStringLiteral("ログファイル「Kelmora.txt」に書き込めません: ");
    for (auto [reason, japanese] : cases) {
        const QStringList texts = systemTextsOf(reason);
        ASSERT_FALSE(texts.isEmpty()) << japanese;
        for (const QString& text : texts) {
            EXPECT_EQ(withJapaneseReason(start + text),
                      start + QString::fromUtf8(japanese) + " (" + text + ")")
                << text.toStdString();
        }
    }
}

TEST(FileReason, AnyOtherMessageStaysAsItIs)
{
    const QString text = systemTextsOf(FileReason::NoSpace).value(0);
    const QString kept[] = {
        QStringLiteral("ログファイル「Kelmora.txt」に書き込めません: some other reason"),
        text,                               // no ": " before it
        QStringLiteral("a: ") + text + "!", // not at the end
        QString(),
    };
    for (const QString& message : kept)
        EXPECT_EQ(withJapaneseReason(message), message) << message.toStdString();
}

} // namespace
