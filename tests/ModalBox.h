// The window's message boxes answered as a user would: exec() runs a loop of its own, so the
// test looks for the box every 20 ms instead of waiting for it.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>

// Hands the message box of that name to act whenever it is the active modal window, for as long
// as owner lives; only the first time when once.
inline void whenMessageBox(QObject* owner, const char* name, std::function<void(QMessageBox*)> act,
                           bool once)
{
    auto* poll = new QTimer(owner);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name, act = std::move(act), once] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->objectName() != QLatin1String(name))
            return;
        if (once)
            poll->stop();
        act(box);
    });
    poll->start(20);
}

// Clicks the box's first button of that role.
inline void clickRole(QMessageBox* box, QMessageBox::ButtonRole role)
{
    for (QAbstractButton* b : box->buttons()) {
        if (box->buttonRole(b) == role) {
            b->click();
            return;
        }
    }
}

// Answers the offer to allow a router's older SSH algorithms each time it shows, allowing them or
// not; counts the offers and keeps what the last one said.
inline void answerSshAlgorithmsOffer(QObject* owner, bool allow, int& offers, QString& offer)
{
    whenMessageBox(
        owner, "SshAlgorithmsQuestion",
        [allow, &offers, &offer](QMessageBox* box) {
            ++offers;
            offer = box->text() + '\n' + box->informativeText();
            clickRole(box, allow ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        },
        false);
}
