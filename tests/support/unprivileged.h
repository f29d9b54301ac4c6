// File access without the rights that pass over a file's permissions, for
// the tests of files a player's run cannot read (mode 000, another user's
// private file). The tests run as root on the machines that build the game,
// where such files are readable: while an Unprivileged object lives, the
// calling thread works without the capabilities that override file
// permissions (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER). The
// thread keeps its user: it still enters and reads what root owns (the
// install folder, the test's own folders, a clone below a folder only root
// may enter), and only a file's own permission bits, or another owner's,
// keep it out. capset changes the calling thread alone (threads it starts
// inherit the change) and leaves the process's other threads as they were.
// Run by an ordinary user the process has no such capabilities, and its file
// checks are those of that user already.
#pragma once

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace thornmere_test {

class Unprivileged {
 public:
  Unprivileged() {
    if (!ReadCapabilities(saved_)) return;
    __user_cap_data_struct lowered[_LINUX_CAPABILITY_U32S_3];
    for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i) lowered[i] = saved_[i];
    lowered[0].effective &= ~kOverrides;
    lowered_ = (saved_[0].effective & kOverrides) != 0 && WriteCapabilities(lowered);
    __user_cap_data_struct now[_LINUX_CAPABILITY_U32S_3];
    active_ = ReadCapabilities(now) && (now[0].effective & kOverrides) == 0;
  }
  ~Unprivileged() {
    if (lowered_) WriteCapabilities(saved_);
  }
  Unprivileged(const Unprivileged&) = delete;
  Unprivileged& operator=(const Unprivileged&) = delete;

  // Whether the thread's file checks now follow the files' permissions.
  bool Active() const { return active_; }

  // The user the checks are made for: the process's own.
  static uid_t Uid() { return geteuid(); }
  static gid_t Gid() { return getegid(); }
  // Whether files can be given to another user (only as root).
  static bool CanGiveAway() { return geteuid() == 0; }
  // Another user, to own a file the checks are not made for: "nobody".
  static uid_t OtherUid() {
    const passwd* entry = getpwnam("nobody");
    return entry ? entry->pw_uid : 65534;
  }
  static gid_t OtherGid() {
    const group* entry = getgrnam("nogroup");
    return entry ? entry->gr_gid : 65534;
  }

  // Lets every user into a folder and everything below it (read, write and
  // enter for all): where the test wants only the program's own guards, not
  // the folder's permissions, to keep the program from writing.
  static void OpenUp(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::permissions(folder, fs::perms::all, fs::perm_options::replace, error);
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it);
         it.increment(error)) {
      const bool isFolder = it->is_directory(error);
      fs::permissions(it->path(),
                      isFolder
                          ? fs::perms::all
                          : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write | fs::perms::others_read | fs::perms::others_write,
                      fs::perm_options::replace, error);
    }
  }

 private:
  // The capabilities that let a thread past a file's permission bits.
  static constexpr std::uint32_t kOverrides =
      (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

  static bool ReadCapabilities(__user_cap_data_struct* data) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
  }
  static bool WriteCapabilities(const __user_cap_data_struct* data) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
  }

  __user_cap_data_struct saved_[_LINUX_CAPABILITY_U32S_3] = {};
  bool lowered_ = false;
  bool active_ = false;
};

// The ways a saved file can stand where a player's run cannot read it (and
// one it can read but not write), for the tests that such a file is left as
// it is and never saved over.
struct UnreadableFileCase {
  const char* what;
  // Puts the file in its state; false when this machine cannot.
  bool (*make)(const std::filesystem::path& file);
  bool loaded;  // whether the run still reads it
};

inline const UnreadableFileCase kUnreadableFileCases[] = {
    {"mode 000",
     [](const std::filesystem::path& file) {
       std::filesystem::permissions(file, std::filesystem::perms::none);
       return chown(file.c_str(), Unprivileged::Uid(), Unprivileged::Gid()) == 0;
     },
     false},
    {"another user's private file",
     [](const std::filesystem::path& file) {
       std::filesystem::permissions(file,
                                    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
       return Unprivileged::CanGiveAway() &&
              chown(file.c_str(), Unprivileged::OtherUid(), Unprivileged::OtherGid()) == 0;
     },
     false},
    {"a folder in its place",
     [](const std::filesystem::path& file) {
       std::filesystem::remove(file);
       std::filesystem::create_directory(file);
       return true;
     },
     false},
    {"readable, without write permission",
     [](const std::filesystem::path& file) {
       std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                              std::filesystem::perms::group_read |
                                              std::filesystem::perms::others_read);
       return true;
     },
     true},
};

}  // namespace thornmere_test
