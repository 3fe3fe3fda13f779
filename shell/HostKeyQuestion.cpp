// The host key question as a message box; "No" is the default, so a stray Enter stores nothing.
#include "shell/HostKeyQuestion.h"

#include <QMessageBox>
#include <QPushButton>

HostKeyAnswer askAboutHostKey(QWidget* parent, const SshHostKey& key, const QByteArray& hostName)
{
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("HostKeyQuestion"));
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(QStringLiteral("ホスト鍵の確認"));
    box.setText(
        QStringLiteral("%1 のホスト鍵はまだ登録されていません。").arg(QLatin1String(hostName)));
    // The fingerprint line as ssh-keygen -l prints it, kept on one line for comparing by eye.
    QString fingerprint = QString::fromLatin1(key.keygenLine());
    fingerprint.replace(' ', QChar::Nbsp);
    box.setInformativeText(
        QStringLiteral("鍵の種類: %1\nフィンガープリント:\n%2\n\n"
                       "ルーターの管理者に確かめた鍵と同じなら、登録して接続します。")
            .arg(QString::fromLatin1(key.shownType()), fingerprint));
    QPushButton* store = box.addButton(QStringLiteral("登録して接続"), QMessageBox::AcceptRole);
    QPushButton* refuse = box.addButton(QStringLiteral("中止"), QMessageBox::RejectRole);
    box.setDefaultButton(refuse);
    box.setEscapeButton(refuse);
    box.exec();
    return box.clickedButton() == store ? HostKeyAnswer::Trust : HostKeyAnswer::Decline;
}
