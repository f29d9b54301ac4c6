// Test servers on 127.0.0.1 for the HTTP client and the hiscore exchange:
// tests/data/services/loopback_server.py (Python's http.server), started on a
// port the kernel picks and killed by its pid. A certificate authority and
// server certificates for the HTTPS cases are made with openssl at test time.
// The fixture clears the proxy variables so that nothing leaves loopback.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/services/http/simple_http.h"
#include "tests/support/source_dir.h"

namespace services_test {

namespace fs = std::filesystem;

inline const std::string kServerScript =
    thornmere_test::SourceDir() + "/tests/data/services/loopback_server.py";

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline void ClearProxyVariables() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                           "no_proxy", "NO_PROXY"})
    unsetenv(name);
}

// One server process.
class TLoopbackServer {
 public:
  TLoopbackServer() = default;
  ~TLoopbackServer() { Stop(); }
  TLoopbackServer(const TLoopbackServer&) = delete;
  TLoopbackServer& operator=(const TLoopbackServer&) = delete;

  // Starts the server with extra arguments; false when it did not come up.
  bool Start(const std::string& arguments = std::string()) {
    const std::string command = "exec /usr/bin/python3 '" + kServerScript + "' " + arguments;
    pipe_ = popen(command.c_str(), "r");
    if (!pipe_) return false;
    char line[128] = {0};
    // The first line arrives once the server listens (a wait on completion).
    if (!std::fgets(line, sizeof line, pipe_)) return false;
    std::istringstream in(line);
    in >> pid_ >> port_ >> closedPort_;
    return pid_ > 0 && port_ > 0;
  }

  void Stop() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    pid_ = 0;
    if (pipe_) pclose(pipe_);
    pipe_ = nullptr;
  }

  int Port() const { return port_; }
  int ClosedPort() const { return closedPort_; }
  std::string Base(bool https = false) const {
    return std::string(https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
  }
  std::string Url(const std::string& path, bool https = false) const { return Base(https) + path; }

 private:
  FILE* pipe_ = nullptr;
  int pid_ = 0;
  int port_ = 0;
  int closedPort_ = 0;
};

// A scratch folder that goes away with the object.
class TScratch {
 public:
  TScratch() {
    std::random_device random;
    path_ = fs::temp_directory_path() /
            ("thornmere-services-" + std::to_string(random()) + "-" + std::to_string(random()));
    fs::create_directories(path_);
  }
  ~TScratch() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

inline bool RunQuiet(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A test certificate authority, a server certificate it signed for
// 127.0.0.1, and a self-signed certificate for 127.0.0.1 that nobody trusts.
struct TTestCertificates {
  fs::path ca, serverCert, serverKey, rogueCert, rogueKey;

  bool Make(const fs::path& folder) {
    ca = folder / "ca.pem";
    serverCert = folder / "server.pem";
    serverKey = folder / "server.key";
    rogueCert = folder / "rogue.pem";
    rogueKey = folder / "rogue.key";
    const std::string ssl = "/usr/bin/openssl ";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    const fs::path caKey = folder / "ca.key", csr = folder / "server.csr", ext = folder / "ext.cnf";
    WriteFile(ext, "subjectAltName=IP:127.0.0.1\n");
    return RunQuiet(ssl + "req -x509" + ec + "-keyout '" + caKey.string() + "' -out '" + ca.string() +
                    "' -days 2 -subj '/CN=Thornmere Test CA'") &&
           RunQuiet(ssl + "req" + ec + "-keyout '" + serverKey.string() + "' -out '" + csr.string() +
                    "' -subj '/CN=127.0.0.1'") &&
           RunQuiet(ssl + "x509 -req -in '" + csr.string() + "' -CA '" + ca.string() + "' -CAkey '" +
                    caKey.string() + "' -CAcreateserial -out '" + serverCert.string() +
                    "' -days 2 -extfile '" + ext.string() + "'") &&
           RunQuiet(ssl + "req -x509" + ec + "-keyout '" + rogueKey.string() + "' -out '" +
                    rogueCert.string() +
                    "' -days 2 -subj '/CN=127.0.0.1' -addext subjectAltName=IP:127.0.0.1");
  }
};

// Polls until the client's status is not 0 or the bound passes; returns the
// status (0 when the bound passed). Each turn is a short wait on the worker.
inline int WaitForStatus(const TSimpleHttp& http, int boundMs = 60000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  int status;
  while ((status = http.GetStatus()) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return status;
}

inline long ElapsedMs(std::chrono::steady_clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
          .count());
}

}  // namespace services_test
