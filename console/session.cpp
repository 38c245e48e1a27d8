/*
 * Tracks the active session in one pointer. Each new session saves the one before it and restores
 * it when destroyed, so sessions must end in the reverse order of their making.
 */
#include "console/session.h"

#include <cstdio>
#include <cstdlib>

namespace {

TerminalSession* g_active = nullptr;

}  // namespace

TerminalSession::TerminalSession(platform::Terminal& terminal)
    : terminal_(terminal), outer_(g_active) {
  g_active = this;
}

TerminalSession::~TerminalSession() { g_active = outer_; }

TerminalSession& active_session() {
  if (g_active == nullptr) {
    std::fputs("horalis: the screen was used before a terminal session was made\n", stderr);
    std::abort();
  }
  return *g_active;
}
