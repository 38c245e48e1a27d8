// What opening a database costs at 100,000 places (HORALIS_BENCH_PLACES
// takes another count): open_database as every program opens it, closed in
// order before, so that nothing is rebuilt. Opening checks both index trees
// node by node and counts the places of HL.DAT against their entries. The
// files are read from the page cache after the first round; each round is
// timed alone, the close after it is not. Prints the minimum and the median
// in milliseconds against the limit of 50 ms.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/place_delete.h"
#include "store/place_record.h"
#include "support/place_db.h"

namespace {

constexpr int kDefaultPlaces = 100000;
constexpr int kRounds = 9;
constexpr double kLimitMs = 50.0;

std::string place_name(int n) { return "Place " + std::to_string(1000000 + n * 7919 % 9000000); }

void make_database(const std::string& directory, int places) {
  PlaceDatabase db = create_database(directory);
  db.keep_nodes_for_load();
  for (int n = 0; n < places; ++n) {
    PlaceRecord record = e2e::make_record({place_name(n), "", "1", 'N', "", "", 'E'});
    place_add_position(db);
    if (place_store(db, record, 1) != 0) std::abort();
  }
}

}  // namespace

int main() {
  const char* count_text = std::getenv("HORALIS_BENCH_PLACES");
  const int places = count_text != nullptr ? std::atoi(count_text) : kDefaultPlaces;
  char pattern[] = "/var/tmp/horalis-bench-XXXXXX";
  const std::string directory = std::string(mkdtemp(pattern)) + "/";
  make_database(directory, places);

  std::vector<double> ms;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    PlaceDatabase db = open_database(directory);
    const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!db.is_open() || db.recovery().reason != RecoveryReason::none) {
      std::fprintf(stderr, "the database did not open as it was closed\n");
      return 1;
    }
    ms.push_back(took);
  }
  std::filesystem::remove_all(directory);
  std::sort(ms.begin(), ms.end());
  std::printf("Opening a database of %d places (both trees checked, places counted), %d rounds:\n", places,
              kRounds);
  std::printf("%-40s %9s %9s\n", "milliseconds", "minimum", "median");
  std::printf("%-40s %9.2f %9.2f\n", "open_database", ms.front(), ms[ms.size() / 2]);
  std::printf("limit %.0f ms: %s\n", kLimitMs, ms[ms.size() / 2] < kLimitMs ? "met" : "NOT MET");
  return 0;
}
