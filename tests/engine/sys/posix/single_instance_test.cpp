// The single-instance guard: the lock, the raise request and its answer, and
// what a dead holder or a stranger on the socket leave behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "engine/sys/posix/single_instance.h"

namespace {

namespace fs = std::filesystem;
using sys::SingleInstance;

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A short folder: a socket's whole path must fit in its address.
    std::random_device random;
    folder_ = fs::temp_directory_path() / ("si-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code error;
    fs::remove_all(folder_, error);
  }
  SingleInstance::Outcome Acquire(const std::string& key, std::unique_ptr<SingleInstance>* holder) {
    return SingleInstance::Acquire(folder_.string(), key, holder, nullptr);
  }
  // Answers on another thread until a request came or the asker is done.
  bool AskWhileAnswering(SingleInstance* holder, const std::string& key, std::string* refused) {
    std::atomic<bool> stop{false}, raised{false};
    std::thread answer([&] {
      while (!stop && !raised)
        if (holder->PollRaiseRequests(refused)) raised = true;
    });
    const bool answered = SingleInstance::AskToRaise(folder_.string(), key, 1000, nullptr);
    stop = true;
    answer.join();
    return answered && raised;
  }
  fs::path folder_;
};

TEST_F(SingleInstanceTest, OneHolderPerKeyAndTheOthersAskIt) {
  std::unique_ptr<SingleInstance> first, second, other;
  ASSERT_EQ(Acquire("/opt/game/thornmere", &first), SingleInstance::Outcome::kFirst);
  EXPECT_TRUE(first->HasSocket());
  EXPECT_EQ(Acquire("/opt/game/thornmere", &second), SingleInstance::Outcome::kOtherRunning);
  EXPECT_EQ(second, nullptr);
  // Another install folder is another program.
  EXPECT_EQ(Acquire("/opt/other/thornmere", &other), SingleInstance::Outcome::kFirst);
  std::string refused;
  EXPECT_TRUE(AskWhileAnswering(first.get(), "/opt/game/thornmere", &refused));
  EXPECT_EQ(refused, "");
  // Nothing waiting: a poll returns at once with nothing.
  EXPECT_FALSE(first->PollRaiseRequests(&refused));
  // The holder gone, the next start holds the lock (its old socket replaced).
  first.reset();
  ASSERT_EQ(Acquire("/opt/game/thornmere", &second), SingleInstance::Outcome::kFirst);
  EXPECT_TRUE(AskWhileAnswering(second.get(), "/opt/game/thornmere", &refused));
}

TEST_F(SingleInstanceTest, KilledHolderLeavesNothingThatBlocks) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<SingleInstance> held;
    const bool first =
        SingleInstance::Acquire(folder_.string(), "k", &held, nullptr) == SingleInstance::Outcome::kFirst;
    const char byte = first ? '1' : '0';
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    for (;;) pause();
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, '1');
  std::unique_ptr<SingleInstance> mine;
  EXPECT_EQ(Acquire("k", &mine), SingleInstance::Outcome::kOtherRunning);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(ready[0]);
  close(ready[1]);
  // The socket file of the dead copy is still there; the lock is not.
  EXPECT_TRUE(fs::exists(folder_ / (SingleInstance::NameForKey("k") + ".sock")));
  ASSERT_EQ(Acquire("k", &mine), SingleInstance::Outcome::kFirst);
  EXPECT_TRUE(mine->HasSocket());
  std::string refused;
  EXPECT_TRUE(AskWhileAnswering(mine.get(), "k", &refused));
}

TEST_F(SingleInstanceTest, AnythingButTheRequestIsRefused) {
  std::unique_ptr<SingleInstance> holder;
  ASSERT_EQ(Acquire("k", &holder), SingleInstance::Outcome::kFirst);
  for (const std::string& text : {std::string("hello\n"), std::string("thornmere-rais"), std::string()}) {
    SCOPED_TRACE(text);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = holder->SocketPath();
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (!text.empty()) {
      ASSERT_EQ(send(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    }
    std::string refused;
    EXPECT_FALSE(holder->PollRaiseRequests(&refused));
    EXPECT_NE(refused.find("other than the raise request"), std::string::npos);
    close(fd);
  }
}

TEST_F(SingleInstanceTest, WithoutAUsableFolderTheCopyRunsUnguarded) {
  std::unique_ptr<SingleInstance> holder;
  std::string why;
  EXPECT_EQ(SingleInstance::Acquire((folder_ / "missing").string(), "k", &holder, &why),
            SingleInstance::Outcome::kUnguarded);
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(SingleInstance::Acquire("relative/folder", "k", &holder, &why),
            SingleInstance::Outcome::kUnguarded);
  // Nobody to ask: the answer is false, at once.
  EXPECT_FALSE(SingleInstance::AskToRaise(folder_.string(), "k", 1000, &why));
}

}  // namespace
