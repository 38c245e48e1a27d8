// The world's cities: GeoNames' cities of 15,000 people or more as Debian's
// libgeonames holds them, each with its state, country, country code, time
// zone and population. They are read once, the first time a program asks
// for them, into an index of our own that answers a query as it is typed,
// in well under a millisecond (libgeonames' own query takes a tenth of a
// second). Texts are code page 437, as a place stores them: a character
// the code page lacks stands as its stand-in (cp437.h). No places, no
// screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct City {
  std::string name;          // "Sao Paulo"
  std::string state;         // "Sao Paulo"; may be empty
  std::string country;       // "Brazil"
  std::string country_code;  // "BR"
  std::string zone;          // "America/Sao_Paulo", as GeoNames names it
  uint32_t population = 0;
};

class Gazetteer {
 public:
  // An index of the cities given (tests give a few).
  explicit Gazetteer(std::vector<City> cities);

  // libgeonames' cities, read and indexed by the first call (about a tenth
  // of a second), from any thread; every call gives the same.
  static const Gazetteer& world();

  const std::vector<City>& cities() const { return cities_; }

  // The cities that match query (code page 437, as typed), best first, at
  // most limit of them, as indexes into cities(). Kinds of match, in this
  // order: the name begins with the query; a later word of the name does
  // ("francisco" finds San Francisco); the country or the state does
  // ("germany", "california"); the name sounds like the query (its sound
  // key, as places are found by sound: "Zuerich", "Singapur"), the same
  // key first, then (for a key of three sounds or more) keys that begin
  // with it. Letters are compared without
  // case or accents ("sao p" finds Sao Paulo, "zur" Zurich), and
  // punctuation counts as a space, apostrophes and points as nothing. In
  // each kind larger cities come first; a city comes once, at its best
  // kind. An empty query matches nothing. Safe to call from any thread.
  std::vector<uint32_t> search(std::string_view query, std::size_t limit) const;

 private:
  // A text of the index: its folded form in text_, and the city (or the
  // group of cities, for countries and states) it leads to.
  struct Key {
    uint32_t offset;
    uint32_t length;
    uint32_t target;
  };
  std::string_view key_text(const Key& key) const { return {text_.data() + key.offset, key.length}; }
  Key add_key(std::string_view folded, uint32_t target);
  void sort_keys(std::vector<Key>& keys) const;
  // The keys whose text begins with prefix.
  std::pair<const Key*, const Key*> keys_from(const std::vector<Key>& keys, std::string_view prefix) const;

  std::vector<City> cities_;
  std::string text_;            // every folded text, one after another
  std::vector<Key> names_;      // each city's name
  std::vector<Key> words_;      // each city's name from its second word on, one key a word
  std::vector<Key> regions_;    // each country and state, leading to a group
  std::vector<std::vector<uint32_t>> groups_;  // the cities of each, larger first
  std::vector<Key> sounds_;     // each city's sound key
};

// The place name a city takes, at most 40 characters: its name, or where
// taken says a name is a place already, its name and state ("Springfield,
// Illinois"), else its name and country, else its name and a number.
std::string city_place_name(const City& city, const std::function<bool(const std::string& name)>& taken);

// Folds code page 437 text as the search compares it: letters upper-cased
// without accents ("\x81" u-umlaut as U, sharp s as SS), digits kept,
// apostrophes and points dropped, any other run of characters one space.
// A leading space goes; a trailing one stays, so that "san " is no prefix
// of "Sanaa".
std::string gazetteer_fold(std::string_view text);
