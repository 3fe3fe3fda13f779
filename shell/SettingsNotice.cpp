// A message box with the settings failure in full and the steps that get past it.
#include "shell/SettingsNotice.h"

#include <QCoreApplication>
#include <QMessageBox>

QString settingsNoticeText(const QString& failure)
{
    return failure + QStringLiteral("\n\n") +
           QCoreApplication::translate(
               "SettingsNotice",
               "Check the file named with --settings: its name, that it is a file and not a "
               "folder, and that you may read it; then start the program again.\n\nUntil then "
               "the window shows the defaults and does not write that file when it closes. To "
               "fetch the log now, enter the router's address before pressing 実行.");
}

void showSettingsNotice(QWidget* parent, const QString& failure)
{
    auto* box = new QMessageBox(QMessageBox::Warning, parent->windowTitle(),
                                settingsNoticeText(failure), QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("SettingsNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The path in the text is chosen and copied as it stands.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->open();
}
