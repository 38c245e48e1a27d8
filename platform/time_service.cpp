/*
 * Works out which time service keeps the clock. It first looks for a known service among the
 * running processes under /proc, and only then, where systemd runs, runs timedatectl under a time
 * limit and reads its answer. time_service() hands out the probe installed with
 * time_service_use(), or the system one when none is installed.
 */
#include "platform/time_service.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

extern char** environ;

namespace platform {
namespace {

// Each service by the name of its process (/proc/PID/comm, at most 15
// characters) and the name a user knows it by.
struct Service {
  const char* process;
  const char* name;
};
// The order sets which name wins when several run: with both chronyd and ntpd present, the answer
// is "chrony". "systemd-timesyn" is the process name cut to 15 characters.
constexpr Service kServices[] = {
    {"systemd-timesyn", "systemd-timesyncd"},
    {"chronyd", "chrony"},
    {"ntpd", "ntpd"},
};

constexpr int kTimedatectlMs = 1000;
constexpr const char kTimedatectl[] = "/usr/bin/timedatectl";

// What a command prints on standard output within the time limit; empty
// when it cannot be run or takes longer (it is then stopped).
std::string output_of(const char* path, char* const argv[], int limit_ms) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, path, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, so that read returns 0 once the command exits; otherwise
  // the loop would run on until the time limit.
  close(out[1]);
  std::string text;
  if (spawned == 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd fd{out[0], POLLIN, 0};
      // The time left is worked out again on every pass, so all the reads together stay within
      // limit_ms. A time-out or a poll error kills the command and throws away any partial output.
      if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
        kill(pid, SIGKILL);
        text.clear();
        break;
      }
      char buffer[256];
      const ssize_t count = read(out[0], buffer, sizeof buffer);
      if (count <= 0) break;
      text.append(buffer, static_cast<std::size_t>(count));
    }
    // The command is reaped whether it ended by itself or was killed.
    waitpid(pid, nullptr, 0);
  }
  close(out[0]);
  return text;
}

// Whether timedatectl says NTP keeps the clock; asked only where systemd
// runs, which answers it.
bool timedatectl_ntp_active() {
  struct stat status;
  if (stat("/run/systemd/system", &status) != 0 || access(kTimedatectl, X_OK) != 0) return false;
  char command[] = "timedatectl", show[] = "show", property[] = "--property=NTP",
       value[] = "--value";
  char* argv[] = {command, show, property, value, nullptr};
  // A prefix test, so "yes\n" counts; empty output from a failed or slow command gives false.
  return output_of(kTimedatectl, argv, kTimedatectlMs).rfind("yes", 0) == 0;
}

class SystemTimeService : public TimeServiceProbe {
 public:
  std::string keeper() override {
    std::string running = time_service_running("/proc");
    if (running.empty() && timedatectl_ntp_active()) running = "an NTP service";
    return running;
  }
};

SystemTimeService g_system_service;
TimeServiceProbe* g_service = nullptr;

}  // namespace

std::string time_service_running(const std::string& proc_root) {
  std::set<std::string> found;
  std::error_code error;
  // A root that cannot be opened gives no entries and so an empty answer, rather than an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(proc_root, error)) {
    const std::string pid = entry.path().filename().string();
    // Only all-digit entries are processes; "self" and the like are skipped.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    // getline drops the newline, so names compare exactly. A process that ended before its comm
    // was read is simply left out.
    if (std::getline(comm, name)) found.insert(name);
  }
  for (const Service& service : kServices)
    if (found.count(service.process) != 0) return service.name;
  return {};
}

TimeServiceProbe& time_service() { return g_service ? *g_service : g_system_service; }

TimeServiceProbe* time_service_use(TimeServiceProbe* probe) {
  TimeServiceProbe* const previous = g_service;
  g_service = probe;
  return previous;
}

}  // namespace platform
