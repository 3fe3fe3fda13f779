// The per-user seal: round trip, the key file's place and modes, refused keys, damaged data.
#include "platform/SecretBox.h"
#include "TempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SecretBox : public TempHome {
protected:
    static unsigned modeOf(const QString& file)
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 0777 : ~0u;
    }
    QString keyFile() const { return path(QStringLiteral("config/varnok/user.key")); }
};

TEST_F(SecretBox, RoundTripWithAFreshNonceEachTime)
{
    const QByteArray plain("router password");
    auto first = protectSecret(plain);
    auto second = protectSecret(plain);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_FALSE(first->contains(plain));
    EXPECT_EQ(unprotectSecret(*first), plain);
    EXPECT_EQ(unprotectSecret(*second), plain);
    EXPECT_EQ(unprotectSecret(*protectSecret(QByteArray())), QByteArray());
}

TEST_F(SecretBox, KeyFileIsMadePrivateUnderTheConfigFolder)
{
    EXPECT_EQ(userKeyPath(), keyFile());
    EXPECT_FALSE(unprotectSecret(QByteArray(64, 'x'))) << "no key yet";
    EXPECT_FALSE(QFile::exists(keyFile())) << "unsealing never makes a key";
    ASSERT_TRUE(protectSecret("x"));
    EXPECT_EQ(modeOf(path("config/varnok")), 0700u);
    EXPECT_EQ(modeOf(keyFile()), 0600u);
    EXPECT_EQ(QFileInfo(keyFile()).size(), 32);
}

TEST_F(SecretBox, WithoutXdgConfigHomeTheKeyIsUnderHome)
{
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(userKeyPath(), path("home/.config/varnok/user.key"));
    qputenv("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(userKeyPath(), path("home/.config/varnok/user.key"));
    ASSERT_TRUE(protectSecret("x"));
    EXPECT_EQ(modeOf(path("home/.config/varnok/user.key")), 0600u);
}

struct RefusedCase {
    const char* name;
    mode_t mode;
    off_t size;
    bool symlink;
};

void spoil(const QString& key, const RefusedCase& c)
{
    const QByteArray file = QFile::encodeName(key);
    ASSERT_EQ(::chmod(file.constData(), c.mode), 0);
    ASSERT_EQ(::truncate(file.constData(), c.size), 0);
    if (c.symlink) {
        ASSERT_TRUE(QFile::rename(key, key + ".real"));
        ASSERT_TRUE(QFile::link(key + ".real", key));
    }
}

TEST_F(SecretBox, RefusedKeysGiveNoProtection)
{
    const RefusedCase cases[] = {
        {"readable by others", 0644, 32, false}, {"readable by the group", 0640, 32, false},
        {"writable by others", 0602, 32, false}, {"too short", 0600, 31, false},
        {"too long", 0600, 33, false},           {"a symbolic link", 0600, 32, true},
    };
    for (const RefusedCase& c : cases) {
        QFile::remove(keyFile());
        QFile::remove(keyFile() + ".real");
        auto sealed = protectSecret("secret");
        ASSERT_TRUE(sealed) << c.name;
        spoil(keyFile(), c);
        EXPECT_FALSE(protectSecret("secret")) << c.name;
        EXPECT_FALSE(unprotectSecret(*sealed)) << c.name;
    }
}

TEST_F(SecretBox, AnotherUsersKeyAndAnyDamagedByteFail)
{
    const auto sealed = protectSecret("secret");
    ASSERT_TRUE(sealed);
    for (qsizetype i = 0; i < sealed->size(); ++i) {
        QByteArray damaged = *sealed;
        damaged[i] = static_cast<char>(damaged[i] ^ 0x01);
        EXPECT_FALSE(unprotectSecret(damaged)) << "byte " << i;
    }
    EXPECT_FALSE(unprotectSecret(sealed->chopped(1)));
    EXPECT_FALSE(unprotectSecret(sealed->left(39)));
    useConfig(QStringLiteral("other-user"));
    ASSERT_TRUE(protectSecret("their own"));
    EXPECT_FALSE(unprotectSecret(*sealed));
}

} // namespace
