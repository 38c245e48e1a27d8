// The bytes of a database, pinned. A fixed-seed run of the work the programs
// do (adding places, duplicates refused, edits in place, edits that change a
// name, direct inserts and deletes on both indexes, closing and opening
// again) must leave HL.DAT, HL.IDX and HLSZ.IDX exactly as they are pinned
// here, and horafix must rebuild the same two index files from the result.
// A second run saves as the screens do (a commit after each change) and
// rebuilds both indexes now and then, places of one name included. The pins
// are 64-bit FNV-1a hashes of whole files, taken only after the database is
// closed, so they hold for any node buffer that writes the same nodes in
// the end, whatever it keeps in memory on the way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cinttypes>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "index/index_search.h"
#include "index/index_update.h"
#include "store/database.h"
#include "store/place_record.h"
#include "store/sound_key.h"
#include "store/text_util.h"
#include "tests/store/store_fixture.h"

namespace store_test {
namespace {

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

struct FileHashes {
  uint64_t data, names, sounds;
  bool operator==(const FileHashes&) const = default;
};

void PrintTo(const FileHashes& h, std::ostream* out) {
  char text[80];
  std::snprintf(text, sizeof text, "{0x%016" PRIx64 ", 0x%016" PRIx64 ", 0x%016" PRIx64 "}",
                h.data, h.names, h.sounds);
  *out << text;
}

// The run's random numbers: std::mt19937 is the same sequence everywhere,
// and every draw is reduced with plain arithmetic.
class Draw {
 public:
  explicit Draw(uint32_t seed) : random_(seed) {}
  int below(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  bool percent(int p) { return below(100) < p; }

 private:
  std::mt19937 random_;
};

// A place name from a small stock of syllables, so that names repeat (and
// repeat in another letter case) now and then.
std::string place_name(Draw& draw) {
  static constexpr const char* kParts[] = {"lon", "par", "IS", "ber", "Lin", "ro", "ma",
                                           "san", "to", "KY", "o",  "sa", "ka", "ville"};
  std::string name;
  const int parts = 1 + draw.below(4);
  for (int i = 0; i < parts; ++i) name += kParts[draw.below(14)];
  if (draw.percent(15)) name += " " + std::to_string(draw.below(40));
  return name.substr(0, 40);
}

PlaceRecord place(Draw& draw, const std::string& name) {
  PlaceRecord record;
  set_padded(record.name, 40, name.c_str());
  set_padded(record.short_name, 10, name.c_str());
  make_sound_key(record.name, record.sound_key, kSoundKeyLength);
  record.sound_key[kSoundKeyLength] = '\0';
  set_padded(record.gmt_adjust, 7, std::to_string(draw.below(25) - 12).c_str());
  const bool dst = draw.percent(50);
  set_padded(record.dst_applies, 1, dst ? "Y" : "N");
  set_padded(record.dst_start, 7, dst ? "MARLSUN" : "");
  set_padded(record.dst_end, 7, dst ? "OCTLSUN" : "");
  const char screen[] = {static_cast<char>('A' + draw.below(26)), '\0'};
  set_padded(record.master_screen, 1, screen);
  return record;
}

// A key of the direct index work: 1 to 99 characters, lower case and digits
// so that it never equals a place's upper-cased name; few distinct short
// ones, so that the sound index gathers runs of equal keys.
std::string loose_key(Draw& draw) {
  if (draw.percent(40)) return "dup" + std::to_string(draw.below(6));
  std::string key;
  const int length = 1 + draw.below(99);
  for (int i = 0; i < length; ++i) key += "abcxyz019"[draw.below(9)];
  return key;
}

class ProgramWork {
 public:
  // The run puts keys of no record into the indexes (insert_loose) and
  // records without entries into HL.DAT (add_stray): opening takes its
  // indexes as they are, as it did before it counted their entries.
  explicit ProgramWork(const ScratchDirectory& dir) : dir_(dir), draw_(20240611) {
    opening_checks().entry_count = false;
  }
  ~ProgramWork() { opening_checks().entry_count = true; }

  void create() {
    db_ = create_database(dir_.path());
    ASSERT_TRUE(db_.is_open());
  }
  void open_again() {
    db_ = open_database(dir_.path());
    ASSERT_TRUE(db_.is_open());
  }
  void close_all() { db_.close(); }

