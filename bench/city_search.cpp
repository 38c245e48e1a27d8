// Finding a city as it is typed, against libgeonames' own query on the
// same prefixes, in one run:
//   first search   reading the gazetteer (libgeonames' 24,000 cities) and
//                  the first search with its list, from the start of this
//                  program (as a user's first F5 finds it)
//   search         from a key to the list ready to draw: the search and
//                  the text of each row the find screen shows (local time
//                  included), over a script of prefixes of one to eight
//                  characters of names, later words, countries, states and
//                  misspellings; median, 99th percentile and the largest
//   peer           geonames_query_cities_sync on the same prefixes
// and the ratio of the peer's median to ours. The limits: first search at
// most 150 ms, search at most 1 ms at the median and 5 ms at the 99th
// percentile, at least 100 times faster than the peer.
#include <geonames.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "screens/city_find.h"
#include "time/gazetteer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kRowsShown = 16;   // the find screen's rows
constexpr std::size_t kFirstLimit = 100;  // what the find screen asks for at first

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Words a user types: city names, later words, countries, states and
// misspellings; every prefix of one to eight characters of each.
std::vector<std::string> script() {
  static constexpr const char* kWords[] = {
      "San Francisco", "Mumbai",    "Munich",      "Bangalore", "Sao Paulo",  "Zurich",     "Tokyo",
      "New York",      "Los Angeles", "Berlin",    "Lagos",     "Cairo",      "Kinshasa",   "Istanbul",
      "Moscow",        "Shanghai",  "Jakarta",     "Lima",      "Buenos Aires", "Sydney",   "Auckland",
      "Johannesburg",  "Nairobi",   "Karachi",     "Dhaka",     "Manila",     "Seoul",      "Toronto",
      "francisco",     "lumpur",    "janeiro",     "germany",   "california", "brazil",     "india",
      "bavaria",       "texas",     "Zuerich",     "Kolkatta",  "Singapur",   "Kopenhagen", "Moskow",
  };
  std::vector<std::string> prefixes;
  std::set<std::string> seen;
  for (const std::string word : kWords)
    for (std::size_t length = 1; length <= 8 && length <= word.size(); ++length)
      if (seen.insert(word.substr(0, length)).second) prefixes.push_back(word.substr(0, length));
  return prefixes;
}

struct Figures {
  double median, p99, most;
};

Figures figures(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const auto at = [&](double share) {
    return times[std::min(times.size() - 1, static_cast<std::size_t>(share * static_cast<double>(times.size())))];
  };
  return {at(0.5), at(0.99), times.back()};
}

// The find screen's work for one key: the search and the rows it draws.
std::size_t search_and_rows(const Gazetteer& world, const std::string& query, std::time_t now) {
  const std::vector<uint32_t> found = world.search(query, kFirstLimit);
  std::size_t characters = 0;
  for (std::size_t i = 0; i < found.size() && i < kRowsShown; ++i)
    characters += city_row_text(world.cities()[found[i]], now).size();
  return characters;
}

}  // namespace

// Processor time so far in milliseconds: of the process (every thread's),
// or of the calling thread, which a busy machine's other work does not
// lengthen.
double cpu_ms(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
  timespec used{};
  clock_gettime(clock, &used);
  return static_cast<double>(used.tv_sec) * 1000 + static_cast<double>(used.tv_nsec) / 1e6;
}
double thread_cpu_ms() { return cpu_ms(CLOCK_THREAD_CPUTIME_ID); }

int main() {
  const Clock::time_point start = Clock::now();
  const double cpu_start = cpu_ms();
  const std::time_t now = std::time(nullptr);
  const Gazetteer& world = Gazetteer::world();
  const std::size_t first_rows = search_and_rows(world, "s", now);
  const double first_ms = ms_since(start);
  const double first_cpu_ms = cpu_ms() - cpu_start;

  const std::vector<std::string> prefixes = script();
  std::vector<double> ours, ours_cpu, peer;
  std::size_t drawn = first_rows;
  for (int round = 0; round < 5; ++round)
    for (const std::string& prefix : prefixes) {
      const double cpu_began = thread_cpu_ms();
      const Clock::time_point began = Clock::now();
      drawn += search_and_rows(world, prefix, now);
      ours.push_back(ms_since(began));
      ours_cpu.push_back(thread_cpu_ms() - cpu_began);
    }
  for (const std::string& prefix : prefixes) {
    guint length = 0;
    const Clock::time_point began = Clock::now();
    gint* found = geonames_query_cities_sync(prefix.c_str(), GEONAMES_QUERY_DEFAULT, &length, nullptr, nullptr);
    peer.push_back(ms_since(began));
    g_free(found);
  }

  const Figures mine = figures(ours);
  const Figures mine_cpu = figures(ours_cpu);
  const Figures theirs = figures(peer);
  double load[3] = {};
  getloadavg(load, 3);
  std::printf("City search over %zu cities, %zu prefixes of 1 to 8 characters (5 rounds), %zu rows drawn\n"
              "(load average %.2f while measured: other work on the machine lengthens every wall time)\n",
              world.cities().size(), prefixes.size(), kRowsShown, load[0]);
  std::printf("  first search (gazetteer read included)  %8.1f ms   (at most 150; processor time %.1f ms,\n"
              "                                                        on %u cores)\n",
              first_ms, first_cpu_ms, std::thread::hardware_concurrency());
  std::printf("  search and list, median                 %8.3f ms   (at most 1)\n", mine.median);
  std::printf("  search and list, 99th percentile        %8.3f ms   (at most 5)\n", mine.p99);
  std::printf("  search and list, largest                %8.3f ms\n", mine.most);
  std::printf("  the same in processor time              %8.3f / %.3f / %.3f ms (median / 99th / largest)\n",
              mine_cpu.median, mine_cpu.p99, mine_cpu.most);
  std::printf("  libgeonames query, median               %8.3f ms   99th percentile %.3f ms\n", theirs.median,
              theirs.p99);
  std::printf("  libgeonames / ours, medians             %8.0f x    (at least 100)\n", theirs.median / mine.median);
  std::printf("  (%zu characters of rows)\n", drawn);
  const bool within = first_ms <= 150 && mine.median <= 1 && mine.p99 <= 5 && theirs.median / mine.median >= 100;
  std::printf("  %s\n", within ? "within the limits" : "OUTSIDE THE LIMITS");
  return 0;
}
