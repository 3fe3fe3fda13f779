// The two windows on a real X server: the trace window within the screen, the main window above
// it with no window manager, and under openbox the main window's fixed size and no maximising.
// Each case runs in its own CTest entry (see CMakeLists.txt), which sets up the server for it.
#include "shell/Unit1.h"
#include "trace/Unit2.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "TestSupport.h"

namespace {

xcb_connection_t* x11()
{
    auto* native = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return native ? native->connection() : nullptr;
}

xcb_atom_t atomNamed(const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        x11(), xcb_intern_atom(x11(), 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

QList<quint32> property(xcb_window_t window, const char* name)
{
    QList<quint32> values;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        x11(), xcb_get_property(x11(), 0, window, atomNamed(name), XCB_ATOM_ANY, 0, 64), nullptr);
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            values << data[i];
    }
    free(reply);
    return values;
}

// The top-level X windows from the bottom of the stack to its top.
QList<xcb_window_t> stackingOrder()
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x11())).data->root;
    QList<xcb_window_t> order;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(x11(), xcb_query_tree(x11(), root), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
            order << children[i];
    }
    free(tree);
    return order;
}

class OnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(x11());
        useHomeFolder(dir.path());
        QFile ini(dir.path() + "/varnok.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Setup]\r\nIPAddress=127.0.0.1\r\nDebug=1\r\n");
    }

    // As the program starts: the main window shown, the trace window with it (Debug=1).
    std::unique_ptr<TForm1> start()
    {
        auto form = std::make_unique<TForm1>(QStringList(), dir.path() + "/varnok.ini");
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form->traceWindow()));
        xcb_flush(x11());
        QTest::qWait(200);
        return form;
    }

    QTemporaryDir dir;
};

// With no window manager nothing restacks the windows: the main window is above the trace
// window all the same, though the trace window comes first.
TEST_F(OnScreen, NoWindowManagerTheMainWindowIsAboveTheTraceWindow)
{
    auto form = start();
    const QList<xcb_window_t> order = stackingOrder();
    const qsizetype main = order.indexOf(xcb_window_t(form->winId()));
    const qsizetype trace = order.indexOf(xcb_window_t(form->traceWindow().winId()));
    ASSERT_GE(main, 0);
    ASSERT_GE(trace, 0);
    EXPECT_GT(main, trace);
    // Both at the screen's corner, the trace window wider and as tall: it would hide it whole.
    EXPECT_TRUE(form->traceWindow().geometry().intersects(form->geometry()));
}

// Laid out for 96 dots per inch, the trace window is never larger than the screen's free area:
// at a scale of 2 on a screen 1280 pixels wide its 675 would be 1350.
TEST_F(OnScreen, ScaledTheTraceWindowFitsTheScreen)
{
    ASSERT_EQ(qEnvironmentVariable("QT_SCALE_FACTOR"), QStringLiteral("2"));
    auto form = start();
    const TForm2& trace = form->traceWindow();
    const QRect area = trace.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(trace.frameGeometry()))
        << trace.frameGeometry().width() << " in " << area.width();
    EXPECT_LE(trace.width() * trace.devicePixelRatio(), 1280);
    EXPECT_EQ(trace.height(), 222); // what fits stays as laid out
}

// Under openbox the main window asks for no maximise button and keeps its size, whatever
// another client or the window manager asks.
TEST_F(OnScreen, WindowManagerTheMainWindowKeepsItsFixedSize)
{
    auto form = start();
    const auto window = xcb_window_t(form->winId());
    // _MOTIF_WM_HINTS: flags, functions, decorations; 16 is the maximise bit of both.
    const QList<quint32> motif = property(window, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3);
    EXPECT_EQ(motif[1] & 16u, 0u);
    EXPECT_EQ(motif[2] & 16u, 0u);
    // WM_NORMAL_HINTS: the minimum and the maximum size are one.
    const QList<quint32> normal = property(window, "WM_NORMAL_HINTS");
    ASSERT_GE(normal.size(), 9);
    EXPECT_EQ(normal.mid(5, 2), (QList<quint32>{293, 217}));
    EXPECT_EQ(normal.mid(7, 2), (QList<quint32>{293, 217}));
    // The window manager has understood: neither resizing nor maximising is allowed.
    ASSERT_TRUE(runEventsUntil(
        [&] { return !property(window, "_NET_WM_ALLOWED_ACTIONS").isEmpty(); }, 5000))
        << "no window manager runs";
    const QList<quint32> allowed = property(window, "_NET_WM_ALLOWED_ACTIONS");
    for (const char* action :
         {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
        EXPECT_FALSE(allowed.contains(atomNamed(action))) << action;

    // Another client asks for a larger size, and a pager asks to maximise it.
    const quint32 size[] = {600, 400};
    xcb_configure_window(x11(), window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_client_message_event_t maximise{};
    maximise.response_type = XCB_CLIENT_MESSAGE;
    maximise.format = 32;
    maximise.window = window;
    maximise.type = atomNamed("_NET_WM_STATE");
    maximise.data.data32[0] = 1; // add
    maximise.data.data32[1] = atomNamed("_NET_WM_STATE_MAXIMIZED_HORZ");
    maximise.data.data32[2] = atomNamed("_NET_WM_STATE_MAXIMIZED_VERT");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x11())).data->root;
    xcb_send_event(x11(), 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&maximise));
    xcb_flush(x11());
    QTest::qWait(500);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(x11(), xcb_get_geometry(x11(), window), nullptr);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, 293);
    EXPECT_EQ(geometry->height, 217);
    free(geometry);
    EXPECT_EQ(form->size(), QSize(293, 217));
    EXPECT_FALSE(form->isMaximized());
}

} // namespace
