#include "support/place_db.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

#include "store/database_path.h"
#include "store/index_file.h"
#include "store/index_search.h"
#include "store/sound_key.h"

namespace e2e {
namespace {

void put(char* target, std::size_t width, const std::string& text) {
  std::memset(target, ' ', width);
  std::memcpy(target, text.data(), std::min(width, text.size()));
  target[width] = '\0';
}

std::string directory_of(const std::string& directory) { return directory_text(directory); }

}  // namespace

PlaceRecord make_record(const Place& place) {
  PlaceRecord record{};
  put(record.name, 40, place.name);
  put(record.short_name, 10, place.short_name);
  if (place.short_name.empty()) std::memcpy(record.short_name, record.name, 10);
  put(record.gmt_adjust, 7, place.gmt.empty() ? "0" : place.gmt);
  put(record.dst_applies, 1, std::string(1, place.dst_applies));
  put(record.dst_start, 7, place.dst_start);
  put(record.dst_end, 7, place.dst_end);
  put(record.master_screen, 1, std::string(1, place.screen));
  put(record.sound_key, 10, "");
  make_sound_key(record.name, record.sound_key, 10);
  return record;
}

void make_database(const std::string& directory, const std::vector<Place>& places) {
  std::string dir = directory_of(directory);
  PlaceDatabase db;
  db.data_fd = open((dir + kDataFileName).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (db.data_fd < 0) throw std::runtime_error("cannot create " + dir + kDataFileName);
  index_create((dir + kNameIndexFileName).c_str(), db.names, 0, db.nodes);
  index_create((dir + kSoundIndexFileName).c_str(), db.sounds, 1, db.nodes);
  for (const Place& place : places) {
    PlaceRecord record = make_record(place);
    lseek(db.data_fd, 0, SEEK_END);
    if (place_store(db, record, 1) != 0) throw std::runtime_error("duplicate place " + place.name);
  }
  close(db.data_fd);
  index_close(db.names);
  index_close(db.sounds);
}

std::vector<PlaceRecord> read_records(const std::string& directory) {
  std::string dir = directory_of(directory);
  std::vector<PlaceRecord> records;
  int fd = open(database_path(dir, kDataFileName).c_str(), O_RDONLY);
  if (fd < 0) return records;
  PlaceRecord record{};
  while (read(fd, &record, sizeof record) == static_cast<ssize_t>(sizeof record)) records.push_back(record);
  close(fd);
  return records;
}

std::string check_indexes(const std::string& directory) {
  std::string dir = directory_of(directory);
  std::vector<PlaceRecord> records = read_records(dir);
  std::ostringstream problems;
  struct IndexCheck {
    const char* file;
    int duplicates;
    bool names;
  };
  for (IndexCheck check : {IndexCheck{kNameIndexFileName, 0, true}, IndexCheck{kSoundIndexFileName, 1, false}}) {
    NodeBuffer nodes;
    IndexFile file;
    index_open(database_path(dir, check.file).c_str(), file, check.duplicates, nodes);
    std::map<int32_t, int> seen;
    IndexEntry entry{};
    index_first(file);
    while (index_next(entry, file) == 1) {
      int32_t position = entry.data_position;
      ++seen[position];
      std::size_t k = static_cast<std::size_t>(position / kPlaceRecordSize);
      if (position % kPlaceRecordSize != 0 || k >= records.size()) {
        problems << check.file << ": entry " << entry.key << " points at " << position << "\n";
        continue;
      }
      std::string expected;
      if (check.names) {
        char key[41];
        std::memcpy(key, records[k].name, 41);
        key_upper(key);
        expected = key;
      } else {
        expected = records[k].sound_key;
      }
      if (expected != entry.key)
        problems << check.file << ": key '" << entry.key << "' at " << position << " but record has '"
                 << expected << "'\n";
    }
    index_close(file);
    for (std::size_t k = 0; k < records.size(); ++k) {
      int count = seen[static_cast<int32_t>(k * kPlaceRecordSize)];
      if (count != 1)
        problems << check.file << ": record " << k << " (" << records[k].name << ") indexed " << count
                 << " times\n";
    }
  }
  return problems.str();
}

}  // namespace e2e
