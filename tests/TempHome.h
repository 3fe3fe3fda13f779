// A temporary home and config folder for tests that touch the per-user key or a settings file.
#pragma once

#include "TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

class TempHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        useHomeFolder(dir.path());
    }
    // Points XDG_CONFIG_HOME at another folder of the temporary tree: another user's key.
    void useConfig(const QString& name)
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(name)));
    }
    QString path(const QString& name) const { return dir.path() + u'/' + name; }

    static void writeFile(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static std::optional<QByteArray> readFile(const QString& file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll();
    }

    QTemporaryDir dir;
};
