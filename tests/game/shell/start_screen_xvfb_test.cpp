// The game executable end to end on a real X server (Xvfb, 1024 x 768): the
// screen photographed with ImageMagick against the start-screen golden, a
// click on the button through xdotool, a second copy that hands over to the
// first, "--multiple", a start after the first copy was killed outright, and
// SIGTERM ending the program with status 0 and its log written to the end.
//
// Each step waits for what the game reports in its log (the screen that came
// on top, a panel at rest, a hint shown, a bed dug, a potion brewed, a level
// bought), each report after the one the step before waited for. A press
// is made once: the X server queues it for the game, however busy, and a
// press goes to what lies under it. Pictures are compared only where the
// picture is the subject, after the game has reported what it shows; the
// bound of a wait only ends a wait for something that never comes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/cipher.h"
#include "engine/core/settings.h"
#include "engine/platform/folders.h"
#include "engine/sys/posix/process.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"
#include "tests/support/xvfb_server.h"

namespace fs = std::filesystem;

namespace {

// Largest channel difference allowed per pixel against the golden: the X
// server shows the same software-rendered frame as the headless run, so the
// margin only covers rasteriser rounding (see start_screen_test.cpp).
constexpr int kScreenTolerance = 24;

// Where the line of text and the title sit on the 1024 x 768 screen (the
// 520 x 300 panel is centred), and the middle of the "Next" button.
const TRect kLineArea(252, 384, 772, 408);
const TRect kTitleArea(252, 264, 772, 324);
constexpr int kButtonX = 512, kButtonY = 462;
// The main menu's "Samples" button, its "Trophies" picture button and the
// trophy room's "Back" button.
constexpr int kSamplesX = 80, kSamplesY = 730;
constexpr int kTrophiesX = 512, kTrophiesY = 492;
constexpr int kTrophyBackX = 512, kTrophyBackY = 698;
// The game draws its own mouse pointer; the test parks the X pointer in the
// bottom-right corner, and the few pixels of it there are left out of
// whole-screen comparisons.
constexpr int kParkX = 1023, kParkY = 767;
const TRect kParkArea(992, 736, 1024, 768);

// The screenshot with the parked pointer's corner taken from the golden.
rtest::Image WithoutPointer(rtest::Image shot, const rtest::Image& golden) {
  if (shot.width != golden.width || shot.height != golden.height) return shot;
  for (int y = kParkArea.top; y < kParkArea.bottom; ++y) {
    for (int x = kParkArea.left; x < kParkArea.right; ++x) shot.At(x, y) = golden.At(x, y);
  }
  return shot;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Polls a condition until it holds. The bound only ends a wait for something
// that never comes: it is far beyond what a busy two-core machine needs, and no
// test measures time with it. Between tries the test rests at least as long as
// the try took (a screenshot takes a good part of a core), so that the game
// under test keeps most of a small machine.
template <class F>
bool PollUntil(F condition, int seconds = 300) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    const auto start = std::chrono::steady_clock::now();
    if (condition()) return true;
    std::this_thread::sleep_for(std::max<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(50), std::chrono::steady_clock::now() - start));
  }
  return condition();
}

using thornmere_test::OnPath;

// Pixels of `a` inside `area` that differ from `b` by more than the tolerance.
int DifferingPixels(const rtest::Image& a, const rtest::Image& b, const TRect& area) {
  if (a.width != b.width || a.height != b.height) return -1;
  int bad = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      const uint32_t p = a.At(x, y), q = b.At(x, y);
      for (int s = 0; s < 24; s += 8) {
        if (std::abs(int((p >> s) & 0xFF) - int((q >> s) & 0xFF)) > kScreenTolerance) {
          ++bad;
          break;
        }
      }
    }
  }
  return bad;
}

// The mean of the channels' differences between `a` and `b` inside `area`
// (a change of shade that stays under the per-pixel tolerance shows here).
double MeanDifference(const rtest::Image& a, const rtest::Image& b, const TRect& area) {
  if (a.width != b.width || a.height != b.height || a.width < area.right || a.height < area.bottom)
    return 255.0;
  double sum = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      for (int s = 0; s < 24; s += 8)
        sum += std::abs(int((a.At(x, y) >> s) & 0xFF) - int((b.At(x, y) >> s) & 0xFF));
  return sum / (3.0 * (area.right - area.left) * (area.bottom - area.top));
}

// The cheat code that turns the debug keys on for this computer: its id
// enciphered with the key the game uses while it sets none of its own.
std::string CheatCodeForThisComputer() {
  const TString id = GetComputerId();
  TCipher cipher{TString(kDevelopmentEncryptionKey)};
  const int size = cipher.Encrypt(id.CStr(), int(id.Length()) + 1, nullptr, 0, true);
  std::string code(size_t(size > 0 ? size : 0), '\0');
  if (size <= 0 || cipher.Encrypt(id.CStr(), int(id.Length()) + 1, code.data(), size, true) != 0) return "";
  code.resize(code.find('\0'));
  return code;
}

class StartScreenXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb cannot start here: it is not installed";
    for (const char* tool : {"xdotool", "import"}) ASSERT_TRUE(OnPath(tool)) << tool << " is not installed";
    const char* bin = std::getenv("THORNMERE_BIN_DIR");
    game_ = fs::absolute(std::string(bin ? bin : ".") + "/thornmere");
    ASSERT_TRUE(fs::exists(game_)) << game_;
    root_ = thornmere_test::ScratchFolder("start-xvfb");
    for (const char* sub : {"data", "data2", "run", "capture"}) fs::create_directories(root_ / sub);
    ASSERT_TRUE(rtest::ReadPng(rtest::GoldenPath("start_screen"), &golden_));
    StartServer();
  }
  void TearDown() override {
    for (int pid : games_) {
      if (!sys::ChildHasEnded(pid, nullptr)) {
        sys::KillChild(pid);
        sys::WaitForChild(pid);
      }
    }
    xvfb_.Stop();
    std::error_code error;
    fs::remove_all(root_, error);
  }

  // An X server of the screen's size that lives until TearDown.
  void StartServer() {
    if (!xvfb_.Start(root_ / "capture", "1024x768x24")) {
      ASSERT_FALSE(HasFailure());
      GTEST_SKIP() << "Xvfb could not start here: " << xvfb_.Errors();
    }
    xenv_ = {"DISPLAY=" + xvfb_.Display()};
  }

  // The game with its own data folders (`data` names the per-user root);
  // every copy shares the lock folder. Returns its process id. It starts
  // alone on its data root: it writes the log there afresh, the waits for
  // its reports start at the log's beginning, and the log of the copy before
  // it is kept aside (as "logfile-before-<name>.txt").
  int StartGame(const std::string& name, const std::string& data, const std::vector<std::string>& args = {}) {
    const fs::path old = LogPath(data);
    std::error_code error;
    if (!old.empty()) fs::rename(old, old.parent_path() / ("logfile-before-" + name + ".txt"), error);
    read_[data] = 0;
    awaitFocus_.insert(data);
    return StartCopy(name, data, args);
  }
  // A copy beside one that runs on the same data root (which keeps its log).
  int StartCopy(const std::string& name, const std::string& data, const std::vector<std::string>& args = {}) {
    sys::ProcessOptions o;
    o.argv = {game_.string()};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    // The samples open from the main menu's "Samples" button, shown with
    // the cheat setting on.
    o.argv.push_back("options=cheatmode=1");
    o.extraEnv = xenv_;
    o.extraEnv.insert(
        o.extraEnv.end(),
        {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + (root_ / data).string(),
         "XDG_RUNTIME_DIR=" + (root_ / "run").string(),
         "LSAN_OPTIONS=suppressions=" + thornmere_test::SourceDir() + "/tests/data/window-demo/lsan.supp"});
    o.stdoutPath = (root_ / "capture" / (name + ".out")).string();
    o.stderrPath = (root_ / "capture" / (name + ".err")).string();
    int pid = 0;
    std::string error;
    EXPECT_TRUE(sys::StartProcess(o, &pid, &error)) << error;
    if (pid > 0) games_.push_back(pid);
    return pid;
  }

  // The log of the copy that uses the data root `data` (empty before it has one).
  fs::path LogPath(const std::string& data) {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root_ / data, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (it->path().filename() == "logfile.txt") return it->path();
    }
    return {};
  }
  std::string Log(const std::string& data) {
    const fs::path path = LogPath(data);
    return path.empty() ? std::string() : ReadFile(path);
  }

  // Waits until the log of the copy on the data root `data` holds a whole
  // line with `text` past the line the previous wait there found, and moves
  // past it: each wait is for what the game reports after what the step
  // before waited for.
  bool Reported(const std::string& text, const std::string& data = "data") {
    std::size_t& from = read_[data];
    std::size_t end = std::string::npos;
    const bool seen = PollUntil([&] {
      const std::string log = Log(data);
      const std::size_t at = log.find(text, std::min(from, log.size()));
      end = at == std::string::npos ? at : log.find('\n', at);
      return end != std::string::npos;
    });
    if (seen) from = end + 1;
    return seen;
  }
  // The game has drawn a frame with that dialog on top. The first screen of
  // a copy just started is waited for with its window's focus too: until the
  // game has the focus, a press is the click that activates the window and
  // the game drops it (the X server gives a new window the focus a moment
  // after it shows, and a busy game may draw its first screens before that).
  bool ScreenShown(const std::string& name, const std::string& data = "data") {
    if (!Reported("Screen: \"" + name + "\" shown", data)) return false;
    if (awaitFocus_.erase(data) == 0) return true;
    const bool focused = PollUntil([&] {
      const std::string log = Log(data);
      const std::size_t at = log.rfind("Window focus ");
      return at != std::string::npos && log.compare(at, 19, "Window focus gained") == 0;
    });
    EXPECT_TRUE(focused) << "the game's window never had the focus\n" << Log(data);
    return focused;
  }
  // The log past the line the latest wait found (what came after it).
  std::string Unread(const std::string& data = "data") {
    const std::string log = Log(data);
    return log.substr(std::min(read_[data], log.size()));
  }

  // Runs an X tool to its end; its exit status.
  int RunTool(const std::vector<std::string>& argv) {
    sys::ProcessOptions o;
    o.argv = {"timeout", "60"};
    o.argv.insert(o.argv.end(), argv.begin(), argv.end());
    o.extraEnv = xenv_;
    o.stdoutPath = (root_ / "capture" / "tool.out").string();
    o.stderrPath = (root_ / "capture" / "tool.err").string();
    int pid = 0;
    std::string error;
    if (!sys::StartProcess(o, &pid, &error)) {
      ADD_FAILURE() << error;
      return -1;
    }
    return sys::WaitForChild(pid);
  }

  // The whole screen as the X server shows it.
  bool Screenshot(rtest::Image* out) {
    const fs::path shot = root_ / "capture" / "screen.png";
    fs::remove(shot);
    if (RunTool({"import", "-window", "root", "-depth", "8", "png:" + shot.string()}) != 0) return false;
    return rtest::ReadPng(shot.string(), out);
  }

  // A click: the pointer comes onto the spot (a small last step), then
  // presses, once.
  void Click(int x, int y) {
    RunTool({"xdotool", "mousemove", "--sync", std::to_string(x - 4), std::to_string(y - 4)});
    RunTool({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
    RunTool({"xdotool", "click", "1"});
  }
  // The pointer to the spot (a small last step, so that the game sees a
  // motion even when it is there already).
  void MoveTo(int x, int y) {
    RunTool({"xdotool", "mousemove", "--sync", std::to_string(x - 4), std::to_string(y - 4)});
    RunTool({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
  }
  // The pointer parked in the bottom-right corner.
  void Park() { MoveTo(kParkX, kParkY); }
  // What came by itself (a card, a medal) takes a press a person's
  // reaction time after it came, which the game reports.
  bool PressesTakenAgain() { return Reported("input: presses are taken again"); }
  // A fresh garden's welcome: its OK once the panel is reported, then the
  // tutorial's first hint, skipped, until it is reported gone.
  void AnswerTheWelcome() {
    ASSERT_TRUE(Reported("Panel: \"blight_mirror_dlg\" shown")) << "no welcome\n" << Unread();
    Click(512, 499);
    ASSERT_TRUE(Reported("hints: \"hint_group_welcome\" shown")) << "no tutorial hint\n" << Unread();
    Click(412, 382);
    ASSERT_TRUE(Reported("hints: \"hint_group_welcome\" gone")) << "the hint stays\n" << Unread();
  }

  // Two screenshots taken one right after the other; the later one in *out.
  // Whether a part of the screen stands still is judged on such a pair: the
  // butterflies and sparkles that fly over some screens move the less, the
  // shorter the time between the two pictures.
  bool ScreenshotPair(rtest::Image* before, rtest::Image* out) {
    return Screenshot(before) && Screenshot(out) && before->width == out->width &&
           before->height == out->height;
  }

  // The main menu (once the game reports it) and its "Samples" button, which
  // opens the start screen: true once the game reports that. The pointer is
  // parked after the press.
  bool OpenStartScreen(const std::string& data = "data") {
    if (!ScreenShown("dialogs/mainmenu.lua", data)) return false;
    Click(kSamplesX, kSamplesY);
    Park();
    return ScreenShown("dialogs/start.lua", data);
  }
  // The start screen, which the game has reported, as the X server shows it
  // once its frame has arrived: the golden (the parked pointer's corner left
  // out); the last screenshot in *out.
  bool StartScreenMatches(rtest::Image* out) {
    const TRect all(0, 0, golden_.width, golden_.height);
    return PollUntil([&] {
      if (!Screenshot(out)) return false;
      *out = WithoutPointer(*out, golden_);
      return DifferingPixels(*out, golden_, all) == 0;
    });
  }

  // The game with the debug keys on, the pointer parked, the first player
  // chosen, up to its start screen; its process id in *game. Its output is
  // "<name>.err" in the capture folder.
  void StartWithDebugKeys(const std::string& name, int* game) {
    const std::string cheat = CheatCodeForThisComputer();
    ASSERT_FALSE(cheat.empty());
    Park();
    *game = StartGame(name, "data", {"--cheat", cheat});
    ASSERT_TRUE(ChooseFirstPlayer("data"));
    ASSERT_TRUE(OpenStartScreen()) << ReadFile(root_ / "capture" / (name + ".err")) << Log("data");
  }

  // A fresh data folder has no player: the game opens on the player choice.
  // Once the game reports it, types the name and Enter, as a new player
  // does, and waits until the log says the player is current; then parks the
  // pointer (the game places its cursor where the last motion it saw put it).
  bool ChooseFirstPlayer(const std::string& data, const std::string& name = "Ann") {
    if (!ScreenShown("dialogs/chooseplayer.lua", data)) {
      ADD_FAILURE() << "the player choice did not show\n" << Log(data);
      return false;
    }
    if (RunTool({"xdotool", "type", "--delay", "50", name}) != 0) return false;
    if (RunTool({"xdotool", "key", "Return"}) != 0) return false;
    const bool current = Reported("profiles: player 0 is current", data);
    EXPECT_TRUE(current) << "typing the name made no player\n" << Log(data);
    Park();
    return current;
  }

  // The top-level windows of a process that take part in the window
  // manager's close protocol (WM_DELETE_WINDOW): with `close`, each is asked
  // to close, as a window manager passes on a click on the close box (a
  // client message); without, their ids are written to the tool's output
  // (Python's ctypes over libX11). True when there was one.
  bool ClientWindowsOf(int pid, bool close) {
    static const char* const kScript = R"(
import ctypes, sys
from ctypes import POINTER, Structure, Union, byref, c_char_p, c_int, c_long, c_ubyte, c_uint, c_ulong, c_void_p
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype, x.XOpenDisplay.argtypes = c_void_p, [c_char_p]
x.XDefaultRootWindow.restype, x.XDefaultRootWindow.argtypes = c_ulong, [c_void_p]
x.XInternAtom.restype, x.XInternAtom.argtypes = c_ulong, [c_void_p, c_char_p, c_int]
x.XQueryTree.argtypes = [c_void_p, c_ulong, POINTER(c_ulong), POINTER(c_ulong), POINTER(POINTER(c_ulong)),
                         POINTER(c_uint)]
x.XGetWindowProperty.argtypes = [c_void_p, c_ulong, c_ulong, c_long, c_long, c_int, c_ulong, POINTER(c_ulong),
                                 POINTER(c_int), POINTER(c_ulong), POINTER(c_ulong), POINTER(POINTER(c_ubyte))]
x.XGetWMProtocols.argtypes = [c_void_p, c_ulong, POINTER(POINTER(c_ulong)), POINTER(c_int)]
x.XSendEvent.argtypes = [c_void_p, c_ulong, c_int, c_long, c_void_p]
x.XFree.argtypes = [c_void_p]
x.XFlush.argtypes = x.XCloseDisplay.argtypes = [c_void_p]

class ClientMessage(Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int), ("display", c_void_p),
                ("window", c_ulong), ("message_type", c_ulong), ("format", c_int), ("l", c_long * 5)]

class Event(Union):
    _fields_ = [("xclient", ClientMessage), ("pad", c_long * 24)]

d = x.XOpenDisplay(None)
if not d:
    sys.exit(2)
pid, close = int(sys.argv[1]), sys.argv[2] == "close"
net_wm_pid = x.XInternAtom(d, b"_NET_WM_PID", 0)
protocols = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
delete = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)

def pid_of(w):
    kind, fmt, n, after = c_ulong(), c_int(), c_ulong(), c_ulong()
    data = POINTER(c_ubyte)()
    if x.XGetWindowProperty(d, w, net_wm_pid, 0, 1, 0, 6, byref(kind), byref(fmt), byref(n), byref(after),
                            byref(data)) != 0 or not data:
        return None
    value = ctypes.cast(data, POINTER(c_ulong))[0] if n.value == 1 and fmt.value == 32 else None
    x.XFree(data)
    return value

def takes_delete(w):
    atoms, n = POINTER(c_ulong)(), c_int()
    if not x.XGetWMProtocols(d, w, byref(atoms), byref(n)):
        return False
    found = any(atoms[i] == delete for i in range(n.value))
    x.XFree(atoms)
    return found

root_, parent, children, count = c_ulong(), c_ulong(), POINTER(c_ulong)(), c_uint()
x.XQueryTree(d, x.XDefaultRootWindow(d), byref(root_), byref(parent), byref(children), byref(count))
sent = 0
for i in range(count.value):
    w = children[i]
    if pid_of(w) != pid or not takes_delete(w):
        continue
    sent += 1
    if not close:
        print(w)
        continue
    e = Event()
    e.xclient.type, e.xclient.window, e.xclient.message_type, e.xclient.format = 33, w, protocols, 32
    e.xclient.l[0], e.xclient.l[1] = delete, 0
    x.XSendEvent(d, w, 0, 0, byref(e))
if children:
    x.XFree(children)
x.XFlush(d)
x.XCloseDisplay(d)
sys.exit(0 if sent else 1)
)";
    return RunTool({"/usr/bin/python3", "-c", kScript, std::to_string(pid), close ? "close" : "list"}) == 0;
  }
  // The player gives the program's window the focus (as a window manager
  // does when it is clicked).
  bool FocusWindowOf(int pid) {
    if (!ClientWindowsOf(pid, false)) return false;
    std::istringstream ids(ReadFile(root_ / "capture" / "tool.out"));
    std::string id;
    return (ids >> id) && RunTool({"xdotool", "windowfocus", "--sync", id}) == 0;
  }

  // Waits for the program to end; its exit status, or -1 when it did not.
  int WaitForExit(int pid) {
    int status = -1;
    if (!PollUntil([&] { return sys::ChildHasEnded(pid, &status); })) return -1;
    return status;
  }

  fs::path game_, root_;
  rtest::Image golden_;
  thornmere_test::XvfbServer xvfb_;
  std::vector<std::string> xenv_;
  std::vector<int> games_;
  // Per data root: where in its log the next wait for a report looks from.
  std::map<std::string, std::size_t> read_;
  std::set<std::string> awaitFocus_;  // data roots of copies whose window has yet to get the focus
};

