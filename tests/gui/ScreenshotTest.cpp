// Both windows on a real X server after a fetch from the simulated router, saved as PNG files
// under build/screenshots/ for a person to look at (and for the README).
#include "fetch/Fetch.h"
#include "shell/NumberField.h"
#include "shell/Unit1.h"
#include "tools/router-sim/LogGenerator.h"
#include "tools/router-sim/RouterSim.h"
#include "trace/Unit2.h"

#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "Form1Controls.h"
#include "TestSupport.h"

namespace {

bool runUntil(const std::function<bool()>& done)
{
    return runEventsUntil(done, 15000);
}

TEST(Screenshot, BothWindowsAfterAFetch)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QTemporaryDir dir;
    useHomeFolder(dir.path());
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(dir.path());

    RouterSim sim;
    sim.options().password = "pw";
    sim.options().logLines = generateLogLines(12);
    sim.options().pauseMs = 20;
    ASSERT_TRUE(sim.listen(QHostAddress::LocalHost, 0));

    {
        TForm1 form({}, dir.path() + "/varnok.ini");
        TForm2& traceWindow = form.traceWindow();
        const Form1Controls ui(form);
        ui.Edit1->setText(QStringLiteral("127.0.0.1:%1").arg(sim.port()));
        ui.MaskEdit1->setText(QStringLiteral("pw"));
        ui.CheckBox1->setChecked(true);
        ui.SpinEdit1->setValue(3000);
        ui.SpinEdit2->setValue(300);
        form.show();
        traceWindow.show();
        traceWindow.move(form.x(), form.y() + form.frameGeometry().height() + 40);
        QTest::mouseClick(ui.Button1, Qt::LeftButton);
        ASSERT_TRUE(
            runUntil([&] { return ui.Edit2->text() == QStringLiteral("ログ書き出し終了"); }));
        // The address shown in the picture is the one a user would type for a real router.
        ui.Edit1->setText(QStringLiteral("192.168.0.1"));
        QTest::qWait(100);

        const QString out = qEnvironmentVariable("VARNOK_BUILD_DIR", ".") + "/screenshots";
        QDir().mkpath(out);
        QPixmap main = form.grab();
        QPixmap trace = traceWindow.grab();
        EXPECT_EQ(main.size(), QSize(293, 217));
        EXPECT_TRUE(main.save(out + "/main-window.png"));
        EXPECT_TRUE(trace.save(out + "/trace-window.png"));
    }
    QDir::setCurrent(oldCwd);
}

} // namespace
