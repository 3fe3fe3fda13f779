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

} // namespace
