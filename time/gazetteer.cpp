#include "time/gazetteer.h"

#include <geonames.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/cp437.h"
#include "store/place_text.h"
#include "store/sound_key.h"

namespace {

constexpr std::size_t kPlaceNameLength = 40;
constexpr std::size_t kSoundNameLength = kPlaceNameLength;  // the sound key of a place reads its whole name
constexpr std::size_t kLeastSoundsToBegin = 3;

// UTF-8 text from libgeonames in code page 437: each character as the form
// stores it, and one the code page cannot hold at all left out.
std::string code_page_text(const char* utf8) {
  if (utf8 == nullptr) return "";
  const std::string_view text(utf8);
  // Most names are plain ASCII, which the code page holds as it is.
  if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) return std::string(text);
  std::string bytes, fault;
  if (place_text_cp437(text, bytes, fault)) return bytes;
  bytes.clear();
  std::string one;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char c = utf8_next(reinterpret_cast<const std::uint8_t*>(text.data()) + at, text.size() - at);
    const std::size_t length = c.length == 0 ? text.size() - at : c.length;
    if (place_text_cp437(text.substr(at, length), one, fault)) bytes += one;
    at += length;
  }
  return bytes;
}

// The fields of a city of libgeonames. Its cities are tuples of the type
// below (the GeoNames id, name, state code, state, country code, country,
// zone, population, latitude and longitude), read whole in one call where
// the library holds them so, else through its calls one field at a time.
// The calls give the same texts, translated into the language of
// LC_MESSAGES, which the programs leave at "C".
constexpr const char* kCityTuple = "(sssssssudd)";

City read_city(GeonamesCity* city, bool whole_tuple) {
  const char *name = nullptr, *state = nullptr, *country = nullptr, *code = nullptr, *zone = nullptr;
  uint32_t population = 0;
  if (whole_tuple) {
    const char *id = nullptr, *state_code = nullptr;
    double latitude = 0, longitude = 0;
    g_variant_get(city, "(&s&s&s&s&s&s&sudd)", &id, &name, &state_code, &state, &code, &country, &zone,
                  &population, &latitude, &longitude);
  } else {
    name = geonames_city_get_name(city);
    state = geonames_city_get_state(city);
    country = geonames_city_get_country(city);
    code = geonames_city_get_country_code(city);
    zone = geonames_city_get_timezone(city);
    population = geonames_city_get_population(city);
  }
  City read;
  read.name = code_page_text(name);
  read.state = code_page_text(state);
  read.country = code_page_text(country);
  read.country_code = code != nullptr ? code : "";
  read.zone = zone != nullptr ? zone : "";
  read.population = population;
  return read;
}

// The cities from first to last (indexes of libgeonames), converted.
void read_geonames_part(int first, int last, std::vector<City>& cities) {
  cities.reserve(static_cast<std::size_t>(std::max(last - first, 0)));
  for (int i = first; i < last; ++i) {
    GeonamesCity* city = geonames_get_city(i);
    if (city == nullptr) continue;
    City read = read_city(city, g_variant_is_of_type(city, G_VARIANT_TYPE(kCityTuple)));
    geonames_city_free(city);
    if (!read.name.empty() && !read.zone.empty()) cities.push_back(std::move(read));
  }
}

// Every city of libgeonames, read on as many threads as there are cores,
// up to 4 (its cities are one immutable GVariant, loaded by the first
// call).
std::vector<City> read_geonames() {
  // ICU's transliterator is made while libgeonames loads its cities.
  std::thread stand_ins([] { cp437_stand_in(U'\u0101'); });
  const int count = geonames_get_n_cities();
  stand_ins.join();
  const int parts = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  std::vector<std::vector<City>> read(static_cast<std::size_t>(parts));
  std::vector<std::thread> threads;
  for (int part = 1; part < parts; ++part)
    threads.emplace_back(read_geonames_part, count * part / parts, count * (part + 1) / parts,
                         std::ref(read[static_cast<std::size_t>(part)]));
  read_geonames_part(0, count / parts, read[0]);
  for (std::thread& thread : threads) thread.join();
  std::vector<City> cities = std::move(read[0]);
  for (std::size_t part = 1; part < read.size(); ++part)
    std::move(read[part].begin(), read[part].end(), std::back_inserter(cities));
  return cities;
}

