#include "store/sound_key.h"

#include "store/text_util.h"

namespace {

constexpr int kNameLookLimit = 80;  // characters of the name that are read
// A character may stand for two letters (sharp s, ae).
constexpr int kLongestWord = 2 * kNameLookLimit;

// The letters of code page 437 that carry an accent or join two letters,
// and the plain upper-case letters they sound as.
struct LetterBase {
  unsigned char byte;
  const char* letters;
};
constexpr LetterBase kLetterBases[] = {
    {0x80, "C"},  {0x81, "U"},  {0x82, "E"},  {0x83, "A"},  {0x84, "A"},  {0x85, "A"},
    {0x86, "A"},  {0x87, "C"},  {0x88, "E"},  {0x89, "E"},  {0x8A, "E"},  {0x8B, "I"},
    {0x8C, "I"},  {0x8D, "I"},  {0x8E, "A"},  {0x8F, "A"},  {0x90, "E"},  {0x91, "AE"},
    {0x92, "AE"}, {0x93, "O"},  {0x94, "O"},  {0x95, "O"},  {0x96, "U"},  {0x97, "U"},
    {0x98, "Y"},  {0x99, "O"},  {0x9A, "U"},  {0xA0, "A"},  {0xA1, "I"},  {0xA2, "O"},
    {0xA3, "U"},  {0xA4, "N"},  {0xA5, "N"},  {0xE1, "SS"},
};

}  // namespace

const char* name_letters(unsigned char byte) {
  static constexpr const char* kAsciiLetters[26] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                                    "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                                    "S", "T", "U", "V", "W", "X", "Y", "Z"};
  if (byte >= 'a' && byte <= 'z') return kAsciiLetters[byte - 'a'];
  if (byte >= 'A' && byte <= 'Z') return kAsciiLetters[byte - 'A'];
  for (const LetterBase& base : kLetterBases)
    if (byte == base.byte) return base.letters;
  return "";
}

namespace {

bool is_vowel(char c) {
  return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U';
}

bool is_front_vowel(char c) { return c == 'I' || c == 'E' || c == 'Y'; }

// The name reduced to upper-case letters, with the fix-ups of its first
// letters applied. letters[size] is always NUL, so reading one past the last
// letter reads "no letter".
struct Word {
  char letters[kLongestWord + 1] = {};
  int size = 0;

  // The letter at position i, or 0 (no letter) outside the word.
  char at(int i) const { return i >= 0 && i < size ? letters[i] : '\0'; }

  void remove(int i) {
    for (int j = i; j < size; ++j) letters[j] = letters[j + 1];
    --size;
  }
};

Word prepare_word(const char* name) {
  Word word;
  for (int i = 0; i < kNameLookLimit && name[i] != '\0'; ++i) {
    for (const char* letter = name_letters(static_cast<unsigned char>(name[i])); *letter != '\0'; ++letter)
      word.letters[word.size++] = *letter;
  }
  word.letters[word.size] = '\0';

  // The first two letters as they were before any fix-up.
  const char first_two[3] = {word.at(0), word.at(1), '\0'};
  if (in_word_list(first_two, "KN GN AE PN WR")) word.remove(0);
  if (word.at(0) == 'X') word.letters[0] = 'S';
  if (first_two[0] == 'W' && first_two[1] == 'H') word.remove(1);
  return word;
}

// The key under construction; never grows past its length.
struct KeyWriter {
  char* out;
  int length;
  int size = 0;

  bool full() const { return size >= length; }
  void add(char c) {
    if (!full()) out[size++] = c;
  }
};

}  // namespace

void make_sound_key(const char* name, char* out, int length) {
  if (length <= 0) return;
  for (int i = 0; i < length; ++i) out[i] = ' ';

  const Word word = prepare_word(name);
  KeyWriter key{out, length};

  for (int i = 0; i < word.size && !key.full(); ++i) {
    const char letter = word.at(i);
    const char previous = word.at(i - 1);  // 0 for the first letter
    const char next = word.at(i + 1);
    const char after_next = word.at(i + 2);
    const bool first = i == 0;
    const bool last = i == word.size - 1;
    const bool doubled = !first && letter == previous;
    // The comparisons in which the end of the word counts as a member.
    const bool next_front_or_end = next == '\0' || is_front_vowel(next);
    const bool next_vowel_or_end = next == '\0' || is_vowel(next);

    switch (letter) {
      case 'A': case 'E': case 'I': case 'O': case 'U':
        if (first) key.add(letter);
        break;

      case 'B':
        if (last) {
          if (previous != 'M') key.add('B');
        } else if (!doubled) {
          key.add('B');
        }
        break;

      case 'C':  // doubled C is coded each time
        if (previous == 'S' && next == 'H') {
          key.add('K');
        } else if (previous == 'S' && next_front_or_end) {
          // silent, as in "science"
        } else if (next == 'H') {
          key.add('X');
          ++i;
        } else if (next == 'I' && after_next == 'A') {
          key.add('X');
          i += 2;
        } else if (next_front_or_end) {
          key.add('S');
        } else {
          key.add('K');
        }
        break;

      case 'D':
        if (next == 'G' && (after_next == '\0' || is_front_vowel(after_next))) {
          key.add('J');
          i += 2;
        } else if (!doubled) {
          key.add('T');
        }
        break;

      case 'F': case 'J': case 'L': case 'M': case 'N': case 'R':
        if (!doubled) key.add(letter);
        break;

      case 'G':
        if (next == 'N' && i + 2 == word.size) {
          // silent, as in "sign"
        } else if (next == 'N' && after_next == 'E' && word.at(i + 3) == 'D' &&
                   i + 4 == word.size) {
          // silent, as in "signed"
        } else if (next == 'H') {
          if (i + 2 == word.size) {
            key.add('F');
            ++i;
          }
        } else if (next == 'G') {
          key.add('K');
        } else if (next_front_or_end) {
          key.add('J');
          ++i;
        } else {
          key.add('K');
        }
        // A G right after the letters used or skipped goes with them.
        if (word.at(i + 1) == 'G') ++i;
        break;

      case 'H':
        if (first) {
          key.add('H');
        } else if (!last && is_vowel(previous) && is_vowel(next)) {
          key.add('H');
        }
        break;

      case 'K':
        if (previous != 'C') key.add('K');
        break;

      case 'P':
        if (next == 'H') {
          key.add('F');
          ++i;
        } else if (!doubled) {
          key.add('P');
        }
        break;

      case 'Q':
        key.add('K');
        break;

      case 'S':
        if (next == 'H') {
          key.add('X');
          ++i;
        } else if (next == 'I' && i + 2 < word.size) {
          if (after_next == 'O' || after_next == 'A') {
            key.add('X');
            i += 2;
          } else {
            key.add('S');
          }
        } else if (!doubled) {
          key.add('S');
        }
        break;

      case 'T':
        if (next == 'H') {
          key.add('0');  // zero stands for TH
          ++i;
        } else if (next == 'I') {
          if (after_next == 'O' || after_next == 'A') {
            key.add('X');
            i += 2;
          } else {
            key.add('T');
          }
        } else if (next == 'C' && after_next == 'H') {
          // silent, as in "match"
        } else if (!doubled) {
          key.add('T');
        }
        break;

      case 'V':
        key.add(first ? 'V' : 'F');
        break;

      case 'W': case 'Y':
        if (next_vowel_or_end) key.add(letter);
        break;

      case 'X':
        key.add('K');
        // Stored keys leave the S out after a K that became the fourth code.
        if (key.size != 4) key.add('S');
        break;

      case 'Z':
        if (!doubled) key.add('S');
        break;
    }
  }
}
