// The main window on Windows (under wine): no maximise box, and a size that neither maximising
// nor another program's resize changes.
#include "shell/Unit1.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

QSize clientSize(HWND window)
{
    RECT r{};
    GetClientRect(window, &r);
    return {int(r.right - r.left), int(r.bottom - r.top)};
}

TEST(WindowsMainWindow, NoMaximiseBoxAndTheSizeHolds)
{
    QTemporaryDir dir;
    TForm1 form({}, dir.path() + "/varnok.ini");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const auto window = reinterpret_cast<HWND>(form.winId());
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    const QSize laidOut = clientSize(window);

    SetWindowPos(window, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
    QTest::qWait(200);
    EXPECT_EQ(clientSize(window), laidOut);
    ShowWindow(window, SW_MAXIMIZE);
    QTest::qWait(200);
    EXPECT_EQ(clientSize(window), laidOut);
    EXPECT_EQ(form.size(), QSize(293, 217));
}

} // namespace