// The first copy asks for a player, then shows the main menu; a click on its
// "Trophies" picture button (the object manager takes it) opens the trophy
// room, whose "Back" returns. The samples' start screen matches its golden,
// and a click on its button changes the line of text. A second copy asks the
// first to come forward and ends; "--multiple" runs beside it; a start after
// the first copy was killed outright runs; SIGTERM ends it with status 0.
TEST_F(StartScreenXvfb, ScreenClickSecondCopyMultipleKillAndTerminate) {
  Park();
  const int first = StartGame("first", "data");
  ASSERT_TRUE(ChooseFirstPlayer("data"));
  ASSERT_TRUE(ScreenShown("dialogs/mainmenu.lua"))
      << ReadFile(root_ / "capture" / "first.err") << Log("data");
  Click(kTrophiesX, kTrophiesY);
  EXPECT_TRUE(ScreenShown("dialogs/trophyroom.lua")) << "the trophy room did not open\n" << Log("data");
  Click(kTrophyBackX, kTrophyBackY);
  Park();

  // The samples' start screen.
  ASSERT_TRUE(OpenStartScreen()) << Log("data");
  rtest::Image screen;
  const bool shown = StartScreenMatches(&screen);
  EXPECT_TRUE(rtest::MatchesGolden("start_screen", screen, kScreenTolerance, false))
      << ReadFile(root_ / "capture" / "first.err") << Log("data");
  ASSERT_TRUE(shown);

  // A click on the button changes the line of text and leaves the title.
  Click(kButtonX, kButtonY);
  rtest::Image clicked;
  EXPECT_TRUE(PollUntil([&] {
    return Screenshot(&clicked) && DifferingPixels(clicked, golden_, kLineArea) > 100;
  })) << "the line did not change";
  EXPECT_EQ(DifferingPixels(clicked, golden_, kTitleArea), 0);
  Park();

  // A second copy asks the first to come forward and ends with status 0;
  // the first says so in its log.
  const int second = StartCopy("second", "data");
  EXPECT_EQ(WaitForExit(second), 0) << ReadFile(root_ / "capture" / "second.err");
  EXPECT_TRUE(Reported("Another copy was started")) << Log("data");

  // "--multiple" runs beside it (its own data folder, the same lock).
  const int multiple = StartGame("multiple", "data2", {"--multiple"});
  // Its window is shown while the first copy's is (the signal handlers are in
  // place by then).
  EXPECT_TRUE(PollUntil([&] {
    return RunTool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(multiple)}) == 0;
  })) << ReadFile(root_ / "capture" / "multiple.err")
      << Log("data2");
  EXPECT_TRUE(Reported("thornmere, version", "data2")) << Log("data2");
  EXPECT_FALSE(sys::ChildHasEnded(first, nullptr));
  EXPECT_FALSE(sys::ChildHasEnded(multiple, nullptr));
  sys::TerminateChild(multiple);
  EXPECT_EQ(WaitForExit(multiple), 0) << ReadFile(root_ / "capture" / "multiple.err");
  EXPECT_NE(Log("data2").find("Shut down"), std::string::npos) << Log("data2");

  // The first copy killed outright leaves its lock to the next start, which
  // runs and opens the start screen again.
  sys::KillChild(first);
  sys::WaitForChild(first);
  const int after = StartGame("after", "data");
  EXPECT_TRUE(OpenStartScreen()) << ReadFile(root_ / "capture" / "after.err") << Log("data");
  EXPECT_FALSE(sys::ChildHasEnded(after, nullptr)) << "the start after the kill did not run";

  // SIGTERM arrives as a close request: status 0 and the log complete.
  sys::TerminateChild(after);
  EXPECT_EQ(WaitForExit(after), 0) << ReadFile(root_ / "capture" / "after.err");
  const std::string log = Log("data");
  EXPECT_NE(log.find("thornmere, version"), std::string::npos) << log;
  EXPECT_NE(log.find("Shut down"), std::string::npos) << log;
}

}  // namespace

