// window_first_paint: the window's cold start, from launching the program
// until its first pixels, beside its floor (a bare WebKitGTK window of the
// same size showing a static page, launched and watched the same way).
//
//   window_first_paint [--rounds N] [--app PATH] [--floor PATH] [--shots DIR]
//
// Runs its own Xvfb (black root, so a window not yet drawn reads as one flat
// colour), writes the heavy plan with generate-heavy-plan beside this program,
// then launches the program and the floor alternately, each as a fresh
// process with the same environment, after one unmeasured launch of each.
// The first pixels are watched from outside: the X server reports every
// drawing into the new top-level window (DAMAGE), and the window's content is
// read back (XGetImage) after each one, and every 10 ms besides, until it
// shows a page (see read_if_drawn): the program's start-up splash does not
// count, its first view does. The time is that of the report that led to the
// reading. --shots writes each program's first drawing of the first round as
// a PPM picture. --app measures another build of the program (an older one,
// say) against the same floor.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/window/window_bench.h"

namespace {

using namespace window_bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr std::size_t kMinColours = 8;
// Every second pixel of every second row is read: a page's text and shapes
// are wider than that.
constexpr int kSampleStep = 2;
constexpr auto kPollEvery = std::chrono::milliseconds(10);
constexpr auto kGiveUpAfter = std::chrono::seconds(120);
constexpr double kTargetMs = 1000.0;
constexpr double kTargetRatio = 1.3;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Waits up to `limit` for the child to end; kills it past that.
void reap(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

bool child_ended(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == pid; }

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

class Watcher {
 public:
  explicit Watcher(const std::string& display) {
    dpy_ = XOpenDisplay(display.c_str());
    if (dpy_ == nullptr) die("cannot open display " + display);
    int error_base = 0;
    if (!XDamageQueryExtension(dpy_, &damage_event_, &error_base)) die("the X server has no DAMAGE extension");
    XSetErrorHandler(ignore_x_errors);
    root_ = DefaultRootWindow(dpy_);
    XSelectInput(dpy_, root_, SubstructureNotifyMask);
    protocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    delete_window_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
  }
  ~Watcher() { XCloseDisplay(dpy_); }

  struct Paint {
    double ms = 0;
    std::vector<unsigned char> rgb;  // the drawing seen, kWidth x kHeight
  };

  // Launches `argv` and waits for its first drawing; closes its window the
  // way a window manager does and waits for it to end.
  std::optional<Paint> measure(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                               bool keep_picture) {
    XSync(dpy_, True);  // drops what the last round left
    const auto t0 = Clock::now();
    const pid_t pid = spawn(argv, env);
    Window window = 0;
    Damage damage = 0;
    bool dirty = false;
    auto dirty_since = t0;
    auto last_read = t0;
    std::optional<Paint> paint;
    while (!paint && Clock::now() - t0 < kGiveUpAfter) {
      while (XPending(dpy_) > 0) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        if (ev.type == MapNotify && window == 0 && !ev.xmap.override_redirect) {
          XWindowAttributes attrs;
          if (XGetWindowAttributes(dpy_, ev.xmap.window, &attrs) && attrs.width == kWidth && attrs.height == kHeight) {
            window = ev.xmap.window;
            damage = XDamageCreate(dpy_, window, XDamageReportNonEmpty);
            dirty = true;
            dirty_since = Clock::now();
          }
        } else if (ev.type == damage_event_ + XDamageNotify && damage != 0) {
          XDamageSubtract(dpy_, damage, None, None);
          if (!dirty) dirty_since = Clock::now();
          dirty = true;
        }
      }
      const auto now = Clock::now();
      if (window != 0 && (dirty || now - last_read >= kPollEvery)) {
        const auto seen = dirty ? dirty_since : now;
        dirty = false;
        last_read = now;
        if (auto rgb = read_if_drawn(window, keep_picture)) paint = Paint{ms_between(t0, seen), std::move(*rgb)};
        continue;
      }
      if (child_ended(pid)) {
        std::fprintf(stderr, "window_first_paint: %s ended before drawing\n", argv[0].c_str());
        return std::nullopt;
      }
      pollfd pfd{ConnectionNumber(dpy_), POLLIN, 0};
      ::poll(&pfd, 1, 5);
    }
    if (damage != 0) XDamageDestroy(dpy_, damage);
    if (window != 0) close_window(window);
    reap(pid, std::chrono::seconds(20));
    if (!paint) std::fprintf(stderr, "window_first_paint: %s drew nothing within two minutes\n", argv[0].c_str());
    return paint;
  }

 private:
  // The window's pixels once it shows a page, else nothing: text or shapes
  // (at least kMinColours colours) spread over at least half its width and
  // half its height, set apart from its most common colour (the page's
  // background). A window being cleared holds two or three flat colours; a
  // splash (a logo and a spinner in the middle) covers a small box only. The
  // picture is kept only when asked for.
  std::optional<std::vector<unsigned char>> read_if_drawn(Window window, bool keep_picture) {
    XImage* image = XGetImage(dpy_, window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    const auto pixel = [&](int x, int y) -> std::uint32_t {
      if (image->bits_per_pixel == 32) {
        return reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line)[x] & 0xFFFFFFu;
      }
      return static_cast<std::uint32_t>(XGetPixel(image, x, y));
    };
    std::unordered_map<std::uint32_t, int> counts;
    for (int y = 0; y < kHeight; y += kSampleStep) {
      for (int x = 0; x < kWidth; x += kSampleStep) ++counts[pixel(x, y)];
    }
    std::optional<std::vector<unsigned char>> out;
    if (counts.size() >= kMinColours) {
      const std::uint32_t background =
          std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
      int left = kWidth, right = -1, top = kHeight, bottom = -1;
      for (int y = 0; y < kHeight; y += kSampleStep) {
        for (int x = 0; x < kWidth; x += kSampleStep) {
          if (pixel(x, y) == background) continue;
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
      }
      if (right - left >= kWidth / 2 && bottom - top >= kHeight / 2) out.emplace();
    }
    if (out && keep_picture) {
      out->reserve(static_cast<std::size_t>(kWidth) * kHeight * 3);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const std::uint32_t p = pixel(x, y);
          out->push_back(static_cast<unsigned char>(p >> 16));
          out->push_back(static_cast<unsigned char>(p >> 8));
          out->push_back(static_cast<unsigned char>(p));
        }
      }
    }
    XDestroyImage(image);
    return out;
  }

