// The number field: its reading of the text, its steps and what typing puts in.
#include "shell/NumberField.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(NumberField, ReadsWholeNumbersAndEverythingElseAsZero)
{
    const std::pair<const char*, qint32> cases[] = {
        {"3000", 3000},
        {"-5", -5},
        {"+12", 12},
        {"0", 0},
        {"", 0},
        {"abc", 0},
        {"1.5", 0},
        {"12abc", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 0},
        {"--1", 0},
        {"1-", 0},
    };
    for (auto [text, value] : cases)
        EXPECT_EQ(NumberField::readWholeNumber(QString::fromLatin1(text)), value) << text;
}

TEST(NumberField, StepsByOneWithoutBounds)
{
    NumberField f;
    f.setValue(-1);
    f.stepBy(1);
    EXPECT_EQ(f.value(), 0);
    f.stepBy(1);
    EXPECT_EQ(f.value(), 1);
    f.setValue(2147483647);
    f.stepBy(1);
    EXPECT_EQ(f.value(), 2147483647);
    EXPECT_TRUE(f.stepEnabled() & QAbstractSpinBox::StepDownEnabled);
}

TEST(NumberField, TypingTakesDigitsSignsAndTheDecimalSeparatorOnly)
{
    NumberField f;
    f.clear();
    f.show();
    QTest::keyClicks(&f, "1a2-+.x3");
    EXPECT_EQ(f.text(), QStringLiteral("12-+.3"));
    EXPECT_EQ(f.value(), 0);
    QTest::keyClick(&f, Qt::Key_Return);
    EXPECT_EQ(f.text(), QStringLiteral("12-+.3"));
}

} // namespace
