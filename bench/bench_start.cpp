// Start of a real program to its first painted window, timed from outside:
// the program is started as a user starts it, and the clock stops when a
// window of its process is mapped on the X server and holds a painted
// picture. Programs are started in turns, so that a change in the machine's
// load weighs on all of them alike.
//
//   bench_start COUNT PROGRAM [ARGS...] -- PROGRAM [ARGS...]
//
// prints, per program, the median start time of COUNT starts and the
// resident memory of the last start after it idled for two seconds, and the
// ratio of the first program's median to the second's.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

struct TProgram
{
    std::vector<std::string> Args;
    std::vector<double> Starts; // ms
    long IdleKb = 0;
};

xcb_atom_t Atom(xcb_connection_t *c, const char *name)
{
    const auto cookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<uint32_t> WindowPid(xcb_connection_t *c, xcb_window_t window, xcb_atom_t pidAtom)
{
    const auto cookie = xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, cookie, nullptr), &std::free);
    if (!reply || xcb_get_property_value_length(reply.get()) != 4)
        return std::nullopt;
    return *static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
}

// Whether the window shows a picture: its pixels are not all alike.
bool Painted(xcb_connection_t *c, xcb_window_t window)
{
    const auto geometryCookie = xcb_get_geometry(c, window);
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, geometryCookie, nullptr), &std::free);
    if (!geometry || geometry->width < 2 || geometry->height < 2)
        return false;
    const auto cookie =
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
        xcb_get_image_reply(c, cookie, nullptr), &std::free);
    if (!image)
        return false;
    // 32 bits a pixel at the depth of 24 the benchmark's X server runs.
    const auto *pixels = reinterpret_cast<const uint32_t *>(xcb_get_image_data(image.get()));
    const int count = xcb_get_image_data_length(image.get()) / 4;
    if (count < 4)
        return false;
    // A window that shows only the black of the screen behind it (the X
    // server runs with a black root) has one colour; a painted one has its
    // picture, of which more than one pixel in a hundred differ from the
    // first.
    const uint32_t first = pixels[0] & 0xffffffu;
    const auto differ =
        std::count_if(pixels, pixels + count, [first](uint32_t p) { return (p & 0xffffffu) != first; });
    return differ > count / 100;
}

long ResidentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

pid_t Launch(const std::vector<std::string> &args)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::perror(argv[0]);
        ::_exit(127);
    }
    return pid;
}

void End(pid_t pid)
{
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Starts the program and waits for its painted window; the time in ms, or
// a negative number when none came within 20 s.
double TimeStart(xcb_connection_t *c, xcb_atom_t pidAtom, TProgram &program, bool measureMemory)
{
    // Map events of the root's children from before this start are old.
    for (xcb_generic_event_t *e; (e = xcb_poll_for_event(c));)
        std::free(e);
    const auto started = Clock::now();
    const pid_t pid = Launch(program.Args);
    std::vector<xcb_window_t> mapped;
    double ms = -1;
    while (Clock::now() - started < std::chrono::seconds(20)) {
        while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY)
                mapped.push_back(reinterpret_cast<xcb_map_notify_event_t *>(e)->window);
            std::free(e);
        }
        bool done = false;
        for (xcb_window_t window : mapped) {
            const auto owner = WindowPid(c, window, pidAtom);
            if (owner && pid_t(*owner) == pid && Painted(c, window)) {
                done = true;
                break;
            }
        }
        if (done) {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            break;
        }
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (measureMemory && ms >= 0) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        program.IdleKb = ResidentKb(pid);
    }
    End(pid);
    return ms;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_start COUNT PROGRAM [ARGS...] -- PROGRAM [ARGS...]\n");
        return 2;
    }
    const int count = std::max(1, std::atoi(argv[1]));
    std::vector<TProgram> programs(1);
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            programs.emplace_back();
        else
            programs.back().Args.emplace_back(argv[i]);
    }
    if (programs.size() != 2 || programs[0].Args.empty() || programs[1].Args.empty()) {
        std::fprintf(stderr, "bench_start: two programs, split by --\n");
        return 2;
    }
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "bench_start: no X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    const xcb_atom_t pidAtom = Atom(c, "_NET_WM_PID");

    // One start of each first fills the file cache; it is not counted.
    for (TProgram &program : programs)
        if (TimeStart(c, pidAtom, program, false) < 0) {
            std::fprintf(stderr, "bench_start: %s showed no window\n", program.Args[0].c_str());
            return 1;
        }
    for (int i = 0; i < count; ++i)
        for (TProgram &program : programs) {
            const double ms = TimeStart(c, pidAtom, program, i == count - 1);
            if (ms >= 0)
                program.Starts.push_back(ms);
        }
    // The fastest start says what the program itself costs when nothing
    // else on the machine gets in its way; the median, what a user sees.
    for (const TProgram &program : programs)
        std::printf("%-12s median %6.1f ms, fastest %6.1f ms of %zu starts, idle memory %5.1f MB\n",
            program.Args[0].substr(program.Args[0].rfind('/') + 1).c_str(), Median(program.Starts),
            program.Starts.empty() ? 0.0 : *std::min_element(program.Starts.begin(), program.Starts.end()),
            program.Starts.size(), double(program.IdleKb) / 1024.0);
    const auto fastest = [](const TProgram &program) {
        return program.Starts.empty() ? 0.001
                                      : *std::min_element(program.Starts.begin(), program.Starts.end());
    };
    std::printf("start ratio %.2fx of the medians, %.2fx of the fastest (aim 1.10x); idle memory %.1f MB "
                "(aim 40 MB)\n",
        Median(programs[0].Starts) / std::max(0.001, Median(programs[1].Starts)),
        fastest(programs[0]) / std::max(0.001, fastest(programs[1])), double(programs[0].IdleKb) / 1024.0);
    xcb_disconnect(c);
    return 0;
}
