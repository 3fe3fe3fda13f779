// "--settings FILE" and "--settings=FILE" among the parameters, and what is left for "/Auto".
#include "shell/SettingsOption.h"

#include "TempHome.h"

namespace {

TEST(SettingsOption, FileErrorAndTheParametersLeftForTheAutoScan)
{
    const QString noFile = QStringLiteral("--settingsの後に設定ファイルの名前がありません");
    const QString twice = QStringLiteral("--settingsが2回指定されています");
    struct Row {
        QStringList parameters;
        bool given;
        QString file, error;
        QStringList others;
    };
    const Row rows[] = {
        {{}, false, {}, {}, {}},
        {{"/Auto", "x"}, false, {}, {}, {"/Auto", "x"}},
        {{"--settings", "r/varnok.ini", "/Auto"}, true, "r/varnok.ini", {}, {"/Auto"}},
        {{"/auto", "--settings=r/varnok.ini"}, true, "r/varnok.ini", {}, {"/auto"}},
        {{"--settings=a=b.ini"}, true, "a=b.ini", {}, {}},
        {{"--settings", "-odd name.ini"}, true, "-odd name.ini", {}, {}},
        // A path that starts like the switch is a path: no unattended run comes of it.
        {{"--settings", "/automation/b1.ini"}, true, "/automation/b1.ini", {}, {}},
        {{"--settings", "/Auto.ini", "/Auto"}, true, "/Auto.ini", {}, {"/Auto"}},
        // The switch itself after the option: the file was forgotten.
        {{"--settings", "/Auto"}, true, {}, noFile, {"/Auto"}},
        {{"--settings", "/autorun"}, true, {}, noFile, {"/autorun"}},
        {{"--settings"}, true, {}, noFile, {}},
        {{"--settings="}, true, {}, noFile, {}},
        {{"--settings=a", "--settings", "b", "/Auto"}, true, {}, twice, {"/Auto"}},
        {{"--settings=a", "--settings=a"}, true, {}, twice, {}},
        // Other spellings are no option of ours, and are passed over as before.
        {{"--Settings", "x", "-settings=y", "--settingsx"},
         false,
         {},
         {},
         {"--Settings", "x", "-settings=y", "--settingsx"}},
    };
    for (const Row& row : rows) {
        const SettingsOption option = findSettingsOption(row.parameters);
        const std::string name = row.parameters.join(u' ').toStdString();
        EXPECT_EQ(option.given, row.given) << name;
        EXPECT_EQ(option.file, row.file) << name;
        EXPECT_EQ(option.error, row.error) << name;
        EXPECT_EQ(option.others, row.others) << name;
    }
}

// A name whose bytes are not UTF-8 cannot be spelt as text without losing them; a file opened by
// that text would be another one (r\xef\xbf\xbd1 for r\xff1). It is refused by name, whichever
// spelling of the option carries it; other parameters with such bytes are no file of ours.
TEST(SettingsOption, ANameWhoseBytesAreNotTextIsRefused)
{
    const char* const argv[] = {"varnok",
                                "--settings",
                                "r\xff"
                                "1/varnok.ini",
                                "/Auto",
                                "--settings=\xfe.ini",
                                "caf\xc3\xa9",
                                "x\x80"};
    const int argc = int(std::size(argv));
    QStringList parameters;
    for (int i = 1; i < argc; ++i)
        parameters << QString::fromLocal8Bit(argv[i]);
    const QList<qsizetype> unspelled = unspelledParameters(argc, argv);
#ifdef Q_OS_WIN
    EXPECT_TRUE(unspelled.isEmpty());
#else
    EXPECT_EQ(unspelled, (QList<qsizetype>{1, 3, 5}));
    const auto refused = [&](std::initializer_list<int> picked) {
        QStringList some;
        QList<qsizetype> marks;
        for (int i : picked) {
            if (unspelled.contains(i))
                marks << some.size();
            some << parameters[i];
        }
        return findSettingsOption(some, marks);
    };
    const SettingsOption separate = refused({0, 1, 2});
    EXPECT_TRUE(separate.given);
    EXPECT_TRUE(separate.file.isEmpty());
    EXPECT_EQ(
        separate.error,
        QStringLiteral("--settingsの名前「r\uFFFD1/varnok.ini」にUTF-8でないバイトがあり、その"
                       "ファイルを開けません: フォルダとファイルの名前をUTF-8の文字だけで付け"
                       "直してください"));
    EXPECT_EQ(separate.others, QStringList{"/Auto"});
    const SettingsOption joined = refused({3, 2});
    EXPECT_TRUE(joined.error.contains(QStringLiteral("「\uFFFD.ini」")))
        << joined.error.toStdString();
    // Not a file: passed over as any other parameter is.
    const SettingsOption other = refused({5, 4});
    EXPECT_FALSE(other.given);
    EXPECT_TRUE(other.error.isEmpty());
    EXPECT_EQ(other.others, (QStringList{parameters[5], parameters[4]}));
#endif
}

} // namespace
