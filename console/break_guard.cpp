/*
 * Catches hang-up and termination signals so the program can end in order, and ignores interrupt,
 * quit and broken-pipe signals while the guard is on. The signal handler only records the first
 * signal and writes a byte to a non-blocking pipe, whose read end a key wait watches.
 * break_guard_terminate_now then runs the program's handler outside signal context, restores the
 * saved actions and re-raises the signal.
 */
#include "console/break_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace {

struct Guard {
  bool on = false;
  struct sigaction old_int {}, old_quit {}, old_hup {}, old_term {}, old_pipe {};
  // Read end [0], write end [1]; made once and kept across off and on; both -1 when pipe2 failed.
  int wake[2] = {-1, -1};
  std::function<void(int)> handler;
};

Guard g_guard;
volatile sig_atomic_t g_signal = 0;

void on_terminate(int signal_number) {
  int saved = errno;
  // Only the first signal is kept until it is handled.
  if (g_signal == 0) g_signal = signal_number;
  char byte = 1;
  // The pipe is non-blocking, so a full pipe never stalls the handler; errno is restored because
  // write may change it.
  if (g_guard.wake[1] >= 0) [[maybe_unused]] auto ignored = write(g_guard.wake[1], &byte, 1);
  errno = saved;
}

void set_action(int signal_number, void (*handler)(int), struct sigaction* old) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Calls interrupted by the handler resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, old);
}

}  // namespace

void break_guard_on() {
  if (g_guard.on) return;
  if (g_guard.wake[0] < 0 && pipe2(g_guard.wake, O_CLOEXEC | O_NONBLOCK) != 0)
    g_guard.wake[0] = g_guard.wake[1] = -1;
  set_action(SIGINT, SIG_IGN, &g_guard.old_int);
  set_action(SIGQUIT, SIG_IGN, &g_guard.old_quit);
  set_action(SIGHUP, on_terminate, &g_guard.old_hup);
  set_action(SIGTERM, on_terminate, &g_guard.old_term);
  // A printer command that goes away must not end the program.
  set_action(SIGPIPE, SIG_IGN, &g_guard.old_pipe);
  g_guard.on = true;
}

void break_guard_off() {
  if (!g_guard.on) return;
  sigaction(SIGINT, &g_guard.old_int, nullptr);
  sigaction(SIGQUIT, &g_guard.old_quit, nullptr);
  sigaction(SIGHUP, &g_guard.old_hup, nullptr);
  sigaction(SIGTERM, &g_guard.old_term, nullptr);
  sigaction(SIGPIPE, &g_guard.old_pipe, nullptr);
  g_guard.on = false;
}

int break_guard_is_on() { return g_guard.on ? 1 : 0; }

void break_guard_on_terminate(std::function<void(int)> handler) {
  g_guard.handler = std::move(handler);
}

int break_guard_wake_fd() { return g_guard.on ? g_guard.wake[0] : -1; }

void break_guard_terminate_now() {
  int signal_number = g_signal ? g_signal : SIGTERM;
  if (g_guard.handler) g_guard.handler(signal_number);
  // Without a handler the signal ends the program as it would have.
  break_guard_off();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
  // Reached only if the raised signal does not end the program; exits with the shell-style status
  // of 128 plus the signal number.
  std::_Exit(128 + signal_number);
}
