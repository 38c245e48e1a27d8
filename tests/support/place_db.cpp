/*
 * Builds and inspects small place databases for tests. Records are made from Place values and
 * stored through the store's own place_store, and links are written through ZoneLinks. HL.DAT is
 * read back as raw records by read_records, which feeds link_places, places_by_screen and
 * check_indexes; each of them takes a record's position as its index times kPlaceRecordSize.
 * HeldDatabase keeps a database open in a forked child, kept in step through two pipes, so a test
 * can run while another process holds the database.
 */
#include "support/place_db.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

#include "index/index_search.h"
#include "store/database.h"
#include "store/database_lock.h"
#include "store/database_path.h"
#include "store/place_delete.h"
#include "store/place_record.h"
#include "store/sound_key.h"
#include "store/text_util.h"
#include "store/zone_links.h"
#include "support/pty_harness.h"

namespace e2e {
namespace {

void put(char* field, std::size_t width, const std::string& text) {
  set_padded(field, width, text.c_str());
}

std::string directory_of(const std::string& directory) { return directory_text(directory); }

}  // namespace

PlaceRecord make_record(const Place& place) {
  PlaceRecord record{};
  put(record.name, 40, place.name);
  put(record.short_name, 10, place.short_name);
  // A blank short name copies the first 10 bytes of the name after it has been padded, so "Lima"
  // becomes "Lima" and six spaces.
  if (place.short_name.empty()) std::memcpy(record.short_name, record.name, 10);
  put(record.gmt_adjust, 7, place.gmt.empty() ? "0" : place.gmt);
  put(record.dst_applies, 1, std::string(1, place.dst_applies));
  put(record.dst_start, 7, place.dst_start);
  put(record.dst_end, 7, place.dst_end);
  put(record.master_screen, 1, std::string(1, place.screen));
  // The sound key field is first filled with spaces, then computed from the 40-byte name field.
  put(record.sound_key, 10, "");
  make_sound_key(record.name, record.sound_key, 10);
  return record;
}

void make_database(const std::string& directory, const std::vector<Place>& places) {
  std::string dir = directory_of(directory);
  PlaceDatabase db = create_database(dir);
  for (const Place& place : places) {
    PlaceRecord record = make_record(place);
    // Each store begins with the data file's offset at its end, in line with the file order the
    // header promises.
    lseek(db.data_fd(), 0, SEEK_END);
    // Any non-zero result stops the build with an exception; the places stored before it stay in
    // the database.
    if (place_store(db, record, 1) != 0) throw std::runtime_error("duplicate place " + place.name);
  }
}

std::string lock_state_line(const std::string& directory) {
  std::string content = read_file(directory_of(directory) + kLockFileName);
  // A full-size lock file holds the state line followed by zero bytes, so it is cut at the first
  // zero. Shorter content is returned as read.
  if (content.size() >= static_cast<std::size_t>(kLockFileSize)) content.resize(content.find('\0'));
  return content;
}

std::vector<PlaceRecord> read_records(const std::string& directory) {
  // Read as a file, not opened as a database: no lock is needed or taken,
  // so a program may hold the database meanwhile.
  std::vector<PlaceRecord> records;
  const int fd = open(database_path(directory_of(directory), kDataFileName).c_str(), O_RDONLY | O_CLOEXEC);
  // A missing HL.DAT gives no records.
  if (fd < 0) return records;
  PlaceRecord record{};
  while (read(fd, &record, sizeof record) == static_cast<ssize_t>(sizeof record)) records.push_back(record);
  close(fd);
  return records;
}

void link_places(const std::string& directory, const std::vector<ZoneLinkOf>& links) {
  const std::string dir = directory_of(directory);
  const std::vector<PlaceRecord> records = read_records(dir);
  ZoneLinks set;
  std::string error;
  // The existing links are loaded first, so they stay in the saved file beside the new ones.
  if (!set.load(dir, error)) throw std::runtime_error(error);
  for (const ZoneLinkOf& link : links) {
    // The name is padded as make_record pads it, so "Lima" as typed matches the record's 40-byte
    // field.
    const PlaceRecord wanted = make_record({link.name});
    std::size_t k = 0;
    while (k < records.size() && std::memcmp(records[k].name, wanted.name, 40) != 0) ++k;
    if (k == records.size()) throw std::runtime_error("no place " + link.name);
    // The position is the record's byte offset: the third record, with k = 2, sits at 2 *
    // kPlaceRecordSize.
    const auto position = static_cast<int32_t>(k * kPlaceRecordSize);
    // The key is the record's own name bytes. Zone and country are set separately, and an empty
    // one leaves that part untouched.
    if (!link.zone.empty()) set.link(position, std::string_view(records[k].name, 40), link.zone);
    if (!link.country.empty()) set.set_country(position, std::string_view(records[k].name, 40), link.country);
  }
  if (!set.save(dir, error)) throw std::runtime_error(error);
}

std::string load_every_zone(const std::string& directory) {
  Options options;
  options.args = {"--zones", directory};
  // The horaload binary is taken from the HORALOAD_BIN environment variable.
  const RunResult result = run_plain(std::getenv("HORALOAD_BIN"), options);
  return result.status == 0 ? "" : "horaload --zones failed: " + result.err;
}

std::map<char, std::vector<ScreenPlace>> places_by_screen(const std::string& directory) {
  const std::string dir = directory_of(directory);
  ZoneLinks links;
  std::string error;
  if (!links.load(dir, error)) throw std::runtime_error(error);
  std::map<int32_t, std::string> zone_at;
  // Maps position to zone. operator[] at 606 yields an empty zone for a position without a link.
  for (const ZoneLink& link : links.links()) zone_at[link.record_position] = link.zone;
  std::map<char, std::vector<ScreenPlace>> screens;
  const std::vector<PlaceRecord> records = read_records(dir);
  for (std::size_t k = 0; k < records.size(); ++k) {
    const PlaceRecord& record = records[k];
    if (place_is_deleted(record)) continue;
    const auto position = static_cast<int32_t>(k * kPlaceRecordSize);
    // Places are grouped by the single character of their master screen field, and deleted records
    // are skipped above.
    screens[record.master_screen[0]].push_back(
        {place_key(record, IndexRole::names, position).key, record.short_name, zone_at[position]});
  }
  for (auto& [screen, places] : screens)
    std::sort(places.begin(), places.end(),
              [](const ScreenPlace& a, const ScreenPlace& b) { return a.name_key < b.name_key; });
  return screens;
}

HeldDatabase::HeldDatabase(const std::string& directory) {
  // The child sends its one-byte answer on ready, then waits for end of file on release. If either
  // pipe fails, pid_ stays -1 and holding() stays false.
  int ready[2], release[2];
  if (pipe(ready) != 0 || pipe(release) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    // The child must close its own copy of release's write end, or its read would never see end of
    // file.
    close(release[1]);
    PlaceDatabase db = open_database(directory_of(directory));
    const char held = db.is_open() ? 'y' : 'n';
    if (write(ready[1], &held, 1) != 1) _exit(2);
    char byte;
    // The read returns 0 only once the parent closes release_fd_, which the destructor does.
    while (read(release[0], &byte, 1) > 0) {
    }
    db.close();
    _exit(0);
  }
  close(ready[1]);
  // Because the parent has closed ready[1], a child that dies before answering gives end of file,
  // and holding_ stays false.
  close(release[0]);
  release_fd_ = release[1];
  // The child answers once it holds the database, or cannot.
  pollfd answer{ready[0], POLLIN, 0};
  char held = 'n';
  // The test waits at most 30 seconds, and holding_ is true only when a 'y' arrives.
  if (poll(&answer, 1, 30000) == 1 && read(ready[0], &held, 1) == 1) holding_ = held == 'y';
  close(ready[0]);
}

HeldDatabase::~HeldDatabase() {
  // The release end is closed before waitpid; only then can the child leave its read loop, close
  // the database and exit.
  if (release_fd_ >= 0) close(release_fd_);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

std::string check_indexes(const std::string& directory, KeyForm form) {
  std::string dir = directory_of(directory);
  std::vector<PlaceRecord> records = read_records(dir);
  std::ostringstream problems;
  PlaceDatabase db = open_database(dir);
  // If the open fails, the open fault text becomes the only problem reported.
  if (!db.is_open()) return open_fault_text(db) + "\n";
  struct IndexCheck {
    const char* file;
    IndexRole role;
  };
  for (IndexCheck check : {IndexCheck{kNameIndexFileName, IndexRole::names},
                           IndexCheck{kSoundIndexFileName, IndexRole::sounds}}) {
    IndexFile& file = db.index(check.role);
    // Counts entries per position, including entries that point off the record grid.
    std::map<int32_t, int> seen;
    IndexEntry entry{};
    index_first(file);
    while (index_next(entry, file) == 1) {
      int32_t position = entry.data_position;
      ++seen[position];
      std::size_t k = static_cast<std::size_t>(position / kPlaceRecordSize);
      // A position that is off a record boundary or past the last record is reported and not
      // compared.
      if (position % kPlaceRecordSize != 0 || k >= records.size()) {
        problems << check.file << ": entry " << entry.key << " points at " << position << "\n";
        continue;
      }
      // The expected key is recomputed from the record itself in the requested form.
      const std::string expected = place_key(records[k], check.role, position, form).key;
      if (expected != entry.key)
        problems << check.file << ": key '" << entry.key << "' at " << position << " but record has '"
                 << expected << "'\n";
    }
    for (std::size_t k = 0; k < records.size(); ++k) {
      // operator[] gives 0 for records with no entries. Each live record needs exactly one entry,
      // and a deleted record needs none.
      int count = seen[static_cast<int32_t>(k * kPlaceRecordSize)];
      if (count != (place_is_deleted(records[k]) ? 0 : 1))
        problems << check.file << ": record " << k << " (" << records[k].name << ") indexed " << count
                 << " times\n";
    }
  }
  return problems.str();
}

}  // namespace e2e
