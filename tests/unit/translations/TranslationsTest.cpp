// The programs' languages: Japanese for a Japanese locale, English for any other, the plural
// forms right in both; every text of the sources has its Japanese in the committed catalogue.
#include "TsFile.h"
#include "shell/Outcome.h"
#include "translations/Language.h"
#include "viewer/SearchBar.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef VARNOK_HAS_LUPDATE
#include "Lupdate.h"
#endif

namespace {

// Each test installs the catalogues it needs and takes them off again, as a program's start
// would find none.
class Translations : public ::testing::Test {
protected:
    // Tests also call this between rows, so it runs again at their end with nothing installed.
    void TearDown() override { removeTranslations(*qApp); }
    // Builds a new bar on each call, so its text comes from the catalogues installed at that
    // moment.
    static QString regexBoxText()
    {
        SearchBar bar;
        return bar.findChild<QCheckBox*>(QStringLiteral("searchRegex"))->text();
    }
};

TEST_F(Translations, TheLocaleChoosesTheLanguage)
{
    const struct {
        const char* locale;
        QLocale::Language language;
        const char* regexBox;
    } rows[] = {
        {"ja_JP", QLocale::Japanese, "正規表現"},
        {"ja", QLocale::Japanese, "正規表現"},
        {"C", QLocale::English, "Regular expression"},
        {"en_US", QLocale::English, "Regular expression"},
        {"en_GB", QLocale::English, "Regular expression"},
        {"de_DE", QLocale::English, "Regular expression"}, // a language the programs lack
    };
    for (const auto& row : rows) {
        // The locale is passed in, which keeps the result independent of the machine's settings.
        // The returned language and a real widget's text are both checked, since the choice alone
        // would not show that a catalogue was loaded.
        EXPECT_EQ(installTranslations(*QCoreApplication::instance(), QLocale(row.locale)),
                  row.language)
            << row.locale;
        EXPECT_EQ(regexBoxText(), QString::fromUtf8(row.regexBox)) << row.locale;
        // Without this, the Japanese catalogue of the first rows could still answer in an English
        // row.
        TearDown();
    }
}

TEST_F(Translations, TheOutcomeLineCountsLinesInEitherLanguage)
{
    // 1 and 12 separate the English singular from the plural; Japanese uses one form for both.
    const struct {
        const char* locale;
        int lines;
        const char* note;
    } rows[] = {
        {"en_US", 1, "1 line added to Kelmora.txt"},
        {"en_US", 12, "12 lines added to Kelmora.txt"},
        {"ja_JP", 1, "Kelmora.txtに1行を追加しました"},
        {"ja_JP", 12, "Kelmora.txtに12行を追加しました"},
    };
    for (const auto& row : rows) {
        installTranslations(*QCoreApplication::instance(), QLocale(row.locale));
        // The message itself is handed over in Japanese and stays so under en_US; the language
        // changes just the note in brackets.
        EXPECT_EQ(outcomeLine(QStringLiteral("ログ書き出し終了"), true, row.lines, false),
                  QStringLiteral("varnok: ログ書き出し終了 (%1)").arg(QString::fromUtf8(row.note)))
            << row.locale;
        TearDown();
    }
}

TEST_F(Translations, QtsOwnTextsComeInJapaneseToo)
{
    installTranslations(*QCoreApplication::instance(), QLocale(QStringLiteral("ja_JP")));
    // Qt's texts that the programs show come from our catalogue.
    const struct {
        // Qt looks a text up by context and source text together, so both must match Qt's own
        // spelling, including the "&" that marks the shortcut key.
        const char* context;
        const char* text;
        const char* japanese;
    } rows[] = {
        {"QCommandLineParser", "Displays version information.", "バージョン情報を表示する。"},
        {"QLineEdit", "&Copy", "コピー(&C)"},
        {"QPlatformTheme", "Cancel", "キャンセル"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(QCoreApplication::translate(row.context, row.text),
                  QString::fromUtf8(row.japanese));
}

#ifdef VARNOK_HAS_LUPDATE

// Read from the environment when the test runs; it is empty if the variable is not set.
QString sourceDir()
{
    return qEnvironmentVariable("VARNOK_SOURCE_DIR");
}

// One message a line, for a failure a person reads.
std::string listed(const QStringList& names)
{
    return (QStringLiteral("\n  ") + names.join(QStringLiteral("\n  "))).toStdString();
}

// Every message of a committed catalogue is translated and used.
TEST_F(Translations, TheCataloguesHaveNoUnfinishedText)
{
    // Reads the committed files as they are, without running lupdate, so it finds entries left
    // untranslated but not texts missing from the catalogue.
    for (const char* path : {VARNOK_TS_JA, VARNOK_TS_EN}) {
        const TsFile ts = readTsFile(QString::fromUtf8(path));
        // Stops here because a file that could not be read has no messages to complain about and
        // would pass the check for unfinished ones; the next line catches an empty catalogue
        // likewise.
        ASSERT_TRUE(ts.error.isEmpty()) << ts.error.toStdString();
        EXPECT_FALSE(ts.messages.isEmpty()) << path;
        const QStringList unfinished = unfinishedMessages(ts);
        EXPECT_TRUE(unfinished.isEmpty()) << path << ", untranslated:" << listed(unfinished);
    }
}

// lupdate over the sources as update-translations runs it, into copies: a text written since
// the last refresh shows up as unfinished, a text no longer written as a message fewer.
TsFile refreshedCopy(const QString& committed, const QString& folder, const QStringList& extra)
{
    const QString copy = folder + u'/' + QFileInfo(committed).fileName();
    QFile::copy(committed, copy);
    // QFile::copy takes the permissions over too, so the copy of a read-only source would be
    // read-only, and lupdate has to rewrite it.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    QProcess lupdate;
    // Relative paths among the arguments count from the source folder.
    lupdate.setWorkingDirectory(sourceDir());
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    // The shared arguments arrive as one string separated by '|'. The copy follows -ts, so lupdate
    // updates it and leaves the committed file untouched.
    lupdate.start(QStringLiteral(VARNOK_LUPDATE),
                  QString::fromUtf8(VARNOK_LUPDATE_ARGS).split(u'|') + extra +
                      QStringList{QStringLiteral("-silent"), QStringLiteral("-ts"), copy});
    // The wait is two minutes and also fails if lupdate could not start. The trouble goes into the
    // error field, with lupdate's error output merged in, for the caller to assert on.
    if (!lupdate.waitForFinished(120000) || lupdate.exitCode() != 0)
        return {{}, QStringLiteral("lupdate failed: ") + QString::fromLocal8Bit(lupdate.readAll())};
    return readTsFile(copy);
}

// Sorted, so the list of lost texts reads the same whatever order the catalogue has.
QStringList names(const TsFile& ts)
{
    QStringList list;
    for (const TsMessage& m : ts.messages)
        list << m.name();
    list.sort();
    return list;
}

TEST_F(Translations, EveryTextOfTheSourcesHasItsJapanese)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The English catalogue is refreshed with -pluralonly, as the source texts are English already
    // and just those with a count need their forms written out.
    const struct {
        const char* committed;
        QStringList extra;
    } catalogues[] = {{VARNOK_TS_JA, {}}, {VARNOK_TS_EN, {QStringLiteral("-pluralonly")}}};
    for (const auto& catalogue : catalogues) {
        const QString committed = QString::fromUtf8(catalogue.committed);
        const TsFile refreshed = refreshedCopy(committed, folder.path(), catalogue.extra);
        ASSERT_TRUE(refreshed.error.isEmpty()) << refreshed.error.toStdString();
        const QString advice = QStringLiteral(
            "\nrun `cmake --build build --target update-translations` and translate what it adds "
            "(Qt Linguist, or by hand in the .ts)");
        const QStringList unfinished = unfinishedMessages(refreshed);
        EXPECT_TRUE(unfinished.isEmpty())
            << committed.toStdString() << " lacks:" << listed(unfinished) << advice.toStdString();
        // Two comparisons are needed: a new text appears as unfinished in the refreshed copy, but
        // a dropped one leaves no trace there and shows only as a name the committed file has and
        // the copy lacks.
        const QStringList now = names(refreshed);
        const QStringList before = names(readTsFile(committed));
        QStringList gone;
        for (const QString& name : before) {
            if (!now.contains(name))
                gone << name;
        }
        EXPECT_TRUE(gone.isEmpty())
            << committed.toStdString() << " holds texts no source has:" << listed(gone)
            << advice.toStdString();
    }
}

// The programs take the language from the system's locale at start: LANG as a Linux user sets it.
TEST_F(Translations, TheViewerFollowsTheSystemLocale)
{
    const struct {
        const char* lang;
        const char* expected;
    } rows[] = {
        {"ja_JP.UTF-8", "表示するログ (省略時: Kelmora.txt)。"},
        {"C.UTF-8", "The log to show (default: Kelmora.txt)."},
        {"en_US.UTF-8", "The log to show (default: Kelmora.txt)."},
    };
    for (const auto& row : rows) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // These take precedence over LANG, so one of them set on the machine would override the
        // row's language.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(row.lang));
        // Lets the viewer start on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess view;
        view.setProcessEnvironment(env);
        // With --help the viewer prints its options and ends, so its translated text can be read
        // from the output without a window.
        view.start(qEnvironmentVariable("VARNOK_BUILD_DIR") + QStringLiteral("/varnok-view"),
                   {QStringLiteral("--help")});
        ASSERT_TRUE(view.waitForFinished(30000)) << row.lang;
        const QString help = QString::fromUtf8(view.readAllStandardOutput());
        // Looks for one option's description, not the full help, so a change to other options does
        // not break the test.
        EXPECT_TRUE(help.contains(QString::fromUtf8(row.expected))) << row.lang << "\n"
                                                                    << help.toStdString();
    }
}

#endif

} // namespace
