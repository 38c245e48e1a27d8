// horaload --zones on an empty database: every zone of the system's
// zone1970.tab added, linked and indexed, timed end to end and compared
// with horafix rebuilding both indexes of the database it made; a second
// run that skips every zone shows the fixed cost; the same for
// horaload --cities with its default population (at most 2 seconds, the
// gazetteer read included); then 100,000 places from
// a CSV file, against horafix on the result. Then the true time of a
// zone, which a Master Clock asks for every place each minute, against the
// C library's localtime_r for the same zone and instants.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <vector>

#include "time/zone_time.h"

namespace {

constexpr int kRuns = 7;
constexpr int kLookups = 200000;
constexpr int kCsvPlaces = 100000;
constexpr int kCsvRuns = 3;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs program with args, standard input from input_path (or /dev/null),
// output thrown away; the wall time in seconds, or a negative time when it
// failed.
double timed_run(const std::string& program, const std::vector<std::string>& args,
                 const std::string& input_path = "/dev/null") {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int in = open(input_path.c_str(), O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double elapsed = seconds_since(start);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1.0;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string program(const char* variable) {
  const char* path = std::getenv(variable);
  if (path == nullptr) {
    std::fprintf(stderr, "%s names the program to measure\n", variable);
    std::exit(1);
  }
  return path;
}

// horaload with option (--zones or --cities) on empty databases, a second
// run on each that skips every place, and horafix on what it made;
// printed as medians, with limit after the first figure. False when a run
// failed.
bool time_linked_load(const std::string& horaload, const std::string& horafix, const std::string& scratch,
                      const std::string& option, const char* limit) {
  std::vector<double> load, skip, rebuild;
  const std::string prefix = scratch + option.substr(2);
  for (int run = 0; run < kRuns; ++run) {
    const std::string directory = prefix + std::to_string(run) + "/";
    std::filesystem::create_directory(directory);
    load.push_back(timed_run(horaload, {option, directory}));
    skip.push_back(timed_run(horaload, {option, directory}));
    rebuild.push_back(timed_run(horafix, {directory}, scratch + "yes"));
    if (load.back() < 0 || skip.back() < 0 || rebuild.back() < 0) {
      std::fprintf(stderr, "a run failed in %s\n", directory.c_str());
      return false;
    }
  }
  const auto places = std::filesystem::file_size(prefix + "0/HL.DAT") / 91;
  std::printf("horaload %s, empty database, %ju places (median of %d runs):\n", option.c_str(),
              static_cast<uintmax_t>(places), kRuns);
  std::printf("  horaload %-10s         %8.1f ms  (%.3f ms a place)%s\n", option.c_str(), median(load) * 1e3,
              median(load) * 1e3 / static_cast<double>(places), limit);
  std::printf("  the same again, all skip   %8.1f ms\n", median(skip) * 1e3);
  std::printf("  horafix on that database   %8.1f ms  (peer)\n", median(rebuild) * 1e3);
  std::printf("  ratio horaload / horafix   %8.2f\n", median(load) / median(rebuild));
  return true;
}

}  // namespace

int main() {
  const std::string horaload = program("HORALOAD_BIN");
  const std::string horafix = program("HORAFIX_BIN");
  char pattern[] = "/tmp/horalis-bench-XXXXXX";
  const std::string scratch = std::string(mkdtemp(pattern)) + "/";
  std::FILE* yes = std::fopen((scratch + "yes").c_str(), "w");
  std::fputs("Y\n", yes);
  std::fclose(yes);

  // Every zone, and the world's big cities (at most 2 seconds, the read of
  // the gazetteer included), each save durable.
  if (!time_linked_load(horaload, horafix, scratch, "--zones", "") ||
      !time_linked_load(horaload, horafix, scratch, "--cities", "  (at most 2000)"))
    return 1;

  // A CSV of many places: the loader's node buffer and its checkpoint after
  // each place at a size where the indexes far outgrow horalis's buffer.
  const std::string csv = scratch + "places.csv";
  std::FILE* rows = std::fopen(csv.c_str(), "w");
  std::fputs("Name,Short Name,GMT Adjust,DST Applies,DST Start,DST End,Master Clock Screen,Time Zone Link\n",
             rows);
  std::uint32_t seed = 12345;
  for (int i = 0; i < kCsvPlaces; ++i) {
    seed = seed * 1103515245 + 12345;  // names in no order, as a real list might come
    std::fprintf(rows, "Place %08X %06d,,1,Y,MARLSUN,OCTLSUN,E,\n", seed, i);
  }
  std::fclose(rows);
  std::vector<double> csv_load, csv_rebuild;
  for (int run = 0; run < kCsvRuns; ++run) {
    const std::string directory = scratch + "csv" + std::to_string(run) + "/";
    std::filesystem::create_directory(directory);
    csv_load.push_back(timed_run(horaload, {directory, csv}));
    csv_rebuild.push_back(timed_run(horafix, {directory}, scratch + "yes"));
    if (csv_load.back() < 0 || csv_rebuild.back() < 0) {
      std::fprintf(stderr, "a CSV run failed in %s\n", directory.c_str());
      return 1;
    }
  }
  std::printf("horaload of a CSV, empty database, %d places (min / median of %d runs):\n", kCsvPlaces,
              kCsvRuns);
  std::printf("  horaload FILE              %8.1f / %.1f ms  (%.2f us a place)\n",
              *std::min_element(csv_load.begin(), csv_load.end()) * 1e3, median(csv_load) * 1e3,
              median(csv_load) * 1e6 / kCsvPlaces);
  std::printf("  horafix on that database   %8.1f / %.1f ms  (peer)\n",
              *std::min_element(csv_rebuild.begin(), csv_rebuild.end()) * 1e3, median(csv_rebuild) * 1e3);
  std::printf("  ratio horaload / horafix   %8.2f\n", median(csv_load) / median(csv_rebuild));

  // The true time of a zone, against the C library for the same instants.
  const std::optional<TimeZone> zone = TimeZone::load("America/New_York");
  setenv("TZ", "America/New_York", 1);
  tzset();
  const std::time_t base = 1798761600;  // 2027-01-01 00:00:00 UTC
  long checksum = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kLookups; ++i) checksum += zone->at(base + i * 157).hour;
  const double ours = seconds_since(start);
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < kLookups; ++i) {
    const std::time_t t = base + i * 157;
    std::tm fields{};
    localtime_r(&t, &fields);
    checksum -= fields.tm_hour;
  }
  const double theirs = seconds_since(start);
  std::printf("zone time, %d instants of America/New_York (checksum %ld, 0 when both agree):\n", kLookups,
              checksum);
  std::printf("  TimeZone::at (with colour) %8.3f us each\n", ours / kLookups * 1e6);
  std::printf("  localtime_r                %8.3f us each  (peer)\n", theirs / kLookups * 1e6);
  std::printf("  ratio                      %8.2f\n", ours / theirs);
  std::filesystem::remove_all(scratch);
  return 0;
}