// The sound key of a name as a place of that name would have it, without
// its padding.
std::string sound_key_of(std::string_view name) {
  std::string field(name.substr(0, kSoundNameLength));
  char key[kSoundKeyLength + 1] = {};
  make_sound_key(field.c_str(), key, kSoundKeyLength);
  std::string text(key, kSoundKeyLength);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

std::string city_place_name(const City& city, const std::function<bool(const std::string& name)>& taken) {
  // Cut to a place name's width, without a dangling comma or space.
  const auto cut = [](std::string name) {
    name.resize(std::min(name.size(), kPlaceNameLength));
    name.erase(name.find_last_not_of(", ") + 1);
    return name;
  };
  for (const std::string* detail : {static_cast<const std::string*>(nullptr), &city.state, &city.country}) {
    if (detail != nullptr && (detail->empty() || *detail == city.name)) continue;
    const std::string name = cut(detail == nullptr ? city.name : city.name + ", " + *detail);
    if (!taken(name)) return name;
  }
  for (int n = 2;; ++n) {
    const std::string number = " " + std::to_string(n);
    const std::string name = city.name.substr(0, kPlaceNameLength - number.size()) + number;
    if (!taken(name)) return name;
  }
}

std::string gazetteer_fold(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  bool space = false;
  for (const char c : text) {
    if (c == '\'' || c == '.') continue;
    const char* letters = name_letters(static_cast<unsigned char>(c));
    if (*letters == '\0' && !(c >= '0' && c <= '9')) {
      space = !folded.empty();
      continue;
    }
    if (space) folded += ' ';
    space = false;
    if (*letters != '\0')
      folded += letters;
    else
      folded += c;
  }
  if (space) folded += ' ';
  return folded;
}

Gazetteer::Key Gazetteer::add_key(std::string_view folded, uint32_t target) {
  const Key key{static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(folded.size()), target};
  text_ += folded;
  return key;
}

void Gazetteer::sort_keys(std::vector<Key>& keys) const {
  // Sorted by their first eight bytes as one number first (a shorter text
  // padded with NUL, which sorts before every letter), the whole text only
  // where those are equal.
  struct Headed {
    uint64_t head;
    Key key;
  };
  std::vector<Headed> headed;
  headed.reserve(keys.size());
  for (const Key& key : keys) {
    const std::string_view text = key_text(key);
    uint64_t head = 0;
    for (std::size_t i = 0; i < sizeof head; ++i)
      head = head << 8 | (i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
    headed.push_back({head, key});
  }
  std::sort(headed.begin(), headed.end(), [this](const Headed& a, const Headed& b) {
    if (a.head != b.head) return a.head < b.head;
    const int order = key_text(a.key).compare(key_text(b.key));
    return order != 0 ? order < 0 : a.key.target < b.key.target;
  });
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = headed[i].key;
}

std::pair<const Gazetteer::Key*, const Gazetteer::Key*> Gazetteer::keys_from(const std::vector<Key>& keys,
                                                                             std::string_view prefix) const {
  const Key* first = std::lower_bound(keys.data(), keys.data() + keys.size(), prefix,
                                      [this](const Key& key, std::string_view p) { return key_text(key) < p; });
  const Key* last = first;
  const Key* end = keys.data() + keys.size();
  while (last != end && key_text(*last).substr(0, prefix.size()) == prefix) ++last;
  return {first, last};
}

Gazetteer::Gazetteer(std::vector<City> cities) : cities_(std::move(cities)) {
  // Each country and state once, with its cities.
  std::unordered_map<std::string, std::vector<uint32_t>> regions;
  names_.reserve(cities_.size());
  sounds_.reserve(cities_.size());
  for (uint32_t i = 0; i < cities_.size(); ++i) {
    const City& city = cities_[i];
    const std::string name = gazetteer_fold(city.name);
    const Key whole = add_key(name, i);
    names_.push_back(whole);
    for (std::size_t at = name.find(' '); at != std::string::npos; at = name.find(' ', at + 1))
      if (at + 1 < name.size())
        words_.push_back({whole.offset + static_cast<uint32_t>(at + 1), whole.length - static_cast<uint32_t>(at + 1), i});
    for (const std::string* region : {&city.country, &city.state}) {
      std::string folded = gazetteer_fold(*region);
      if (folded.empty()) continue;
      std::vector<uint32_t>& members = regions[std::move(folded)];
      if (members.empty() || members.back() != i) members.push_back(i);
    }
    const std::string sound = sound_key_of(city.name);
    if (!sound.empty()) sounds_.push_back(add_key(sound, i));
  }
  sort_keys(names_);
  sort_keys(words_);
  sort_keys(sounds_);
  // The cities of each country and state, larger first.
  for (auto& [text, members] : regions) {
    std::stable_sort(members.begin(), members.end(),
                     [this](uint32_t a, uint32_t b) { return cities_[a].population > cities_[b].population; });
    regions_.push_back(add_key(text, static_cast<uint32_t>(groups_.size())));
    groups_.push_back(std::move(members));
  }
  sort_keys(regions_);
}

const Gazetteer& Gazetteer::world() {
  static const Gazetteer world(read_geonames());
  return world;
}

std::vector<uint32_t> Gazetteer::search(std::string_view query, std::size_t limit) const {
  std::vector<uint32_t> found;
  const std::string folded = gazetteer_fold(query);
  if (folded.empty() || limit == 0) return found;
  std::vector<uint8_t> seen(cities_.size(), 0);
  const auto larger_first = [this](uint32_t a, uint32_t b) {
    return cities_[a].population != cities_[b].population ? cities_[a].population > cities_[b].population : a < b;
  };
  // Takes the candidates of one kind, larger first, until limit; a city
  // already found counts at its earlier kind.
  const auto take = [&](std::vector<uint32_t>& candidates) {
    const std::size_t wanted = std::min(candidates.size(), limit);
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(wanted),
                      candidates.end(), larger_first);
    for (std::size_t i = 0; i < wanted && found.size() < limit; ++i) {
      if (seen[candidates[i]] != 0) continue;
      seen[candidates[i]] = 1;
      found.push_back(candidates[i]);
    }
  };
  std::vector<uint32_t> candidates;
  const auto take_keys = [&](const Key* first, const Key* last) {
    candidates.clear();
    for (const Key* key = first; key != last; ++key) candidates.push_back(key->target);
    take(candidates);
  };

  for (const std::vector<Key>* keys : {&names_, &words_}) {
    const auto [first, last] = keys_from(*keys, folded);
    take_keys(first, last);
    if (found.size() == limit) return found;
  }

  candidates.clear();
  const auto [first_region, last_region] = keys_from(regions_, folded);
  for (const Key* region = first_region; region != last_region; ++region) {
    const std::vector<uint32_t>& members = groups_[region->target];
    candidates.insert(candidates.end(), members.begin(),
                      members.begin() + static_cast<std::ptrdiff_t>(std::min(members.size(), limit)));
  }
  take(candidates);
  if (found.size() == limit) return found;

  const std::string sound = sound_key_of(query);
  if (sound.empty()) return found;
  const auto [first_sound, last_sound] = keys_from(sounds_, sound);
  const Key* longer = first_sound;
  while (longer != last_sound && longer->length == sound.size()) ++longer;
  take_keys(first_sound, longer);
  // A key of one or two sounds begins too many others to say anything.
  if (sound.size() >= kLeastSoundsToBegin) take_keys(longer, last_sound);
  return found;
}
