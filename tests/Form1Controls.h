// The main window's controls, found by their object names as a screen reader finds them.
#pragma once

#include "shell/NumberField.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

struct Form1Controls {
    Form1Controls() = default;
    explicit Form1Controls(const QWidget& form)
        : Button1(find<QPushButton>(form, "Button1")), Label1(find<QLabel>(form, "Label1")),
          MaskEdit1(find<QLineEdit>(form, "MaskEdit1")), Edit1(find<QLineEdit>(form, "Edit1")),
          Label2(find<QLabel>(form, "Label2")), Label3(find<QLabel>(form, "Label3")),
          Label4(find<QLabel>(form, "Label4")), Label5(find<QLabel>(form, "Label5")),
          CheckBox1(find<QCheckBox>(form, "CheckBox1")), Label6(find<QLabel>(form, "Label6")),
          Edit2(find<QLineEdit>(form, "Edit2")), Label8(find<QLabel>(form, "Label8")),
          Label7(find<QLabel>(form, "Label7")), SpinEdit1(find<NumberField>(form, "SpinEdit1")),
          Label9(find<QLabel>(form, "Label9")), SpinEdit2(find<NumberField>(form, "SpinEdit2")),
          Label10(find<QLabel>(form, "Label10"))
    {}

    // The window's widgets in their declared order.
    QPushButton* Button1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* MaskEdit1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label7 = nullptr;
    NumberField* SpinEdit1 = nullptr;
    QLabel* Label9 = nullptr;
    NumberField* SpinEdit2 = nullptr;
    QLabel* Label10 = nullptr;

private:
    // A control the window lacks ends the test at once, naming it.
    template <typename W> static W* find(const QWidget& form, const char* name)
    {
        W* w = form.findChild<W*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
        if (!w)
            qFatal("the main window has no control %s", name);
        return w;
    }
};
