// The number field: its reading of the text, its steps and what typing puts in.
#include "shell/NumberField.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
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

// The buttons and arrow keys step by 1 and stay within the range; a value from outside it (a
// settings file's) steps into it.
TEST(NumberField, StepsByOneWithinTheRange)
{
    NumberField f;
    f.setRange(1, 3600000);
    f.setValue(2);
    f.stepBy(-1);
    EXPECT_EQ(f.value(), 1);
    EXPECT_FALSE(f.stepEnabled() & QAbstractSpinBox::StepDownEnabled);
    f.stepBy(-1);
    EXPECT_EQ(f.value(), 1);
    f.setValue(3600000);
    EXPECT_FALSE(f.stepEnabled() & QAbstractSpinBox::StepUpEnabled);
    f.stepBy(1);
    EXPECT_EQ(f.value(), 3600000);
    f.setValue(-5);
    EXPECT_EQ(f.text(), QStringLiteral("-5")); // shown as it stands
    EXPECT_TRUE(f.stepEnabled() & QAbstractSpinBox::StepUpEnabled);
    f.stepBy(1);
    EXPECT_EQ(f.value(), 1);
}

// Typing takes whole numbers of the range only: a key that would make anything else is refused,
// as a letter is.
TEST(NumberField, TypingTakesWholeNumbersOfTheRangeOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1a2-+.x3", "123"},
        {"12.5", "125"},
        {"99999999999", "999999"},
        {"3600000", "3600000"},
        {"36000001", "3600000"},
        {"3600001", "360000"},
        {"0", ""},
        {"05", "5"},
        {"-5", "5"},
        {"+12", "12"},
        {"1 000", "1000"},
    };
    for (auto [typed, shown] : cases) {
        NumberField f;
        f.setRange(1, 3600000);
        f.clear();
        f.show();
        QTest::keyClicks(&f, typed);
        EXPECT_EQ(f.text(), QString::fromLatin1(shown)) << typed;
        QTest::keyClick(&f, Qt::Key_Return);
        EXPECT_EQ(f.text(), QString::fromLatin1(shown)) << typed;
    }
    NumberField f;
    f.setRange(1, 3600000);
    EXPECT_EQ(f.check(QStringLiteral("１２")), QValidator::Invalid); // full-width digits
    EXPECT_EQ(f.check(QString()), QValidator::Intermediate);         // on the way to a number
    EXPECT_EQ(f.check(QStringLiteral("1")), QValidator::Acceptable);
}

// The room the text has in the field: the line edit's, less its own margins and the cursor.
bool showsWhole(const NumberField& f, const QString& text)
{
    const QLineEdit* edit = f.findChild<QLineEdit*>();
    return QFontMetrics(edit->font()).horizontalAdvance(text) + 2 * 2 + 1 <=
           edit->contentsRect().width();
}

// In the window's 65 pixels, the largest wait shows all its digits, never its last six; the text
// gives way only as far as it must, and a number that fits keeps the field's own font.
TEST(NumberField, TheLongestNumberOfTheRangeShowsWhole)
{
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(12);
    NumberField f;
    f.setFont(font);
    f.setRange(1, 3600000);
    f.setGeometry(0, 0, 65, 21);
    f.show();
    const QLineEdit* edit = f.findChild<QLineEdit*>();
    f.setValue(3000);
    EXPECT_EQ(QFontInfo(edit->font()).pixelSize(), 12);
    f.setValue(3600000);
    EXPECT_TRUE(showsWhole(f, QStringLiteral("3600000")));
    EXPECT_LT(QFontInfo(edit->font()).pixelSize(), 12);
    EXPECT_EQ(f.size(), QSize(65, 21));
    EXPECT_EQ(f.text(), QStringLiteral("3600000"));
    // Typed as well as set: the seventh digit makes room for itself.
    f.clear();
    QTest::keyClicks(&f, QStringLiteral("3600"));
    EXPECT_EQ(QFontInfo(edit->font()).pixelSize(), 12);
    QTest::keyClicks(&f, QStringLiteral("000"));
    EXPECT_TRUE(showsWhole(f, QStringLiteral("3600000")));
    f.setValue(5);
    EXPECT_EQ(QFontInfo(edit->font()).pixelSize(), 12);
}

// A key or a paste that would leave the range is refused as before, and no longer silently:
// the field says its range at once, and its tooltip says it all along.
TEST(NumberField, ARefusedKeySaysTheRange)
{
    const QString range =
        QStringLiteral("受信開始待ち時間[ms]は1から3600000までの整数で指定してください");
    NumberField f;
    f.setRange(1, 3600000);
    f.setRangeText(range);
    f.setGeometry(0, 0, 65, 21);
    f.clear();
    f.show();
    QSignalSpy refused(&f, &NumberField::refused);
    QTest::keyClicks(&f, QStringLiteral("360000"));
    EXPECT_EQ(refused.count(), 0);
    QTest::keyClicks(&f, QStringLiteral("1"));
    EXPECT_EQ(f.text(), QStringLiteral("360000"));
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused.at(0).at(0).toString(), range);
    EXPECT_EQ(QToolTip::text(), range);
    EXPECT_EQ(f.toolTip(), range);
    QTest::keyClicks(&f, QStringLiteral("x"));
    EXPECT_EQ(refused.count(), 2);
    QTest::keyClick(&f, Qt::Key_Backspace);
    EXPECT_EQ(refused.count(), 2); // what the range allows says nothing
    EXPECT_EQ(f.text(), QStringLiteral("36000"));
}

} // namespace
