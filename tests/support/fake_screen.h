// In-process screen tests: a fake terminal stands in for the real one and
// the display pages start empty; the real terminal is back after each test.
#pragma once

#include <gtest/gtest.h>

#include "console/screen.h"
#include "platform/terminal.h"

template <class Terminal = platform::FakeTerminal>
class FakeScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::terminal_use(&terminal);
    screen_reset();
    terminal.start();
  }
  void TearDown() override { platform::terminal_use(nullptr); }

  Terminal terminal;
};
