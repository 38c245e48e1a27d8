// The keyboard break guard. While it is on, Ctrl-C, Ctrl-\ and Ctrl-Z raise
// no signal (the terminal is raw), SIGINT and SIGQUIT are ignored, and the
// keyboard drops the Ctrl-C and Ctrl-2 characters. A hang-up or termination
// signal is turned into an orderly end: the next key wait calls the handler
// the program set with break_guard_on_terminate (which does not return).
#pragma once

#include <functional>

void break_guard_on();
void break_guard_off();
int break_guard_is_on();

// The handler that ends the program in order after SIGHUP or SIGTERM; it is
// given the signal number, and runs from a key wait, never inside the
// signal handler.
void break_guard_on_terminate(std::function<void(int signal_number)> handler);

// For the keyboard: the descriptor that becomes readable when a
// termination signal arrived (-1 when the guard is off), and the call that
// runs the handler for it.
int break_guard_wake_fd();
void break_guard_terminate_now();
