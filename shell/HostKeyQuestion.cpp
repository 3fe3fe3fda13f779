// The host key question and the changed-key warning as message boxes; in the question "中止" is
// the default, so a stray Enter stores nothing.
#include "shell/HostKeyQuestion.h"

#include "link/SshHostKeyWatch.h"
#include "platform/Desktop.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

// In the trace's fixed-pitch font: l and I, 0 and O told apart, two keys compared by eye column
// by column. A fingerprint stays on one line; a command keeps its blanks, to be copied.
QString fixed(const QString& text, bool oneLine = false)
{
    QString kept = text.toHtmlEscaped();
    if (oneLine)
        kept.replace(u' ', QChar::Nbsp);
    return QStringLiteral("<span style=\"font-family:'%1',monospace\">%2</span>")
        .arg(fixedFontFamily().toHtmlEscaped(), kept);
}

QString fixed(const SshHostKey& key)
{
    return fixed(QString::fromLatin1(key.keygenLine()), true);
}

HostKeyAnswer askFirstContact(QWidget* parent, const HostKeyQuestion& question)
{
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("HostKeyQuestion"));
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(QStringLiteral("ホスト鍵の確認"));
    box.setText(QStringLiteral("%1 のホスト鍵はまだ登録されていません。")
                    .arg(QLatin1String(question.hostName)));
    box.setInformativeText(
        QStringLiteral("<p>鍵の種類: %1<br>フィンガープリント:<br>%2</p>"
                       "<p>ルーターの管理者に確かめた鍵と同じなら、登録して接続します。</p>")
            .arg(QString::fromLatin1(question.offered.shownType()), fixed(question.offered)));
    QPushButton* store = box.addButton(QStringLiteral("登録して接続"), QMessageBox::AcceptRole);
    QPushButton* refuse = box.addButton(QStringLiteral("中止"), QMessageBox::RejectRole);
    box.setDefaultButton(refuse);
    box.setEscapeButton(refuse);
    // A server that hung up has nothing left to vouch for: the question goes with it.
    bool left = false;
    if (question.watch)
        QObject::connect(question.watch, &HostKeyWatch::left, &box, [&box, &left] {
            left = true;
            box.done(QMessageBox::Cancel);
        });
    box.exec();
    if (left)
        return HostKeyAnswer::ServerLeft;
    return box.clickedButton() == store ? HostKeyAnswer::Trust : HostKeyAnswer::Decline;
}

void warnChanged(QWidget* parent, const HostKeyQuestion& question)
{
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("HostKeyChanged"));
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("ホスト鍵の警告"));
    box.setText(QStringLiteral("%1 のホスト鍵が登録済みの鍵と違います。接続を中止しました。")
                    .arg(QLatin1String(question.hostName)));
    box.setInformativeText(
        QStringLiteral(
            "<p>別の機器がルーターになりすましている可能性があります。ルーターの鍵が"
            "替わったことを管理者に確かめるまで、接続しないでください。</p>"
            "<p>登録済みの鍵 (%1 の%2行目):<br>%3<br>サーバーの鍵:<br>%4</p>"
            "<p>確かめた後、次のコマンドで登録済みの鍵を削除してから接続し直してください:"
            "<br>%5</p>")
            .arg(question.file.toHtmlEscaped(), QString::number(question.line),
                 fixed(question.stored), fixed(question.offered), fixed(question.removeCommand)));
    // The command is to be copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton* close = box.addButton(QStringLiteral("閉じる"), QMessageBox::RejectRole);
    box.setDefaultButton(close);
    box.setEscapeButton(close);
    box.exec();
}

} // namespace

HostKeyAnswer askAboutHostKey(QWidget* parent, const HostKeyQuestion& question)
{
    if (question.kind == HostKeyQuestion::Kind::Changed) {
        warnChanged(parent, question);
        return HostKeyAnswer::Decline;
    }
    return askFirstContact(parent, question);
}
