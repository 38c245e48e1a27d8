// In-process screen tests: a fake terminal and a terminal session of their
// own, so that the display pages and the key queue start empty in every
// test. fresh_session() starts them afresh within a test.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "console/session.h"
#include "platform/terminal.h"

template <class Terminal = platform::FakeTerminal>
class FakeScreenTest : public ::testing::Test {
 protected:
  FakeScreenTest() { terminal.start(); }

  void fresh_session() {
    session.reset();
    session.emplace(terminal);
  }

  Terminal terminal;
  std::optional<TerminalSession> session{std::in_place, terminal};
};