  // One operation of the run, chosen at random. With saves, each change of
  // a place is committed as the screens commit it, and now and then a place
  // of a name already stored is written without index entries, as a second
  // program once could; the next rebuild gives it a name of its own.
  void step() {
    if (saves && draw_.percent(2)) {
      add_stray();
      return;
    }
    const int kind = draw_.below(100);
    if (kind < 40 || places_.empty())
      add();
    else if (kind < 55)
      edit_in_place();
    else if (kind < 70)
      rename();
    else if (kind < 88)
      insert_loose();
    else
      delete_loose();
  }

  // Both indexes built again from HL.DAT, later places of one name renamed,
  // as horafix --rename-duplicates and the recovery at opening do it.
  void rebuild() {
    db_.close();
    PlaceDatabase db = open_database_for_rebuild(dir_.path());
    ASSERT_TRUE(db.is_open());
    const RebuildOutcome outcome = db.rebuild_indexes(true);
    ASSERT_TRUE(outcome.replaced);
    renamed_by_rebuild += static_cast<int>(outcome.same_names.size());
    for (const SameName& same : outcome.same_names) {
      PlaceRecord& record = places_[same.position / kPlaceRecordSize];
      ASSERT_EQ(pread(db.data_fd(), &record, kPlaceRecordSize, same.position), kPlaceRecordSize);
    }
    db.close();
    stray_.assign(places_.size(), false);
    // Entries put straight into an index are not rebuilt from HL.DAT.
    loose_names_.clear();
    loose_sounds_.clear();
    open_again();
  }

  bool saves = false;
  int stored = 0, refused = 0, renamed = 0, renamed_by_rebuild = 0;

 private:
  void save() {
    if (saves) db_.commit();
  }

  void add() {
    PlaceRecord record = place(draw_, place_name(draw_));
    const off_t end = lseek(db_.data_fd(), 0, SEEK_END);
    if (place_store(db_, record, 1) == 0) {
      places_.push_back(record);
      stray_.push_back(false);
      ASSERT_EQ(end, static_cast<off_t>(places_.size() - 1) * kPlaceRecordSize);
      ++stored;
      save();
    } else {
      ++refused;
    }
  }

  // A record at the end whose name, in another letter case, is a stored
  // place's; no index entry points at it until the next rebuild.
  void add_stray() {
    if (places_.empty()) return;
    const PlaceRecord& original = places_[draw_.below(static_cast<int>(places_.size()))];
    std::string name(original.name, 40);
    for (char& c : name) c = static_cast<char>(std::islower(c) ? std::toupper(c) : std::tolower(c));
    PlaceRecord record = place(draw_, name);
    lseek(db_.data_fd(), 0, SEEK_END);
    ASSERT_EQ(place_store(db_, record, 0), 0);
    places_.push_back(record);
    stray_.push_back(true);
    save();
  }

  void edit_in_place() {
    const int k = draw_.below(static_cast<int>(places_.size()));
    if (stray_[k]) return;
    PlaceRecord& record = places_[k];
    set_padded(record.gmt_adjust, 7, (std::to_string(draw_.below(25) - 12) + ".5").c_str());
    const char screen[] = {static_cast<char>('0' + draw_.below(10)), '\0'};
    set_padded(record.master_screen, 1, screen);
    lseek(db_.data_fd(), static_cast<off_t>(k) * kPlaceRecordSize, SEEK_SET);
    ASSERT_EQ(place_store(db_, record, 0), 0);
    save();
  }

  // As the edit screen saves a changed name: refused when another place has
  // it, else both old entries go and the record is stored with new ones.
  void rename() {
    const int k = draw_.below(static_cast<int>(places_.size()));
    if (stray_[k]) return;
    const int32_t position = k * kPlaceRecordSize;
    PlaceRecord changed = place(draw_, place_name(draw_));
    IndexEntry probe = place_key(changed, IndexRole::names, 0);
    if (index_find(probe, db_.names()) == 1 && probe.data_position != position) {
      ++refused;
      return;
    }
    IndexEntry old_name = place_key(places_[k], IndexRole::names, position);
    ASSERT_EQ(index_delete(old_name, db_.names()), 1);
    IndexEntry old_sound = place_key(places_[k], IndexRole::sounds, position);
    ASSERT_EQ(index_delete(old_sound, db_.sounds()), 1);
    lseek(db_.data_fd(), position, SEEK_SET);
    ASSERT_EQ(place_store(db_, changed, 1), 0);
    places_[k] = changed;
    ++renamed;
    save();
  }

