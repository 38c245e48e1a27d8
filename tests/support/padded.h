// Fixed-width text for expectations: screen cells, record fields and index
// keys are compared against text cut or padded with spaces to their width.
// Header-only, so that every test program can use it.
#pragma once

#include <cstddef>
#include <string>

namespace e2e {

// text cut or padded with spaces to width.
inline std::string padded(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

}  // namespace e2e
