// DPAPI for the current user as the password's seal, and the stored form around it.
#include "TempHome.h"
#include "platform/SecretBox.h"
#include "shell/Settings.h"

#include <gtest/gtest.h>

namespace {

TEST(Seal, RoundTripAndEverySealDiffers)
{
    const QByteArray secret("pass\x83\x41word", 10);
    const auto first = protectSecret(secret);
    const auto second = protectSecret(secret);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_FALSE(first->contains("pass"));
    EXPECT_EQ(unprotectSecret(*first), secret);
    EXPECT_EQ(unprotectSecret(*second), secret);
}

TEST(Seal, DamagedDataIsRefused)
{
    const auto sealed = protectSecret("secret");
    ASSERT_TRUE(sealed);
    // Only the header: wine checks it but not the signature over the rest, which Windows does.
    QByteArray damaged = *sealed;
    damaged[0] = char(damaged[0] ^ 0x01);
    EXPECT_EQ(unprotectSecret(damaged), std::nullopt);
    EXPECT_EQ(unprotectSecret(sealed->left(sealed->size() - 1)), std::nullopt);
    EXPECT_EQ(unprotectSecret(QByteArray()), std::nullopt);
    EXPECT_EQ(unprotectSecret("not sealed at all"), std::nullopt);
}

TEST(Seal, StoredFormIsPrintableAndOfItsOwn)
{
    const QByteArray stored = protectedPassword("pw");
    ASSERT_TRUE(stored.startsWith("varnok-dpapi:v1:"));
    for (char c : stored)
        EXPECT_TRUE(c > 0x20 && c < 0x7F) << int(c);
    EXPECT_EQ(passwordFromStored(stored), "pw");
    EXPECT_EQ(protectedPassword(""), "");
}

TEST(Seal, OtherPlatformsAndDamagedStoredValuesGiveNoPassword)
{
    QByteArray damaged = protectedPassword("pw");
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_EQ(passwordFromStored(damaged), "");
    EXPECT_EQ(passwordFromStored("varnok-dpapi:v1:***"), "");
    // A value sealed by the Linux build: its marker, a nonce and a box DPAPI cannot open.
    EXPECT_EQ(passwordFromStored("varnok-secret:v1:" + QByteArray(40, 'x').toBase64()), "");
    EXPECT_EQ(passwordFromStored("plain"), "plain");
}

} // namespace