  void insert_loose() {
    const bool names = draw_.percent(50);
    IndexEntry entry = make_entry(loose_key(draw_), draw_.below(100000));
    IndexFile& file = names ? db_.names() : db_.sounds();
    if (index_insert(entry, file) == 1) (names ? loose_names_ : loose_sounds_).push_back(entry);
  }

  void delete_loose() {
    const bool names = draw_.percent(50);
    std::vector<IndexEntry>& loose = names ? loose_names_ : loose_sounds_;
    IndexFile& file = names ? db_.names() : db_.sounds();
    if (loose.empty() || draw_.percent(10)) {
      IndexEntry absent = make_entry(loose_key(draw_), -7);  // never a stored position
      ASSERT_EQ(index_delete(absent, file), names && has_key(loose, absent.key) ? 1 : 0);
      if (names) erase_key(loose, absent.key);
      return;
    }
    const int i = draw_.below(static_cast<int>(loose.size()));
    IndexEntry entry = loose[i];
    ASSERT_EQ(index_delete(entry, file), 1);
    loose.erase(loose.begin() + i);
  }

  static bool has_key(const std::vector<IndexEntry>& loose, const char* key) {
    for (const IndexEntry& e : loose)
      if (std::strcmp(e.key, key) == 0) return true;
    return false;
  }
  static void erase_key(std::vector<IndexEntry>& loose, const char* key) {
    for (auto it = loose.begin(); it != loose.end(); ++it)
      if (std::strcmp(it->key, key) == 0) {
        loose.erase(it);
        return;
      }
  }

