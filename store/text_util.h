// Small text routines shared by both programs and every layer above the
// store: word lists and blank tests over fixed-width, space-padded fields.
#pragma once

#include <cstddef>

// 1 when word equals one of the space-separated words of list exactly
// (letter case included); two spaces in a row make an empty word.
int in_word_list(const char* word, const char* list);

// Fills a field of width characters with text (cut at width), padded with
// spaces, and puts the NUL after the field.
void set_padded(char* field, std::size_t width, const char* text);

// 1 when any of the first count bytes of text is not a space; count 0 means
// the text's length. A NUL inside the first count bytes counts as non-blank.
int is_nonblank(const char* text, std::size_t count);
