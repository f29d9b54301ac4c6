// File access as a user without rights over other users' files, for the
// tests of files a player's run cannot read (mode 000, another user's
// private file). The tests run as root on the machines that build the game,
// where such files are readable: while an Unprivileged object lives, the
// calling thread's file-system identity is the user "nobody" (setfsuid and
// setfsgid, which change the file checks of this thread alone and leave the
// process's own identity and every other thread as they were). Run by an
// ordinary user the process has no rights to drop, and its file checks are
// those of that user already.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace thornmere_test {

class Unprivileged {
 public:
  Unprivileged() {
    if (geteuid() != 0) return;
    const uid_t uid = NobodyUid();
    const gid_t gid = NobodyGid();
    setfsgid(gid);
    setfsuid(uid);
    // setfsuid answers with the identity before the call: a second call
    // tells whether the first took.
    active_ = static_cast<uid_t>(setfsuid(uid)) == uid;
  }
  ~Unprivileged() {
    if (geteuid() != 0) return;
    setfsuid(0);
    setfsgid(0);
  }
  Unprivileged(const Unprivileged&) = delete;
  Unprivileged& operator=(const Unprivileged&) = delete;

  // Whether the thread's file checks are now those of an unprivileged user.
  bool Active() const { return active_ || geteuid() != 0; }

  // The user the checks are made for: "nobody" when the process runs as
  // root, else the process's own user.
  static uid_t Uid() {
    if (geteuid() != 0) return geteuid();
    return NobodyUid();
  }
  static gid_t Gid() {
    if (geteuid() != 0) return getegid();
    return NobodyGid();
  }
  // Whether files can be given to another user (only as root).
  static bool CanGiveAway() { return geteuid() == 0; }

  // Lets the unprivileged user into a folder and everything below it (read,
  // write and enter for all): where the test wants only its own guards, not
  // the folder's owner, to keep the program from writing.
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
  static uid_t NobodyUid() {
    const passwd* entry = getpwnam("nobody");
    return entry ? entry->pw_uid : 65534;
  }
  static gid_t NobodyGid() {
    const group* entry = getgrnam("nogroup");
    return entry ? entry->gr_gid : 65534;
  }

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
       return Unprivileged::CanGiveAway() && chown(file.c_str(), 0, 0) == 0;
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