  const ScratchDirectory& dir_;
  Draw draw_;
  PlaceDatabase db_;
  std::vector<PlaceRecord> places_;  // every record of HL.DAT, in file order
  std::vector<bool> stray_;          // the record has no index entries yet
  std::vector<IndexEntry> loose_names_, loose_sounds_;
};

FileHashes hashes_of(const ScratchDirectory& dir) {
  return {fnv1a(read_file(dir.file("HL.DAT"))), fnv1a(read_file(dir.file("HL.IDX"))),
          fnv1a(read_file(dir.file("HLSZ.IDX")))};
}

// Runs horafix on directory, answering Y to the overwrite question.
int run_horafix(const std::string& directory) {
  const char* program = std::getenv("HORAFIX_BIN");
  if (program == nullptr) return -1;
  const pid_t child = fork();
  if (child == 0) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0 || write(pipe_ends[1], "Y\n", 2) != 2) _exit(126);
    close(pipe_ends[1]);
    dup2(pipe_ends[0], 0);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl(program, program, directory.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The node buffers the runs are made with: the programs' own, and small
// ones that evict all the time, with new nodes written at once (as the PC
// program's buffer did) or later. The pins were taken with the PC
// program's 8 slots and victim rule.
struct BufferCase {
  const char* name;
  NodeBufferPolicies policies;
};
const BufferCase kBufferCases[] = {
    {"programs", {kDatabaseNodes, kRebuildNodes}},
    {"eight_written_at_once", {{8, false}, {8, false}}},
    {"four_deferred", {{4, true}, {4, true}}},
};

class IndexBytes : public ::testing::TestWithParam<BufferCase> {
 protected:
  BufferPoliciesFor policies_{GetParam().policies};
};

std::string case_name(const ::testing::TestParamInfo<BufferCase>& buffer_case) {
  return buffer_case.param.name;
}

INSTANTIATE_TEST_SUITE_P(Buffers, IndexBytes, ::testing::ValuesIn(kBufferCases), case_name);

// After how many steps the files are compared with their pins; the database
// is also closed and opened again every 250 steps in between.
constexpr int kCheckpoints[] = {500, 2000, 5000, 8000};
constexpr FileHashes kPinned[] = {
    {0x29660516a07388c7, 0xe5c9f2c4e51b7c04, 0x1f061c89967a7d68},
    {0x8a8eaa6683ec668f, 0x1533b2ab217a8482, 0x7eed58764a917b23},
    {0xc68e8ba9ea49df85, 0x81907aa91ab147d9, 0xbf8fe825ca55169c},
    {0x7d76c41948a8746c, 0xf4716fe28a5bde77, 0xd87a8d9ef814fcfc},
};
constexpr FileHashes kRebuilt = {0x7d76c41948a8746c, 0x3e6a401e3b703aa5, 0x5ee6b673fc255bfd};

TEST_P(IndexBytes, RunOfProgramWorkKeepsItsBytes) {
  ScratchDirectory dir;
  ProgramWork run(dir);
  run.create();
  int step = 0;
  for (size_t c = 0; c < std::size(kCheckpoints); ++c) {
    for (; step < kCheckpoints[c]; ++step) {
      run.step();
      if (::testing::Test::HasFatalFailure()) return;
      if (step % 250 == 249 && step + 1 != kCheckpoints[c]) {
        run.close_all();
        run.open_again();
      }
    }
    run.close_all();
    EXPECT_EQ(hashes_of(dir), kPinned[c]) << "after " << step << " steps";
    run.open_again();
  }
  run.close_all();
  // The run did every kind of work.
  EXPECT_GT(run.stored, 1500);
  EXPECT_GT(run.refused, 500);
  EXPECT_GT(run.renamed, 500);
  // Both trees are far larger than the small buffers.
  EXPECT_GT(read_file(dir.file("HL.IDX")).size(), size_t{kHeaderSize + 40 * kNodeSize});
  EXPECT_GT(read_file(dir.file("HLSZ.IDX")).size(), size_t{kHeaderSize + 40 * kNodeSize});

  ASSERT_EQ(run_horafix(dir.path()), 0);
  const FileHashes rebuilt = hashes_of(dir);
  EXPECT_EQ(rebuilt, kRebuilt);
  EXPECT_EQ(rebuilt.data, kPinned[std::size(kPinned) - 1].data) << "horafix changed HL.DAT";
}

// The run that saves: its rebuilds, and the pins after each rebuild and at
// the end.
constexpr int kSavingRebuilds[] = {700, 1500, 2400};
constexpr int kSavingSteps = 3000;
constexpr FileHashes kSavingPinned[] = {
    {0x4499bc796211a96e, 0x0fe3ba5b47d7c3cc, 0xf7a42a1da90932f4},
    {0x02a016f63e91b6ff, 0x3f7b2467fb70d6c4, 0x78cebf690381988f},
    {0xbe3c5c1527cff086, 0x011623e0f2742c2f, 0xcad2bc116e63c413},
    {0xeb03a9c179a81b03, 0xf9d517780a21b511, 0xdcedb81907a12263},
};

TEST_P(IndexBytes, RunWithSavesAndRebuildsKeepsItsBytes) {
  ScratchDirectory dir;
  ProgramWork run(dir);
  run.saves = true;
  run.create();
  std::vector<FileHashes> seen;
  int step = 0;
  auto run_to = [&](int end) {
    for (; step < end; ++step) {
      run.step();
      if (::testing::Test::HasFatalFailure()) return;
      if (step % 250 == 249) {
        run.close_all();
        run.open_again();
      }
    }
  };
  for (int rebuild_at : kSavingRebuilds) {
    run_to(rebuild_at);
    ASSERT_NO_FATAL_FAILURE(run.rebuild());
    run.close_all();
    seen.push_back(hashes_of(dir));
    run.open_again();
  }
  run_to(kSavingSteps);
  run.close_all();
  seen.push_back(hashes_of(dir));
  EXPECT_THAT(seen, ::testing::ElementsAreArray(kSavingPinned));
  // Places of one name met every rebuild, and the trees outgrew the buffer.
  EXPECT_GT(run.renamed_by_rebuild, 2 * static_cast<int>(std::size(kSavingRebuilds)));
  EXPECT_GT(read_file(dir.file("HL.IDX")).size(), size_t{kHeaderSize + 40 * kNodeSize});
}

}  // namespace
}  // namespace store_test
