/*
 * Compares words against space-separated lists and fills or tests fixed-width, space-padded
 * fields, byte by byte.
 */
#include "store/text_util.h"

#include <cstring>

int in_word_list(const char* word, const char* list) {
  const std::size_t word_length = std::strlen(word);
  const char* start = list;
  for (const char* p = list;; ++p) {
    if (*p == ' ' || *p == '\0') {
      std::size_t length = static_cast<std::size_t>(p - start);
      // Lengths are compared first, so "K" does not match the start of "KN".
      if (length == word_length && std::memcmp(start, word, length) == 0) return 1;
      if (*p == '\0') return 0;
      start = p + 1;
    }
  }
}

void set_padded(char* field, std::size_t width, const char* text) {
  const std::size_t length = strnlen(text, width);
  std::memset(field, ' ', width);
  std::memcpy(field, text, length);
  // field must hold width + 1 bytes for this NUL.
  field[width] = '\0';
}

int is_nonblank(const char* text, std::size_t count) {
  if (count == 0) count = std::strlen(text);
  for (std::size_t i = 0; i < count; ++i)
    if (text[i] != ' ') return 1;
  return 0;
}
