// The Japanese words of the common file-system reasons, put before the system's own text.
#include "platform/FileReason.h"

namespace {

struct Words {
    FileReason reason;
    const char* japanese;
};

constexpr Words words[] = {
    {FileReason::NoSpace, "ディスクの空きがありません"},
    {FileReason::NoPermission, "アクセス権がありません"},
    {FileReason::ReadOnly, "読み取り専用のファイルシステムです"},
    {FileReason::HeldByAnotherRun, "他の実行がロックしています"},
    {FileReason::NoSuchFolder, "フォルダがありません"},
};

} // namespace

QString withJapaneseReason(const QString& message)
{
    for (const Words& w : words) {
        for (const QString& text : systemTextsOf(w.reason)) {
            if (text.isEmpty() || !message.endsWith(QStringLiteral(": ") + text))
                continue;
            // The system's text stays whole, for a search engine and for whoever reads English.
            return message.chopped(text.size()) + QString::fromUtf8(w.japanese) +
                   QStringLiteral(" (") + text + u')';
        }
    }
    return message;
}
