// The window demo end to end: headless under the offscreen driver, and as a
// real X11 window under Xvfb driven by xdotool and photographed by ImageMagick.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/sys/posix/process.h"
#include "tests/support/source_dir.h"
#include "tests/support/xvfb_server.h"

namespace fs = std::filesystem;

namespace {

std::string DemoPath() {
  const char* bin = std::getenv("THORNMERE_BIN_DIR");
  return std::string(bin ? bin : ".") + "/thornmere-window-demo";
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A fresh folder for one test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() /
            ("thornmere-demo-" + std::string(info->name()) + "-" + std::to_string(sys::CurrentProcessId()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Polls a condition until it holds, pausing briefly between tries. The bound
// only ends a wait for something that never comes: it is far beyond what a
// busy two-core machine needs.
template <class F>
bool PollUntil(F condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

using thornmere_test::OnPath;

// Runs a program to its end with a time limit; its exit status and output.
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& out,
               std::string* output = nullptr) {
  sys::ProcessOptions o;
  o.argv = {"timeout", "120"};
  o.argv.insert(o.argv.end(), argv.begin(), argv.end());
  o.extraEnv = env;
  o.stdoutPath = out.string();
  o.stderrPath = out.string() + ".err";
  int pid = 0;
  std::string error;
  if (!sys::StartProcess(o, &pid, &error)) {
    ADD_FAILURE() << error;
    return -1;
  }
  const int status = sys::WaitForChild(pid);
  if (output) *output = ReadFile(out);
  return status;
}

struct Rgb {
  int r, g, b;
};

// The pixel at x, y of a binary PPM (P6, maxval 255).
bool PpmPixel(const std::string& data, int x, int y, int* width, int* height, Rgb* px) {
  std::istringstream in(data);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  if (magic != "P6" || maxval != 255 || w <= x || h <= y) return false;
  in.get();  // the single blank after the header
  const size_t offset = static_cast<size_t>(in.tellg()) + (static_cast<size_t>(y) * w + x) * 3;
  if (offset + 3 > data.size()) return false;
  *width = w;
  *height = h;
  px->r = static_cast<unsigned char>(data[offset]);
  px->g = static_cast<unsigned char>(data[offset + 1]);
  px->b = static_cast<unsigned char>(data[offset + 2]);
  return true;
}

TEST(WindowDemo, HeadlessRunClearsTheScreenAndReadsTheColourBack) {
  TempDir dir;
  std::string output;
  const int status =
      RunProgram({DemoPath(), "--frames", "3", "--pixel", "10,10", "--color", "336699", "--hidden"},
                 {"SDL_VIDEODRIVER=offscreen"}, dir.path() / "out.txt", &output);
  ASSERT_EQ(status, 0) << output << ReadFile(dir.path() / "out.txt.err");
  EXPECT_NE(output.find("pixel 10 10 51 102 153"), std::string::npos) << output;
}

TEST(WindowDemo, RejectsBadArguments) {
  TempDir dir;
  EXPECT_EQ(RunProgram({DemoPath(), "--color", "blue"}, {}, dir.path() / "out.txt"), 2);
  EXPECT_EQ(RunProgram({DemoPath(), "--frames", "0"}, {}, dir.path() / "out.txt"), 2);
}

TEST(WindowDemo, RealWindowUnderXvfbTypesKeysInOrderAndShowsTheClearColour) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb cannot start here: it is not installed";
  for (const char* tool : {"xdotool", "import"}) ASSERT_TRUE(OnPath(tool)) << tool << " is not installed";
  TempDir dir;
  const fs::path log = dir.path() / "events.log";
  const std::string title = "thornmere-demo-" + std::to_string(sys::CurrentProcessId());

  // A fresh X server of the test's own (key auto-repeat off: on a loaded
  // machine a held Shift would outlive the repeat delay).
  thornmere_test::XvfbServer xvfb;
  int demoPid = 0;
  bool ended = false;
  // Whatever happens below, the demo is not left running (the server ends
  // after it).
  struct Cleanup {
    int* demo;
    bool* ended;
    ~Cleanup() {
      if (*demo > 0 && !*ended) {
        sys::KillChild(*demo);
        sys::WaitForChild(*demo);
      }
    }
  } cleanup{&demoPid, &ended};
  if (!xvfb.Start(dir.path(), "1280x1024x24")) {
    ASSERT_FALSE(HasFailure());
    GTEST_SKIP() << "Xvfb could not start here: " << xvfb.Errors();
  }
  const std::vector<std::string> xenv = {"DISPLAY=" + xvfb.Display()};

  // The demo on that display; it logs "ready" once its window is up.
  sys::ProcessOptions o;
  o.argv = {DemoPath(), "--event-log", log.string(), "--title", title, "--color", "336699"};
  o.extraEnv = {
      xenv[0], "SDL_VIDEODRIVER=x11",
      "LSAN_OPTIONS=suppressions=" + thornmere_test::SourceDir() + "/tests/data/window-demo/lsan.supp"};
  o.stdoutPath = (dir.path() / "demo.out").string();
  o.stderrPath = (dir.path() / "demo.err").string();
  {
    std::string error;
    ASSERT_TRUE(sys::StartProcess(o, &demoPid, &error)) << error;
  }
  int demoStatus = 0;
  ASSERT_TRUE(PollUntil([&] {
                return ReadFile(log).find("ready ") != std::string::npos ||
                       (ended = sys::ChildHasEnded(demoPid, &demoStatus));
              }) &&
              !ended)
      << "the demo did not come up under Xvfb: " << ReadFile(dir.path() / "demo.err") << ReadFile(log);

  std::string found;
  ASSERT_EQ(
      RunProgram({"xdotool", "search", "--sync", "--name", title}, xenv, dir.path() / "search.txt", &found),
      0);
  const std::string window = Lines(found).at(0);
  ASSERT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", window}, xenv, dir.path() / "focus.txt"), 0);
  ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "20", "Ab"}, xenv, dir.path() / "type.txt"), 0);
  ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}, xenv, dir.path() / "key.txt"), 0);
  ASSERT_TRUE(PollUntil([&] { return ReadFile(log).find("char code=13 ") != std::string::npos; }))
      << ReadFile(log);

  // Key-downs and characters, in the order the game receives them. A key already held
  // when the window's focus settles is reported down once more (the video layer resyncs
  // the keyboard then, and under load that can fall after xdotool pressed Shift): such a
  // repeat of the line before it is legitimate and is counted once.
  std::vector<std::string> keys;
  for (const auto& line : Lines(ReadFile(log))) {
    if (line.rfind("keydown ", 0) == 0 || line.rfind("char ", 0) == 0) {
      std::string key = line.substr(0, line.find(" x=")) + line.substr(line.find(" flags="));
      if (key.rfind("keydown ", 0) == 0 && !keys.empty() && keys.back() == key) continue;
      keys.push_back(std::move(key));
    }
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"keydown code=16 flags=1", "keydown code=65 flags=1",
                                            "char code=65 flags=0", "keydown code=66 flags=0",
                                            "char code=98 flags=0", "keydown code=13 flags=0",
                                            "char code=13 flags=0"}))
      << ReadFile(log);

  // A picture of the window shows the clear colour. The demo draws while its
  // window is shown and active, and a picture taken between the focus change
  // and the next frame can still hold the window's first, black content: the
  // picture is taken again until a frame is in it (bounded like every wait).
  const fs::path shot = dir.path() / "shot.ppm";
  int w = 0, h = 0;
  Rgb px{};
  const auto cleared = [&] {
    if (RunProgram({"import", "-window", window, "-depth", "8", "ppm:" + shot.string()}, xenv,
                   dir.path() / "import.txt") != 0)
      return false;
    if (!PpmPixel(ReadFile(shot), 10, 10, &w, &h, &px)) return false;
    return std::abs(px.r - 0x33) <= 2 && std::abs(px.g - 0x66) <= 2 && std::abs(px.b - 0x99) <= 2;
  };
  EXPECT_TRUE(PollUntil(cleared)) << "last picture's pixel " << px.r << "," << px.g << "," << px.b << "\n"
                                  << ReadFile(dir.path() / "import.txt.err") << ReadFile(log);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);

  // Alt+Return takes the window to full screen and back. This server has no
  // window manager, so nothing but the window itself puts it over the
  // screen: in full screen every corner of the X screen shows the clear
  // colour (not a 1024 x 768 window drawn for a surface of the screen's
  // size), and back from it the window has its own size and place again,
  // with the screen's corners bare.
  const fs::path root = dir.path() / "root.ppm";
  const auto corners = [&](bool covered) {
    if (RunProgram({"import", "-window", "root", "-depth", "8", "ppm:" + root.string()}, xenv,
                   dir.path() / "import-root.txt") != 0)
      return false;
    const std::string picture = ReadFile(root);
    for (const auto& [x, y] :
         {std::pair{2, 2}, std::pair{1277, 2}, std::pair{2, 1021}, std::pair{1277, 1021}}) {
      if (!PpmPixel(picture, x, y, &w, &h, &px)) return false;
      const bool clear =
          std::abs(px.r - 0x33) <= 2 && std::abs(px.g - 0x66) <= 2 && std::abs(px.b - 0x99) <= 2;
      if (clear != covered) return false;
    }
    return true;
  };
  ASSERT_EQ(RunProgram({"xdotool", "key", "alt+Return"}, xenv, dir.path() / "full.txt"), 0);
  EXPECT_TRUE(PollUntil([&] { return corners(true); }))
      << "in full screen, the screen's pixel " << px.r << "," << px.g << "," << px.b << "\n"
      << ReadFile(log);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 1024);
  ASSERT_EQ(RunProgram({"xdotool", "key", "alt+Return"}, xenv, dir.path() / "back.txt"), 0);
  EXPECT_TRUE(PollUntil([&] { return corners(false) && cleared() && w == 1024 && h == 768; }))
      << "back from full screen: " << w << " x " << h << ", pixel " << px.r << "," << px.g << "," << px.b;

  // A termination request reaches the game as a close request of its own code
  // (1: a signal); the demo quits on it.
  sys::TerminateChild(demoPid);
  ended = PollUntil([&] { return sys::ChildHasEnded(demoPid, &demoStatus); });
  ASSERT_TRUE(ended) << "the demo did not quit on a close request";
  EXPECT_EQ(demoStatus, 0) << ReadFile(dir.path() / "demo.err");
  const std::string all = ReadFile(log);
  EXPECT_NE(all.find("close code=1"), std::string::npos) << all;
  EXPECT_NE(all.find("exit frames="), std::string::npos) << all;
}

}  // namespace
