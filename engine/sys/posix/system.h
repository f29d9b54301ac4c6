// Small services of the operating system that the platform layer needs:
// the machine's network hardware address, its machine id file, random bytes,
// the environment and the user's home and executable paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sys {

// The hardware address of the first network interface (in the kernel's
// order, interfaces that are up first) that is not a loopback and has a
// non-zero address; false when there is none.
bool FirstHardwareAddress(std::uint8_t out[6]);

// Reads at most maxBytes of a file; false when it cannot be opened.
bool ReadSmallFile(const char* path, std::string& out, std::size_t maxBytes);

// Fills the buffer from the kernel's random source; false when it fails.
bool RandomBytes(void* out, std::size_t n);

// True when the path is a folder that this process may write into (by its
// effective identity); a folder without any write bit never is, not even for
// the superuser.
bool IsWritableFolder(const char* path);

// The value of an environment variable; empty when unset.
std::string GetEnv(const char* name);

// The user's home folder: $HOME when it is an absolute path, else the
// password database's entry; empty when neither is known.
std::string HomeFolder();

// The absolute path of the running executable; empty when unknown.
std::string ExecutablePath();

// Milliseconds since the machine started (wraps modulo 2^32); differs from
// one start of the program to the next.
std::uint32_t MillisecondsSinceBoot();

}  // namespace sys
