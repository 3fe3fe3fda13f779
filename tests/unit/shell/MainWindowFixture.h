// The main window under test (with the trace window it owns): a private home folder and a
// settings file of the test's own.
#pragma once

#include "shell/Unit1.h"
#include "trace/Unit2.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "Form1Controls.h"
#include "TestSupport.h"

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        useHomeFolder(dir.path());
        ini = dir.path() + "/varnok.ini";
    }
    void writeSettings(const QByteArray& body)
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Setup]\r\n" + body);
    }
    std::unique_ptr<TForm1> makeForm(const QStringList& parameters = {})
    {
        auto form = std::make_unique<TForm1>(parameters, ini);
        ui = Form1Controls(*form);
        return form;
    }

    QTemporaryDir dir;
    QString ini;
    Form1Controls ui; // the controls of the form made last
};