namespace {

// The L key opens the loading screen, which moves the resources to the
// first garden's sector; once every one of them is loaded it closes, and
// the start screen is back.
TEST_F(StartScreenXvfb, LoadingScreenLoadsSectorTwoAndReturns) {
  Park();
  StartGame("loading", "data");
  ASSERT_TRUE(ChooseFirstPlayer("data"));
  ASSERT_TRUE(OpenStartScreen()) << ReadFile(root_ / "capture" / "loading.err") << Log("data");
  ASSERT_EQ(RunTool({"xdotool", "key", "l"}), 0);
  ASSERT_TRUE(Reported("TResourceLoader loader: sector 2 ready")) << Log("data");
  const std::string log = Log("data");
  const size_t at = log.find("TResourceLoader loader: sector 2 ready");
  const std::string ready = log.substr(at, log.find('\n', at) - at);
  // "..., N of its N resources loaded": every resource of the sector.
  int loaded = -1, total = -2;
  ASSERT_EQ(
      std::sscanf(ready.c_str(), "TResourceLoader loader: sector 2 ready, %d of its %d", &loaded, &total), 2)
      << ready;
  EXPECT_GT(total, 100);
  EXPECT_EQ(loaded, total);
  EXPECT_TRUE(ScreenShown("dialogs/start.lua")) << "the start screen did not come back\n" << Unread();
}

}  // namespace

namespace {

// The engine's wiring in the real program: the executable linked into an
// install folder of the test's own, whose start-up script checks what only
// a whole run shows. A paused script resumes with nothing happening; the
// command line's foreglance=1 makes the metrics handler, whose report names
// the display; facebook=1 gives the social functions; a slider whose thumb
// the script deleted takes the mouse; an unhandled key reaches the script
// as "raw:" with the game's own settings.
TEST_F(StartScreenXvfb, EngineWiringInTheRealProgram) {
  const fs::path install = root_ / "install";
  fs::create_directories(install / "assets" / "scripts");
  std::error_code linked;
  fs::create_hard_link(game_, install / "thornmere", linked);
  if (linked) fs::copy_file(game_, install / "thornmere");
  std::ofstream(install / "assets" / "scripts" / "mainloop.lua") << R"(
return function()
  PushModal("checks")
  local start = GetTimer()
  Pause(300)
  _ALERT("paused " .. (GetTimer() - start))
  _ALERT("social " .. type(IsFacebookEnabled) .. " " .. tostring(IsFacebookEnabled()) .. " " ..
         type(Facebook_FriendList))
  MakeDialog{ Slider{ name = "s", x = 100, y = 100, w = 300, h = 20, value = 0.5 } }
  DestroyWindow("")
  _ALERT("ready")
  while true do
    local m = WaitForMessage()
    if m and m.type == kPressAnyKey and string.sub(m.name, 1, 4) == "raw:" then
      _ALERT("key " .. m.name)
    end
  end
end
)";
  game_ = install / "thornmere";
  ASSERT_EQ(RunTool({"xdotool", "mousemove", "--sync", std::to_string(kParkX), std::to_string(kParkY)}), 0);
  const int pid = StartGame("wiring", "data", {"options=foreglance=1&facebook=1"});
  ASSERT_TRUE(PollUntil([&] { return Log("data").find("Lua error: ready") != std::string::npos; }))
      << ReadFile(root_ / "capture" / "wiring.err") << Log("data");
  for (int x : {90, 150, 250, 350, 410, 250}) {
    EXPECT_EQ(RunTool({"xdotool", "mousemove", "--sync", std::to_string(x), "110"}), 0);
  }
  EXPECT_EQ(RunTool({"xdotool", "click", "1"}), 0);
  EXPECT_EQ(RunTool({"xdotool", "key", "q"}), 0);
  EXPECT_TRUE(PollUntil([&] { return Log("data").find("Lua error: key raw:Q") != std::string::npos; }))
      << Log("data");
  EXPECT_FALSE(sys::ChildHasEnded(pid, nullptr))
      << "the program ended: " << ReadFile(root_ / "capture" / "wiring.err");
  sys::TerminateChild(pid);
  EXPECT_EQ(WaitForExit(pid), 0) << ReadFile(root_ / "capture" / "wiring.err");

  const std::string log = Log("data");
  const size_t paused = log.find("Lua error: paused ");
  ASSERT_NE(paused, std::string::npos) << log;
  EXPECT_GE(std::atoi(log.c_str() + paused + 18), 300) << log;
  EXPECT_NE(log.find("Lua error: social function true function"), std::string::npos) << log;
  EXPECT_NE(log.find("Slider 's': its thumb was taken away"), std::string::npos) << log;
  std::string metrics;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root_ / "data", error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().filename() == "metrics.txt") metrics = ReadFile(it->path());
  }
  ASSERT_FALSE(metrics.empty()) << "foreglance=1 made no metrics handler\n" << log;
  EXPECT_NE(metrics.find("\r\nDxInfo,"), std::string::npos) << metrics;
  EXPECT_EQ(metrics.find("couldn't load"), std::string::npos) << "no display in the report\n" << metrics;
}

}  // namespace

namespace {

// The first garden from the start screen, with the debug keys on (a cheat
// code made for this computer): G enters the garden's shop, whose still
// parts equal the frame the in-process run draws (garden_program_test.cpp);
// the swaying tree turns; M raises the money text and earns a medal, whose
// pop-up OK closes; Escape pauses, so that
// nothing moves any more; a close request ends the program with status 0.
const TRect kGardenMoney(0, 0, 320, 44);
const TRect kGardenShopRow(300, 680, 900, 752);
const TRect kSwayingTree(742, 20, 942, 220);
const TRect kPausePanel(352, 304, 672, 464);
const TRect kMedalCard(312, 234, 712, 534);

rtest::Image CropArea(const rtest::Image& shot, const TRect& area) {
  rtest::Image out;
  out.width = area.right - area.left;
  out.height = area.bottom - area.top;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) out.px.push_back(shot.At(x, y));
  return out;
}