  void close_window(Window window) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = protocols_;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(delete_window_);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy_, window, False, NoEventMask, &ev);
    XFlush(dpy_);
  }

  Display* dpy_ = nullptr;
  Window root_ = 0;
  int damage_event_ = 0;
  Atom protocols_ = 0;
  Atom delete_window_ = 0;
};

void write_ppm(const fs::path& path, const std::vector<unsigned char>& rgb) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
  out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 10;
  std::error_code ec;
  const fs::path bench_dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
  fs::path app = bench_dir.parent_path() / "app" / "merivane";
  fs::path floor = bench_dir / "webkit-floor-window";
  std::optional<fs::path> shots;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--rounds" && has_value) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--app" && has_value) {
      app = fs::absolute(argv[++i]);
    } else if (arg == "--floor" && has_value) {
      floor = fs::absolute(argv[++i]);
    } else if (arg == "--shots" && has_value) {
      shots = fs::absolute(argv[++i]);
      fs::create_directories(*shots);
    } else {
      std::fprintf(stderr, "usage: window_first_paint [--rounds N] [--app PATH] [--floor PATH] [--shots DIR]\n");
      return 2;
    }
  }
  for (const fs::path& p : {app, floor}) {
    if (!fs::exists(p)) die("missing " + p.string());
  }

  const PlanFolder folder = make_plan_folder(bench_dir, "window-first-paint");
  const fs::path& work = folder.work;
  const fs::path& plan = folder.plan;

  const Xvfb xvfb = start_xvfb();
  // Both programs get the same environment: a private X server, and data and
  // cache folders of their own that live across rounds, as a user's do.
  std::vector<std::string> env = current_env();
  std::erase_if(env, [](const std::string& kv) {
    for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=", "XDG_CONFIG_HOME=",
                             "MERIVANE_DB=", "GDK_BACKEND=", "ASAN_OPTIONS="}) {
      if (kv.starts_with(name)) return true;
    }
    return false;
  });
  env.push_back("DISPLAY=" + xvfb.display);
  env.push_back("GDK_BACKEND=x11");
  env.push_back("XDG_DATA_HOME=" + folder.data_home.string());
  env.push_back("XDG_CACHE_HOME=" + (work / "cache-home").string());
  env.push_back("XDG_CONFIG_HOME=" + (work / "config-home").string());
  env.push_back("MERIVANE_DB=" + plan.string());
  // A sanitized build: GTK and WebKit hold memory until the process ends.
  env.push_back("ASAN_OPTIONS=detect_leaks=0");

  auto watcher = std::make_unique<Watcher>(xvfb.display);
  auto run = [&](const fs::path& program, bool keep_picture) -> std::optional<Watcher::Paint> {
    if (program == app) {
      for (int waited = 0; other_copy_running(); ++waited) {
        if (waited == 0) std::fprintf(stderr, "window_first_paint: waiting for another copy of the program to end\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    }
    auto paint = watcher->measure({program.string()}, env, keep_picture);
    // Lets the last copy's web processes go before the next launch.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return paint;
  };

  std::printf("window_first_paint: %s against %s, %d rounds, under Xvfb %s\n", app.c_str(), floor.c_str(), rounds,
              xvfb.display.c_str());
  std::fflush(stdout);
  // One unmeasured launch of each: the libraries into the page cache, the
  // data folders made.
  if (!run(app, false) || !run(floor, false)) die("the warm-up launch failed");

  std::vector<double> app_ms;
  std::vector<double> floor_ms;
  for (int r = 1; r <= rounds; ++r) {
    const bool keep = shots.has_value() && r == 1;
    // The order changes every round, so neither always runs on a machine the
    // other has just warmed.
    std::optional<Watcher::Paint> a;
    std::optional<Watcher::Paint> f;
    if (r % 2 == 1) {
      a = run(app, keep);
      f = run(floor, keep);
    } else {
      f = run(floor, keep);
      a = run(app, keep);
    }
    if (!a || !f) die("round " + std::to_string(r) + " failed");
    if (keep) {
      write_ppm(*shots / "merivane-first-paint.ppm", a->rgb);
      write_ppm(*shots / "floor-first-paint.ppm", f->rgb);
    }
    app_ms.push_back(a->ms);
    floor_ms.push_back(f->ms);
    std::printf("round %2d: window %7.1f ms   floor %7.1f ms   ratio %.2f\n", r, a->ms, f->ms, a->ms / f->ms);
    std::fflush(stdout);
  }

  const double a = median(app_ms);
  const double f = median(floor_ms);
  std::printf("median:   window %7.1f ms   floor %7.1f ms   ratio %.2f\n", a, f, a / f);
  std::printf("range:    window %.1f to %.1f ms, floor %.1f to %.1f ms\n",
              *std::min_element(app_ms.begin(), app_ms.end()), *std::max_element(app_ms.begin(), app_ms.end()),
              *std::min_element(floor_ms.begin(), floor_ms.end()), *std::max_element(floor_ms.begin(), floor_ms.end()));
  std::printf("target:   window <= %.0f ms and <= %.1f x floor: %s\n", kTargetMs, kTargetRatio,
              a <= kTargetMs && a <= kTargetRatio * f ? "met" : "not met");

  watcher.reset();
  stop_xvfb(xvfb);
  fs::remove_all(work, ec);
  return 0;
}
