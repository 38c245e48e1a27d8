// Space-padded fields: what set_padded leaves in a field and beside it.
#include <gtest/gtest.h>

#include <string>

#include "store/text_util.h"

namespace {

TEST(SetPadded, FillsCutsAndTerminatesWithinTheField) {
  struct Case {
    const char* text;
    std::size_t width;
    std::string expected;  // the field and its NUL
  };
  const Case cases[] = {
      {"Oslo", 7, std::string("Oslo   ") + '\0'},
      {"", 3, std::string("   ") + '\0'},
      {"Montevideo", 10, std::string("Montevideo") + '\0'},
      {"Montevideo del Este", 10, std::string("Montevideo") + '\0'},
      {"Y", 1, std::string("Y") + '\0'},
  };
  for (const Case& c : cases) {
    char buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    set_padded(buffer, c.width, c.text);
    EXPECT_EQ(std::string(buffer, c.width + 1), c.expected) << c.text;
    EXPECT_EQ(buffer[c.width + 1], '#') << c.text << ": wrote past the NUL";
  }
}

}  // namespace