TEST_F(StartScreenXvfb, KeyGEntersTheGardenWhoseShopPlaysAndPauses) {
  rtest::Image money, row;
  ASSERT_TRUE(rtest::ReadPng(rtest::GoldenPath("garden1_shop_money"), &money));
  ASSERT_TRUE(rtest::ReadPng(rtest::GoldenPath("garden1_shop_row"), &row));
  int game = 0;
  ASSERT_NO_FATAL_FAILURE(StartWithDebugKeys("garden", &game));

  // The shop of the first garden.
  ASSERT_EQ(RunTool({"xdotool", "key", "g"}), 0);
  ASSERT_TRUE(Reported("garden: phase 0 -> 3")) << Log("data");
  rtest::Image shop;
  EXPECT_TRUE(PollUntil([&] {
    return Screenshot(&shop) &&
           DifferingPixels(CropArea(shop, kGardenMoney), money, TRect(0, 0, money.width, money.height)) ==
               0 &&
           DifferingPixels(CropArea(shop, kGardenShopRow), row, TRect(0, 0, row.width, row.height)) == 0;
  })) << Log("data");
  EXPECT_TRUE(
      rtest::MatchesGolden("garden1_shop_money", CropArea(shop, kGardenMoney), kScreenTolerance, false));
  EXPECT_TRUE(
      rtest::MatchesGolden("garden1_shop_row", CropArea(shop, kGardenShopRow), kScreenTolerance, false));

  // The tree sways.
  rtest::Image later;
  EXPECT_TRUE(
      PollUntil([&] { return Screenshot(&later) && DifferingPixels(later, shop, kSwayingTree) > 20; }));

  // The new player's welcome covers the garden, and the medals wait for
  // it: its OK, then the tutorial's first hint (skipped).
  ASSERT_NO_FATAL_FAILURE(AnswerTheWelcome());
  MoveTo(512, 200);

  // M: a hundred coins more.
  ASSERT_EQ(RunTool({"xdotool", "key", "m"}), 0);
  ASSERT_TRUE(Reported("garden: debug key M used")) << Log("data");
  EXPECT_TRUE(PollUntil([&] {
    return Screenshot(&later) &&
           DifferingPixels(CropArea(later, kGardenMoney), money, TRect(0, 0, money.width, money.height)) > 20;
  })) << "the money text did not change";

  // A hundred coins in a day earn a medal: its pop-up comes over the shop
  // and its OK closes it.
  EXPECT_TRUE(ScreenShown("scripts/dlg_medal.lua")) << "no medal pop-up\n" << Unread();
  rtest::Image medal;
  EXPECT_TRUE(PollUntil([&] {
    return Screenshot(&medal) && DifferingPixels(medal, shop, kMedalCard) > 2000;
  })) << "the medal pop-up's card is not on the screen";
  EXPECT_TRUE(PressesTakenAgain()) << Unread();
  Click(632, 500);
  EXPECT_TRUE(ScreenShown("scripts/garden.lua")) << "the medal pop-up stays\n" << Unread();

  // Escape: the pause panel, and the garden stands still.
  ASSERT_EQ(RunTool({"xdotool", "key", "Escape"}), 0);
  ASSERT_TRUE(ScreenShown("dialogs/pause.lua")) << "no pause\n" << Unread();
  rtest::Image paused, stillLater;
  EXPECT_TRUE(PollUntil([&] {
    if (!Screenshot(&paused) || DifferingPixels(paused, shop, kPausePanel) < 2000) return false;
    return Screenshot(&stillLater) && DifferingPixels(stillLater, paused, kSwayingTree) == 0 &&
           Screenshot(&stillLater) && DifferingPixels(stillLater, paused, kSwayingTree) == 0;
  })) << "no pause panel on the screen, or the garden still moves";

  sys::TerminateChild(game);
  EXPECT_EQ(WaitForExit(game), 0) << ReadFile(root_ / "capture" / "garden.err");
  EXPECT_NE(Log("data").find("Shut down"), std::string::npos);
}

// The game's cursor at a point: the arrow picture the build drew, its hot
// spot (8, 7) on the pointer, blended over the start screen; the pixels of
// the screenshot there, against that.
int CursorMismatch(const rtest::Image& shot, const rtest::Image& golden, const rtest::Image& arrow, int x,
                   int y) {
  int bad = 0;
  for (int j = 0; j < arrow.height; ++j) {
    for (int i = 0; i < arrow.width; ++i) {
      const int sx = x - 8 + i, sy = y - 7 + j;
      if (sx < 0 || sy < 0 || sx >= golden.width || sy >= golden.height) continue;
      const uint32_t a = arrow.At(i, j), under = golden.At(sx, sy), got = shot.At(sx, sy);
      const double k = double(a >> 24) / 255.0;
      for (int s = 0; s < 24; s += 8) {
        const double want = double((a >> s) & 0xFF) * k + double((under >> s) & 0xFF) * (1.0 - k);
        if (std::abs(int((got >> s) & 0xFF) - int(want + 0.5)) > kScreenTolerance) {
          ++bad;
          break;
        }
      }
    }
  }
  return bad;
}

// A fresh data folder opens on the player choice, where typing "Ann" and
// Enter adds her as the current player; the drawn cursor follows the X
// pointer; P on the samples' screen opens the player choice again and
// Escape leaves it; SIGTERM ends the program with status 0 without asking,
// its log complete; the next start goes straight to the menu with Ann
// current.
TEST_F(StartScreenXvfb, DrawnCursorPlayerChoiceSignalAndRestart) {
  Park();
  const int game = StartGame("players", "data");
  ASSERT_TRUE(ChooseFirstPlayer("data", "Ann"));
  ASSERT_TRUE(OpenStartScreen()) << ReadFile(root_ / "capture" / "players.err") << Log("data");
  rtest::Image screen;
  ASSERT_TRUE(StartScreenMatches(&screen)) << "the start screen is not on the X screen";

  // The cursor is drawn where the pointer is.
  rtest::Image arrow;
  const char* bin = std::getenv("THORNMERE_BIN_DIR");
  ASSERT_TRUE(rtest::ReadPng(std::string(bin ? bin : ".") + "/assets/cursor/cursor.png", &arrow));
  constexpr int kPointX = 300, kPointY = 200;
  ASSERT_EQ(RunTool({"xdotool", "mousemove", "--sync", std::to_string(kPointX), std::to_string(kPointY)}), 0);
  rtest::Image moved;
  EXPECT_TRUE(PollUntil([&] {
    return Screenshot(&moved) && CursorMismatch(moved, golden_, arrow, kPointX, kPointY) == 0;
  })) << "the drawn cursor is not at the pointer";
  EXPECT_GT(DifferingPixels(moved, golden_, TRect(kPointX - 8, kPointY - 7, kPointX + 24, kPointY + 25)), 50);

  // P opens the player choice over the samples; Escape closes it.
  Park();
  ASSERT_EQ(RunTool({"xdotool", "key", "p"}), 0);
  EXPECT_TRUE(ScreenShown("dialogs/chooseplayer.lua")) << "the player choice did not open\n" << Unread();
  ASSERT_EQ(RunTool({"xdotool", "key", "Escape"}), 0);
  EXPECT_TRUE(ScreenShown("dialogs/start.lua")) << "the start screen did not come back\n" << Unread();

  // SIGTERM: no question, status 0, the log to its end.
  sys::TerminateChild(game);
  EXPECT_EQ(WaitForExit(game), 0) << ReadFile(root_ / "capture" / "players.err");
  std::string log = Log("data");
  EXPECT_NE(log.find("a termination signal asks to quit; quitting in order"), std::string::npos) << log;
  EXPECT_NE(log.find("Shut down"), std::string::npos) << log;

  // The next start goes straight to the menu (its samples open): Ann is
  // current.
  int again = StartGame("players-again", "data");
  // Under heavy load the X server has been seen refusing the new client
  // now and then ("x11 not available", status 1, before any window): a
  // start that ends so, before its window came, is made once more.
  int early = -1;
  ASSERT_TRUE(PollUntil([&] { return sys::ChildHasEnded(again, &early) || ClientWindowsOf(again, false); }));
  if (early == 1 &&
      ReadFile(root_ / "capture" / "players-again.err").find("x11 not available") != std::string::npos) {
    again = StartGame("players-again-2", "data");
  }
  EXPECT_TRUE(Reported("profiles: player 0 is current")) << Log("data");
  EXPECT_TRUE(OpenStartScreen()) << ReadFile(root_ / "capture" / "players-again.err") << Log("data");
  sys::TerminateChild(again);
  EXPECT_EQ(WaitForExit(again), 0);
}

