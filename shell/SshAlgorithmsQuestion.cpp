// The older algorithms' offer as a message box; "Cancel" is the default, so a stray Enter allows
// nothing weaker than the defaults.
#include "shell/SshAlgorithmsQuestion.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

bool askToAllowSshAlgorithms(QWidget* parent, const QString& router, const QStringList& missing,
                             const QString& setting)
{
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("SshAlgorithmsQuestion"));
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(
        QCoreApplication::translate("SshAlgorithmsQuestion", "Older SSH algorithms"));
    box.setText(QCoreApplication::translate(
                    "SshAlgorithmsQuestion",
                    "The router %1 offers only older SSH algorithms, which are not used unless "
                    "allowed.")
                    .arg(router));
    box.setInformativeText(QCoreApplication::translate(
                               "SshAlgorithmsQuestion",
                               "%1\n\nAllow them for this router? Its settings file then holds:\n"
                               "SshAlgorithms=%2")
                               .arg(missing.join(u'\n'), setting));
    QPushButton* allow =
        box.addButton(QCoreApplication::translate("SshAlgorithmsQuestion", "Allow and connect"),
                      QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(
        QCoreApplication::translate("SshAlgorithmsQuestion", "Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == allow;
}
