// A temporary home and config folder for tests that touch the per-user key or a settings file.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

// Failures show texts and bytes readably (bytes outside printable ASCII as \xNN).
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"';
    for (char c : bytes) {
        if (c >= 0x20 && c <= 0x7E) {
            *os << c;
        } else {
            static const char hex[] = "0123456789ABCDEF";
            auto u = static_cast<unsigned char>(c);
            *os << "\\x" << hex[u >> 4] << hex[u & 15];
        }
    }
    *os << '"';
}

// The environment of a program run by a test: this one's, with home (and its config folder)
// and an off-screen display, so that nothing of the developer's own is read or shown, and the
// English the tests compare with whatever language the developer reads.
inline QProcessEnvironment programEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("LANGUAGE");
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

class TempHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("home"));
        qputenv("HOME", QFile::encodeName(dir.path() + QStringLiteral("/home")));
        useConfig(QStringLiteral("config"));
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