// The X server going away under the running game (a session ending, a
// remote display dropping) is a request to quit in order, as a termination
// signal is: status 0, the log to its end, and no crash in the library's
// exit path.
TEST_F(StartScreenXvfb, LosingTheDisplayQuitsInOrder) {
  const int game = StartGame("display-lost", "data");
  ASSERT_TRUE(Reported("First frame drawn")) << Log("data");
  // The game on its first screen (the player choice, after the opening
  // movie): the display goes while it waits for the player.
  ASSERT_TRUE(ScreenShown("dialogs/chooseplayer.lua")) << Log("data");
  // A write to the lost display must fail, not raise SIGPIPE (which would end
  // the game with status 141 whenever the server goes during a write): the
  // game ignores the signal.
  std::ifstream status("/proc/" + std::to_string(game) + "/status");
  std::string line, ignored;
  while (std::getline(status, line))
    if (line.rfind("SigIgn:", 0) == 0) ignored = line.substr(7);
  ASSERT_FALSE(ignored.empty());
  EXPECT_TRUE((std::stoull(ignored, nullptr, 16) >> (SIGPIPE - 1)) & 1) << "ignored signals:" << ignored;
  ASSERT_TRUE(xvfb_.Stop());
  EXPECT_EQ(WaitForExit(game), 0) << ReadFile(root_ / "capture" / "display-lost.err");
  const std::string log = Log("data");
  EXPECT_NE(log.find("The connection to the display was lost: quitting in order."), std::string::npos) << log;
  EXPECT_NE(log.find("Shut down"), std::string::npos) << log;
}

// W opens the game widgets; "Raise" three times changes the count label;
// closed and opened again, and after a restart, the widgets show the same
// label: the count was kept.
TEST_F(StartScreenXvfb, WidgetCountFollowsRaisesAndSurvivesARestart) {
  // The widget sampler (640 x 440) is centred: "Raise" and the count label.
  constexpr int kRaiseX = 192 + 90, kRaiseY = 164 + 40, kCloseX = 192 + 560, kCloseY = 164 + 408;
  const TRect kCountArea(192 + 170, 164 + 28, 192 + 370, 164 + 52);
  Park();
  const int game = StartGame("widgets", "data");
  ASSERT_TRUE(ChooseFirstPlayer("data"));
  rtest::Image before, after, restarted;
  ASSERT_TRUE(OpenStartScreen()) << ReadFile(root_ / "capture" / "widgets.err") << Log("data");
  ASSERT_EQ(RunTool({"xdotool", "key", "w"}), 0);
  ASSERT_TRUE(ScreenShown("dialogs/game_widgets.lua")) << "the widgets did not open\n" << Unread();
  // Their count label as the X server shows it once their frame arrived.
  ASSERT_TRUE(PollUntil([&] {
    return Screenshot(&before) && DifferingPixels(before, golden_, kCountArea) > 100;
  })) << "the widgets are not on the X screen";
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(RunTool({"xdotool", "mousemove", "--sync", std::to_string(kRaiseX), std::to_string(kRaiseY)}),
              0);
    ASSERT_EQ(RunTool({"xdotool", "click", "1"}), 0);
  }
  Park();
  EXPECT_TRUE(PollUntil([&] {
    return Screenshot(&after) && DifferingPixels(after, before, kCountArea) > 20;
  })) << "the count label did not change";
  // Closed and opened again (the raises were all taken before the close),
  // the widgets show the count of the three: the label the restart shows.
  Click(kCloseX, kCloseY);
  ASSERT_TRUE(ScreenShown("dialogs/start.lua")) << "the widgets did not close\n" << Unread();
  ASSERT_EQ(RunTool({"xdotool", "key", "w"}), 0);
  ASSERT_TRUE(ScreenShown("dialogs/game_widgets.lua")) << "the widgets did not open\n" << Unread();
  rtest::Image last;
  ASSERT_TRUE(PollUntil([&] {
    return ScreenshotPair(&last, &after) && DifferingPixels(after, golden_, kCountArea) > 100 &&
           DifferingPixels(after, last, kCountArea) == 0;
  })) << "the widgets are not on the X screen again";
  EXPECT_GT(DifferingPixels(after, before, kCountArea), 20);
  sys::TerminateChild(game);
  ASSERT_EQ(WaitForExit(game), 0) << ReadFile(root_ / "capture" / "widgets.err");
  // The saved count, read by the independent reader of the preferences.
  fs::path prefs;
  for (const auto& entry : fs::recursive_directory_iterator(root_ / "data"))
    if (entry.path().filename() == "prefs.dat") prefs = entry.path();
  if (const auto blocks = shelltest::ReadPrefsFile(prefs, kDevelopmentEncryptionKey)) {
    const std::vector<std::string> names = shelltest::IndependentCounters();
    // Ann's block: the first player's.
    const std::vector<int32_t> record = shelltest::Record(blocks->at(1).at("persistent_data"));
    ASSERT_EQ(record.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == "gw_clicks") {
        EXPECT_EQ(record[i], 3);
      }
    }
  }

  const int again = StartGame("widgets-again", "data");
  ASSERT_TRUE(OpenStartScreen()) << ReadFile(root_ / "capture" / "widgets-again.err") << Log("data");
  ASSERT_EQ(RunTool({"xdotool", "key", "w"}), 0);
  ASSERT_TRUE(ScreenShown("dialogs/game_widgets.lua")) << "the widgets did not open again\n" << Unread();
  EXPECT_TRUE(PollUntil([&] {
    return Screenshot(&restarted) && DifferingPixels(restarted, golden_, kCountArea) > 100 &&
           DifferingPixels(restarted, after, kCountArea) == 0;
  })) << "the label after the restart differs from the one after the raises";
  EXPECT_GT(DifferingPixels(restarted, before, kCountArea), 20);
  sys::TerminateChild(again);
  EXPECT_EQ(WaitForExit(again), 0);
}

