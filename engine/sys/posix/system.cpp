// Machine identity, random bytes and user paths on Linux.
#include "engine/sys/posix/system.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace sys {

// Copies the first usable 6-byte link address into out, which stays unwritten when none is found.
bool FirstHardwareAddress(std::uint8_t out[6]) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  // Interfaces that are up come first: virtual devices that are down often
  // get a new random address at every boot.
  bool found = false;
  // The first pass takes only interfaces that are up; the second, run when that found nothing,
  // takes those that are down too.
  for (int pass = 0; pass < 2 && !found; ++pass) {
    for (ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
      if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
      if (entry->ifa_flags & IFF_LOOPBACK) continue;
      if (pass == 0 && !(entry->ifa_flags & IFF_UP)) continue;
      const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
      if (link->sll_halen < 6) continue;
      bool allZero = true;
      // Some virtual interfaces report an address of zeros, which would identify nothing.
      for (int i = 0; i < 6; ++i) allZero = allZero && link->sll_addr[i] == 0;
      if (allZero) continue;
      std::memcpy(out, link->sll_addr, 6);
      found = true;
    }
  }
  freeifaddrs(list);
  return found;
}

// Reads at most maxBytes and does not ask for the file's size, so it also works for /proc files,
// which report 0. A longer file is cut without notice and still gives true.
bool ReadSmallFile(const char* path, std::string& out, std::size_t maxBytes) {
  out.clear();
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  std::vector<char> buffer(maxBytes);
  const std::size_t n = maxBytes ? std::fread(buffer.data(), 1, maxBytes, file) : 0;
  std::fclose(file);
  out.assign(buffer.data(), n);
  return true;
}

bool RandomBytes(void* out, std::size_t n) {
  auto* bytes = static_cast<unsigned char*>(out);
  while (n > 0) {
    // getrandom may deliver less than asked for large requests or be interrupted by a signal, so
    // the loop goes on from where it stopped.
    const ssize_t got = getrandom(bytes, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool IsWritableFolder(const char* path) {
  struct stat info {};
  if (stat(path, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  // A folder without any write bit is read-only for the superuser too, as
  // it is for the player whose folder it is.
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  // AT_EACCESS tests the effective user, the one that counts when files are created; plain access
  // would test the real one. Creating entries needs search permission as well as write.
  return faccessat(AT_FDCWD, path, W_OK | X_OK, AT_EACCESS) == 0;
}

std::string GetEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string HomeFolder() {
  std::string home = GetEnv("HOME");
  // A relative HOME is passed over, as its meaning would change with the working directory.
  if (!home.empty() && home[0] == '/') return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may return -1 for no fixed limit; 16384 bytes are used then.
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
  passwd entry{};
  passwd* result = nullptr;
  // A user without an entry gives return code 0 and a null result, so both are tested.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir &&
      result->pw_dir[0] == '/')
    return result->pw_dir;
  return std::string();
}

std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return std::string();
  // readlink writes no ending zero, so the length comes from its return value.
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

std::uint32_t MillisecondsSinceBoot() {
  timespec now{};
  // CLOCK_BOOTTIME also counts time spent suspended; the fallback does not on Linux.
  if (clock_gettime(CLOCK_BOOTTIME, &now) != 0 && clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
  // 5 s and 250000000 ns give 5250.
  const std::uint64_t ms = std::uint64_t(now.tv_sec) * 1000u + std::uint64_t(now.tv_nsec) / 1000000u;
  // Wraps to 0 after 2^32 ms, about 49.7 days. Unsigned 32-bit differences stay right across the
  // wrap for shorter spans, but comparing two values with < does not.
  return static_cast<std::uint32_t>(ms);
}

}  // namespace sys
