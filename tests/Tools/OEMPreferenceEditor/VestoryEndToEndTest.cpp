// The built editor under a real X server (CTest runs this under xvfb-run):
// it starts, shows its fixed window over the preferences of the data folder,
// is photographed, and closes on the window manager's request without saving.

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <QImage>

#include "Tools/OEMPreferenceEditor/OEMPrefs.h"
#include "fixtures/FileBytes.h"
#include "fixtures/TempDataHome.h"
#include "fixtures/TestEnv.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kStartWait = 60s;  // generous: a sanitizer build on a loaded machine

struct XcbDeleter {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The started program, killed and reaped if the test ends early.
class Child
{
public:
    explicit Child(const std::string& path)
    {
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        if (posix_spawn(&m_pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) {
            m_pid = -1;
        }
    }
    ~Child()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t Pid() const { return m_pid; }

    // The exit status once it ended within the wait, else nothing.
    std::optional<int> WaitExit(std::chrono::seconds wait)
    {
        const auto deadline = Clock::now() + wait;
        while (Clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }

private:
    pid_t m_pid = -1;
};

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string TextProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property)
{
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr));
    if (!r || r->format != 8) {
        return {};
    }
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
}

uint32_t CardinalProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property)
{
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) {
        return 0;
    }
    return *static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
}

// The viewable top-level window of `pid` titled `title`, or none.
std::optional<xcb_window_t> FindWindow(xcb_connection_t* c, xcb_window_t root, pid_t pid, const std::string& title)
{
    const xcb_atom_t netWmPid = Atom(c, "_NET_WM_PID");
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) {
        return std::nullopt;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t w = children[i];
        Reply<xcb_get_window_attributes_reply_t> attrs(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        if (attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE &&
            CardinalProperty(c, w, netWmPid) == static_cast<uint32_t>(pid) &&
            TextProperty(c, w, XCB_ATOM_WM_NAME) == title) {
            return w;
        }
    }
    return std::nullopt;
}

// The window's pixels (depth 24, 32 bits a pixel as the server keeps them).
QImage Photograph(xcb_connection_t* c, xcb_window_t w, int width, int height)
{
    Reply<xcb_get_image_reply_t> r(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, static_cast<uint16_t>(width),
                      static_cast<uint16_t>(height), ~0u),
        nullptr));
    if (!r || r->depth != 24 || xcb_get_image_data_length(r.get()) < width * height * 4) {
        return {};
    }
    return QImage(xcb_get_image_data(r.get()), width, height, width * 4, QImage::Format_RGB32).copy();
}

std::size_t DistinctColours(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            colours.insert(image.pixel(x, y));
        }
    }
    return colours.size();
}

TEST(VestoryEndToEndTest, ShowsItsWindowAndClosesWithoutSaving)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        HALVEX_SKIP_OR_FAIL("no X server: run under xvfb-run");
    }
    std::unique_ptr<xcb_connection_t, XcbDeleter> x(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(x.get()) != 0) {
        HALVEX_SKIP_OR_FAIL(std::string("cannot connect to X display ") + display);
    }
    const std::string program = halvex::test::BinDir() + "/Vestory";
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;

    TempDataHome home;
    ASSERT_TRUE(home.MakeDataFolder());
    sOEMPrefs prefs = OEMDefaults();
    prefs.scanInterval = 45;
    SetOEMText(prefs.appName, u"End To End");
    const auto encoded = EncodeOEMPrefs(prefs);
    const std::vector<uint8_t> before(encoded.begin(), encoded.end());
    const auto path = home.DataFolder() / "OEMPrefs.dat";
    WriteBytes(path, before);

    setenv("QT_QPA_PLATFORM", "xcb", 1);
    Child vestory(program);
    ASSERT_GT(vestory.Pid(), 0);

    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data->root;
    std::optional<xcb_window_t> window;
    for (auto deadline = Clock::now() + kStartWait; !window && Clock::now() < deadline;) {
        window = FindWindow(x.get(), root, vestory.Pid(), "OEM Preference Editor");
        if (!window) {
            ASSERT_FALSE(vestory.WaitExit(0s).has_value()) << "Vestory ended early";
            std::this_thread::sleep_for(50ms);
        }
    }
    ASSERT_TRUE(window.has_value()) << "no window titled \"OEM Preference Editor\"";

    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), *window), nullptr));
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, 408);
    EXPECT_EQ(geometry->height, 500);

    // Painted once the form shows more than a plain ground.
    QImage shot;
    for (auto deadline = Clock::now() + 20s; Clock::now() < deadline; std::this_thread::sleep_for(100ms)) {
        shot = Photograph(x.get(), *window, geometry->width, geometry->height);
        if (DistinctColours(shot) > 20) {
            break;
        }
    }
    EXPECT_GT(DistinctColours(shot), 20u);
    const std::string dir = halvex::test::ArtefactDir();
    if (!dir.empty() && !shot.isNull()) {
        EXPECT_TRUE(shot.save(QString::fromStdString(dir + "/vestory_xvfb_window.png"), "PNG"));
    }

    // Closed as a window manager closes it: the program ends, nothing saved.
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = *window;
    close.type = Atom(x.get(), "WM_PROTOCOLS");
    close.data.data32[0] = Atom(x.get(), "WM_DELETE_WINDOW");
    close.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x.get(), 0, *window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
    xcb_flush(x.get());
    EXPECT_EQ(vestory.WaitExit(30s), std::optional<int>(0));
    EXPECT_EQ(ReadBytes(path), before);
}

} // namespace