// A whole day of the first garden on the X server: the quest button shows
// the board with the first quest, which is accepted, and the board closes
// (its close button takes the place of the accept button under the resting
// pointer); "Start the day" runs the 25-second tutorial day (the log shows
// the phases 3, 1, 2 and the dial moves mid-day); H during the day earns
// the thousand-pests medal (pressed in the shop it would show at once: the
// shop shows medals as they come, the day keeps them for its end); the
// medal pop-up shows at the day's end and its OK opens the shop (phase 3);
// losing the focus to the root window opens the pause panel; closing the
// window asks whether to quit, and its "Yes" ends the program with 0.
TEST_F(StartScreenXvfb, AGardenDayRunsFromTheQuestBoardToItsMedal) {
  int game = 0;
  ASSERT_NO_FATAL_FAILURE(StartWithDebugKeys("day", &game));
  ASSERT_EQ(RunTool({"xdotool", "key", "g"}), 0);
  ASSERT_TRUE(Reported("garden: phase 0 -> 3")) << Log("data");

  // A fresh garden welcomes the player (its OK, once the panel stands in
  // its place), and the tutorial's first hint comes (skipped).
  ASSERT_NO_FATAL_FAILURE(AnswerTheWelcome());

  // The quest button shows the board; once it stands, accept, whose place
  // the close button then takes.
  Click(60, 96);
  ASSERT_TRUE(Reported("Panel: \"quest_mirror_dlg\" shown")) << "the quest board did not show\n" << Unread();
  Click(512, 529);
  ASSERT_TRUE(Reported("quest board: the quest for")) << "accepting changed nothing\n" << Unread();
  Click(512, 529);  // close
  EXPECT_TRUE(Reported("Panel: \"quest_mirror_dlg\" hidden")) << "the quest board stays\n" << Unread();

  Click(930, 650);  // start the day
  ASSERT_TRUE(Reported("garden: phase 3 -> 1")) << Unread();
  ASSERT_EQ(RunTool({"xdotool", "key", "h"}), 0);
  const TRect dial(880, 600, 980, 700);
  rtest::Image early, mid;
  ASSERT_TRUE(Screenshot(&early));
  EXPECT_TRUE(PollUntil([&] { return Screenshot(&mid) && DifferingPixels(mid, early, dial) > 50; }))
      << "the dial did not turn";
  EXPECT_TRUE(Reported("garden: phase 1 -> 2")) << Unread();

  // The thousand-pests medal at the day's end; its OK opens the shop.
  EXPECT_TRUE(ScreenShown("scripts/dlg_medal.lua")) << "no medal pop-up\n" << Unread();
  EXPECT_EQ(Unread().find("garden: phase 2 -> 3"), std::string::npos)
      << "the shop came before the medal's OK";
  EXPECT_TRUE(PressesTakenAgain()) << Unread();
  Click(632, 500);
  EXPECT_TRUE(Reported("garden: phase 2 -> 3")) << Unread();

  // The focus goes to the root window: the garden pauses.
  ASSERT_EQ(RunTool({"sh", "-c", "xdotool windowfocus $(xdotool search --maxdepth 0 --name '')"}), 0);
  EXPECT_TRUE(ScreenShown("dialogs/pause.lua")) << "no pause\n" << Unread();

  // The player closes the window: the quit question comes over the pause
  // panel, and its "Yes" ends the program with 0 (not the termination
  // signal's way out).
  ASSERT_TRUE(ClientWindowsOf(game, true)) << ReadFile(root_ / "capture" / "tool.err");
  ASSERT_TRUE(ScreenShown("dialogs/quit.lua")) << "no quit question\n" << Unread();
  // The player comes back to the window (a window manager gives it the
  // focus; the program, in the background, takes a click there as the one
  // that brings it forward and drops it) and presses Enter, the question's
  // default "Yes".
  ASSERT_TRUE(FocusWindowOf(game)) << ReadFile(root_ / "capture" / "tool.err");
  ASSERT_TRUE(Reported("Window focus gained")) << Unread();
  ASSERT_EQ(RunTool({"xdotool", "key", "Return"}), 0);
  EXPECT_EQ(WaitForExit(game), 0) << ReadFile(root_ / "capture" / "day.err") << Log("data");
  EXPECT_EQ(Log("data").find("termination signal"), std::string::npos) << Log("data");
}

// The first garden's laboratory on the X server, with the debug keys on: A
// stocks ten more buds of each kind (and ten more of each potion), the
// garden's Laboratory button opens the laboratory, and a click on the first
// slot's potion brews it from the stored buds: once the game reports the
// potion on its shelf, the shelf place shows its picture again and the
// potion's count text there shows the new number (the new player's welcome,
// which covers the garden, is answered first). The in-process runs
// (lab_program_test.cpp, press_program_test.cpp) count the buds and the
// potion exactly and follow the flight.
const TRect kLabScreenTop(0, 0, 1024, 688);
const TRect kLabPotion1Count(652, 94, 692, 118);
const TRect kLabPotion1Shelf(668, 118, 732, 182);
const TRect kLabPotion2Count(762, 94, 802, 118);
constexpr int kLabButtonX = 76, kLabButtonY = 610;
constexpr int kLabSlot1X = 365, kLabSlot1Y = 156;

TEST_F(StartScreenXvfb, APressOnTheFirstSlotBrewsItsPotionOntoTheShelf) {
  int game = 0;
  ASSERT_NO_FATAL_FAILURE(StartWithDebugKeys("lab", &game));
  ASSERT_EQ(RunTool({"xdotool", "key", "g"}), 0);
  ASSERT_TRUE(Reported("garden: phase 0 -> 3")) << Log("data");
  // The new player's welcome covers the garden until its OK, then the
  // tutorial's first hint comes (skipped).
  ASSERT_NO_FATAL_FAILURE(AnswerTheWelcome());
  MoveTo(512, 200);
  // The buds for the brew.
  ASSERT_EQ(RunTool({"xdotool", "key", "a"}), 0);
  ASSERT_TRUE(Reported("garden: debug key A used")) << Unread();
  rtest::Image garden, lab, last;
  ASSERT_TRUE(Screenshot(&garden));

  // The laboratory covers the garden. Its picture before the brew: once
  // the game reports it and the X server shows it, the first potion's count
  // and shelf place standing still (two pictures in a row alike there).
  Click(kLabButtonX, kLabButtonY);
  ASSERT_TRUE(ScreenShown("laboratory")) << "the laboratory did not open\n" << Unread();
  ASSERT_TRUE(PollUntil([&] {
    return ScreenshotPair(&last, &lab) && DifferingPixels(lab, garden, kLabScreenTop) >= 200000 &&
           DifferingPixels(lab, last, kLabPotion1Count) == 0 &&
           DifferingPixels(lab, last, kLabPotion1Shelf) == 0;
  })) << "the laboratory is not on the X screen";

  // A press on the first slot's potion: the buds drop into the cauldron,
  // rise to the slot, and the potion flies to the shelf (covering its place
  // and its count on the way) and lands. Once the game reports it there,
  // the count text shows the new number and the place its picture again,
  // both still.
  const auto pressed = std::chrono::steady_clock::now();
  Click(kLabSlot1X, kLabSlot1Y);
  ASSERT_TRUE(Reported("laboratory: potion_1 brewed and on its shelf")) << "no potion was brewed\n"
                                                                        << Unread();
  RecordProperty(
      "seconds_to_the_report",
      std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count()));
  rtest::Image brewed;
  EXPECT_TRUE(PollUntil([&] {
    return ScreenshotPair(&last, &brewed) && DifferingPixels(brewed, lab, kLabPotion1Count) > 20 &&
           DifferingPixels(brewed, lab, kLabPotion1Shelf) == 0 &&
           DifferingPixels(brewed, last, kLabPotion1Count) == 0;
  })) << "the potion's count text did not change, or its shelf place stayed covered";
  // Only the first potion's count moved.
  EXPECT_EQ(DifferingPixels(brewed, lab, kLabPotion2Count), 0);

  sys::TerminateChild(game);
  EXPECT_EQ(WaitForExit(game), 0) << ReadFile(root_ / "capture" / "lab.err");
}

// A new player with the debug keys off goes from the main menu over the
// world map into the first garden with the mouse: its story is skipped, its
// welcome and first hint closed (as in the garden day above). In the shop
// the pointer resting on the storage brings up its panel, which offers the
// next level with its price; a click on the storage's upgrade badge buys
// it: the storage stands at its next level's picture and the money counter
// shows less. A bed is dug with the shovel. Then Escape's pause leaves for
// the map and the map's panel plays the garden again, which comes back with
// that money, bed and storage.
const TRect kBadgeStorage(800, 340, 940, 500);
const TRect kBadgePanel(500, 320, 700, 430);
const TRect kBadgeMoney(0, 0, 340, 60);
constexpr int kStorageBadgeX = 975, kStorageBadgeY = 345;
// The shovel, the fifth bed (left of the board that a re-entry may show)
// and the ground around it.
constexpr int kShovelX = 340, kShovelY = 716, kFifthBedX = 250, kFifthBedY = 500;
const TRect kBedArea(195, 475, 300, 525);
// The pause's "Leave for the map" (its panel is 320 x 260, centred); the
// garden's panel on the map: "Play" and "Back"; the first garden's place on
// the map; the story's "Skip".
constexpr int kToMapX = 512, kToMapY = 466;
constexpr int kPanelPlayX = 422, kPanelBackX = 602, kPanelButtonY = 492;
constexpr int kFirstGardenX = 170, kFirstGardenY = 560;
constexpr int kSkipStoryX = 100, kSkipStoryY = 730;

TEST_F(StartScreenXvfb, TheStorageBadgeBuysTheUpgradeWhichOutlivesATripToTheMap) {
  Park();
  const int game = StartGame("badge", "data");
  ASSERT_TRUE(ChooseFirstPlayer("data"));
  ASSERT_TRUE(ScreenShown("dialogs/mainmenu.lua")) << Log("data");
  Click(512, 300);  // play
  ASSERT_TRUE(ScreenShown("dialogs/map.lua")) << "the map did not open\n" << Unread();
  // A new player's map opens the panel of the garden played last (the
  // first) by itself; its Back shows the whole map.
  ASSERT_TRUE(ScreenShown("dialogs/map_panel.lua")) << Unread();
  Click(kPanelBackX, kPanelButtonY);
  ASSERT_TRUE(ScreenShown("dialogs/map.lua")) << Unread();
  // The map names all five gardens: light letters on the dark plate under
  // each garden's button (a closed garden's in grey).
  const TPoint gardens[] = {{170, 560}, {350, 340}, {540, 560}, {730, 330}, {880, 570}};
  const auto letters = [](const rtest::Image& shot, TPoint g) {
    int light = 0;
    for (int y = g.y + 56; y < g.y + 78; ++y)
      for (int x = g.x - 100; x < g.x + 100; ++x) {
        const uint32_t p = shot.At(x, y);
        if ((p >> 16 & 0xFF) > 160 && (p >> 8 & 0xFF) > 160 && (p & 0xFF) > 150) ++light;
      }
    return light;
  };
  rtest::Image map;
  std::string named;
  EXPECT_TRUE(PollUntil([&] {
    if (!Screenshot(&map) || map.width < 1024) return false;
    named.clear();
    bool all5 = true;
    for (const TPoint& g : gardens) {
      const int n = letters(map, g);
      named += std::to_string(n) + " ";
      all5 = all5 && n > 40;
    }
    return all5;
  })) << "light pixels on the five plates: "
      << named;
  // The first garden's place, its panel's Play, and its story's Skip.
  Click(kFirstGardenX, kFirstGardenY);
  ASSERT_TRUE(ScreenShown("dialogs/map_panel.lua")) << Unread();
  Click(kPanelPlayX, kPanelButtonY);
  ASSERT_TRUE(ScreenShown("cutscene_window")) << "the garden's story did not start\n" << Unread();
  Click(kSkipStoryX, kSkipStoryY);
  ASSERT_TRUE(Reported("garden: phase 0 -> 3")) << Unread();
  MoveTo(512, 200);

  // The welcome's OK once it stands, then the first hint's skip.
  ASSERT_NO_FATAL_FAILURE(AnswerTheWelcome());
  MoveTo(512, 200);

  // The shop as the X server shows it, still around the storage's panel and
  // the money.
  rtest::Image shop, last, offer, bought;
  ASSERT_TRUE(PollUntil([&] {
    return ScreenshotPair(&last, &shop) && DifferingPixels(shop, last, kBadgePanel) < 200 &&
           DifferingPixels(shop, last, kBadgeMoney) == 0;
  })) << "the shop did not settle";
  // The pointer rests on the storage: its panel comes with the offer.
  MoveTo(890, 450);
  EXPECT_TRUE(PollUntil([&] {
    return ScreenshotPair(&last, &offer) && DifferingPixels(offer, shop, kBadgePanel) > 3000 &&
           DifferingPixels(offer, last, kBadgePanel) < 200;
  })) << "no panel by the storage";
  // A click on the badge buys the next level: once the game reports it,
  // the money shows less and the storage stands at its next level's picture.
  Click(kStorageBadgeX, kStorageBadgeY);
  ASSERT_TRUE(Reported("storage: level 1 -> 2")) << "the badge bought nothing\n" << Unread();
  EXPECT_TRUE(PollUntil([&] {
    return ScreenshotPair(&last, &bought) && DifferingPixels(bought, offer, kBadgeMoney) > 50 &&
           DifferingPixels(bought, last, kBadgeMoney) == 0;
  })) << "the money did not change";
  EXPECT_GT(DifferingPixels(bought, offer, kBadgeStorage), 2000);

  // The shovel, then the fifth bed: it is dug (10 coins), and the pointer
  // goes aside. The dug bed is a shade darker than the ground under the
  // evening light: it is told by its mean change.
  Click(kShovelX, kShovelY);
  Click(kFifthBedX, kFifthBedY);
  MoveTo(512, 200);
  ASSERT_TRUE(Reported("garden: bed 5 dug")) << "the bed was not dug\n" << Unread();
  rtest::Image dug;
  EXPECT_TRUE(PollUntil([&] {
    return ScreenshotPair(&last, &dug) && MeanDifference(dug, bought, kBedArea) > 4.0 &&
           MeanDifference(dug, last, kBedArea) < 0.5 && DifferingPixels(dug, last, kBadgeMoney) == 0 &&
           DifferingPixels(dug, bought, kBadgeMoney) > 50;
  })) << "the dug bed or the money it took is not on the screen";

  // Escape pauses; "Leave for the map" takes the player to the map, which
  // opens this garden's panel by itself; its Play enters the garden again,
  // which comes back as it was left: its money, its upgraded storage.
  ASSERT_EQ(RunTool({"xdotool", "key", "Escape"}), 0);
  ASSERT_TRUE(ScreenShown("dialogs/pause.lua")) << "no pause\n" << Unread();
  Click(kToMapX, kToMapY);
  ASSERT_TRUE(ScreenShown("dialogs/map.lua")) << "the pause did not leave for the map\n" << Unread();
  ASSERT_TRUE(ScreenShown("dialogs/map_panel.lua")) << Unread();
  Click(kPanelPlayX, kPanelButtonY);
  ASSERT_TRUE(Reported("garden: phase 0 -> 3")) << "the garden was not entered again\n" << Unread();
  MoveTo(512, 200);
  // Its money and its dug bed as left, its storage at the bought level's
  // picture (unlike the first level's before the purchase; the purchase's
  // sparkles are gone). The bed's shade is its dug one: an undug bed differs
  // by more than 4 on the mean, the same dug bed by up to 0.7 in a full run
  // (what moves over it).
  rtest::Image back;
  EXPECT_TRUE(PollUntil([&] {
    return ScreenshotPair(&last, &back) && DifferingPixels(back, last, kBadgeMoney) == 0 &&
           DifferingPixels(back, dug, kBadgeMoney) == 0 && MeanDifference(back, dug, kBedArea) < 2.0 &&
           DifferingPixels(back, offer, kBadgeStorage) > 2000;
  })) << "the garden came back otherwise: money "
      << DifferingPixels(back, dug, kBadgeMoney) << ", bed " << MeanDifference(back, dug, kBedArea)
      << ", storage " << DifferingPixels(back, offer, kBadgeStorage);

  sys::TerminateChild(game);
  EXPECT_EQ(WaitForExit(game), 0) << ReadFile(root_ / "capture" / "badge.err");
}

}  // namespace
