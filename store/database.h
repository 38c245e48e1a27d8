// The open database: HL.DAT and its two index files in one directory, with
// the node buffer both indexes share and the lock that makes this program
// the database's one writer, or one of its readers. Programs, tools and
// tests open a database only through the calls below; the three file names
// are found without regard to letter case (database_path.h).
//
// One program at a time writes a database; any number of others read it
// beside the writer (open_database_for_reading). A reader reads in batches
// (ReadBatch: a screen's worth, a whole dump), each under the lock's read
// lock, which the writer's changes wait for and which waits for them, so
// that a batch sees every change whole or not at all. When the lock's
// commit counter moved since its last batch (database_lock.h), a reader
// drops the nodes it keeps, reads both index headers again, and opens
// anew any file that horafix or a compaction replaced: view() then moves.
//
// Opening takes HL.DAT, then the lock (database_lock.h), then the name and
// the sound index. A database that was not closed in order, or whose HL.DAT
// ends in a partial record, has its indexes rebuilt before they are opened
// (database_rebuild.cpp), so that every complete record is found again.
// Closing commits every change, closes the files and marks the database
// closed in order. A database that cannot be opened is given back not
// open, with the reason, and the caller decides; a failure on an index file
// ends the program with a file fault. Such an end goes through std::exit,
// which leaves a database in an automatic variable unclosed, as a fault
// must (it stays marked open, so the next program rebuilds its indexes):
// programs keep theirs out of static storage.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "index/index_format.h"
#include "index/node_buffer.h"
#include "store/database_lock.h"
#include "store/rollback_journal.h"

// Why a database is not open.
enum class OpenFault {
  none,         // open, or closed after use
  data_file,    // HL.DAT could not be opened; error_number() tells why
                // (ENOENT: the directory holds none)
  not_regular,  // fault_path() is a directory, a pipe or a device
  read_only,    // fault_path() (HL.DAT, or the lock file or its directory)
                // cannot be written; error_number() tells why
  in_use,       // another process holds the database: holder() names it
  lock_failed,  // the lock could not be taken; error_number() tells why
  unrecovered,  // a reader found the database left half-changed, and the
                // writer that holder() names has not yet put it right
};

// HL.DAT is a sequence of records of this size (place_record.h).
constexpr int kPlaceRecordSize = 91;

// The two indexes of a database.
enum class IndexRole {
  names,   // HL.IDX: upper-cased names, duplicates refused
  sounds,  // HLSZ.IDX: sound keys, duplicates allowed
};

// A trailing part of HL.DAT shorter than a record: set aside in a file of
// its own and cut from HL.DAT, so that nothing is ever written after it.
struct PartialTail {
  int64_t position = -1;  // where it began; -1: HL.DAT ended on a record
  int64_t size = 0;       // its bytes
  std::string kept_in;    // the file that holds them now
};

// Two places whose names are equal after upper-casing: the first in file
// order keeps its name; the later one is given new_name when duplicates are
// renamed, and new_name is empty when they are only reported.
struct SameName {
  int32_t first_position;
  std::string first_name;  // as stored, without trailing spaces
  int32_t position;
  std::string name;
  std::string new_name;
};

// What a rebuild of both indexes did.
struct RebuildOutcome {
  bool replaced = false;  // both new indexes are in place, synced
  int64_t records = 0;    // complete records of HL.DAT that hold a place (not
                          // deleted), each in both indexes
  PartialTail tail;
  std::vector<SameName> same_names;
};

// What a compaction did (database_compact.cpp).
struct CompactOutcome {
  bool compacted = false;      // HL.DAT was written anew without deleted places
  bool same_names = false;     // refused: places share a name (nothing changed)
  std::string fault;           // refused for this reason (nothing changed)
  int64_t kept = 0;            // places in HL.DAT now
  int64_t removed = 0;         // deleted records left out
  int64_t links_moved = 0;     // zone links that followed their place
  PartialTail tail;
};

// Progress of a rebuild: records entered so far of the total, over both
// indexes (the total counts each record twice). Called at the start, now
// and then, and at the end.
using RebuildProgress = std::function<void(int64_t done, int64_t total)>;

// Why the indexes were rebuilt when the database was opened.
enum class RecoveryReason {
  none,              // they were opened as they were
  unclean_shutdown,  // the last program did not close the database in order
  partial_record,    // HL.DAT ended in a partial record
  rolled_back,       // a change cut short was taken back (rollback_journal.h)
  entry_count,       // an index did not hold one entry per place
};

// Progress of the rebuild at opening, with its reason.
using RecoveryProgress = std::function<void(RecoveryReason reason, int64_t done, int64_t total)>;

struct RecoveryReport {
  RecoveryReason reason = RecoveryReason::none;
  RebuildOutcome rebuild;
};

// What opening asks of indexes beyond a sound tree. Tests of the engine
// that put entries of their own into an index, keys of no record, turn the
// count of entries against the places of HL.DAT off.
struct OpeningChecks {
  bool entry_count = true;
};
OpeningChecks& opening_checks();

class PlaceDatabase {
 public:
  PlaceDatabase() = default;  // not open
  PlaceDatabase(PlaceDatabase&& other) noexcept;
  PlaceDatabase& operator=(PlaceDatabase&& other) noexcept;
  PlaceDatabase(const PlaceDatabase&) = delete;
  PlaceDatabase& operator=(const PlaceDatabase&) = delete;
  ~PlaceDatabase() { close(); }

  bool is_open() const { return data_fd_ >= 0; }
  bool is_new() const { return new_; }  // the data file was made by this open
  const std::string& directory() const { return directory_; }
  OpenFault fault() const { return fault_; }
  int error_number() const { return error_number_; }
  const std::string& fault_path() const { return fault_path_; }
  // The process that holds the writer's lock: for a database refused as
  // in use, and for a reader the writer it last met.
  const LockHolder& holder() const { return reader_ ? writer_ : lock_.holder(); }

  // Whether this program may change the database: it holds the writer's
  // lock. A reader changes nothing, on disk or in its files' bytes.
  bool writable() const { return is_open() && !reader_; }

  // A reader's batch of reads (ReadBatch below): the read lock taken (with
  // wait, as long as a change is being written; without, false at once
  // then), and the view brought up to date when the counter moved. A
  // change that a writer ended in the middle of (the counter odd, and no
  // writer) is put right first, by this program as the writer for a
  // moment, unless another writer is there to do it (then it is waited
  // for, or false without wait). Batches nest. For a writer both do
  // nothing.
  bool read_begin(bool wait = true);
  void read_end();
  // Moves whenever a reader's view was brought up to date, or the reader
  // became the writer: positions in the indexes taken before then (and
  // records read) may no longer hold.
  uint64_t view() const { return view_; }

  // For a reader: a descriptor that becomes readable when another program
  // may have changed the database (inotify on the lock file and the
  // directory), for a wait beside the keyboard's; -1 for a writer.
  int change_fd();
  // Takes what change_fd() announced; true when the database changed since
  // the view was last brought up to date (which it now is, unless a change
  // is being written: its end announces itself again) or a file beside it
  // was replaced (zone links).
  bool take_changes();
  // Whether the last take_changes met a change being written, which it
  // could not see yet: the caller looks again shortly.
  bool change_pending() const { return change_pending_; }

  // A reader becomes the writer when no program holds the writer's lock:
  // the database is opened anew, as a program that starts opens it (a
  // rebuild, should the writer have ended without closing it, is told to
  // progress). False, and nothing changed, while another program holds
  // the lock (holder() names it) or the database cannot be opened for
  // writing. True at once for a writer.
  bool take_writer(const RecoveryProgress& progress = {});
  // For a reader: whether a program holds the writer's lock now (holder()
  // then names it). False for a writer.
  bool writer_present();
  // Whether HL.DAT was missing (the directory holds no database).
  bool missing() const { return fault_ == OpenFault::data_file && error_number_ == ENOENT; }

  int data_fd() const { return data_fd_; }
  // Bytes in HL.DAT: as found at opening, grown by every record written.
  int64_t data_length() const { return data_length_; }
  // A record was written, up to end: the data file grows to it, and the
  // next commit syncs it.
  void note_record_written(int64_t end);
  // The slots of deleted places, in ascending position (place_delete.h):
  // HL.DAT is scanned for them the first time they are asked for, and the
  // list kept up to date from then on (a record written takes its slot).
  std::vector<int32_t>& free_slots();
  IndexFile& names() { return names_; }
  IndexFile& sounds() { return sounds_; }
  IndexFile& index(IndexRole role) { return role == IndexRole::names ? names_ : sounds_; }

  // What opening did to the indexes.
  const RecoveryReport& recovery() const { return recovery_; }

  // The rollback journal (rollback_journal.h): the records at positions
  // that are whole records of HL.DAT, kept as they are before a step
  // overwrites them (place_store and place_delete keep theirs themselves;
  // a load keeps all of its at once); with none, the step is begun, so
  // that a stop takes back the records it appends. journal_links keeps the
  // zone link file before a step replaces it. The next commit ends the
  // step.
  void journal_records(const std::vector<int32_t>& positions);
  void journal_links();

  // Commits, closes HL.DAT and every open index, and marks the database
  // closed in order; a "closed" mark that cannot be written ends the
  // program with "Write error on lock file" (section 503). Nothing happens
  // when not open. While a report ends the program (report_under_way), the
  // files are let go as they are and the database stays marked open.
  void close();

  // The second step after open_data_file: both index files made new and
  // empty when the data file is new; else rebuilt first when the database
  // was not closed in order or HL.DAT ends in a partial record (progress is
  // told how far that rebuild is), then opened and checked (a damaged or
  // misplaced index ends the program with a file fault, and nothing on disk
  // has changed). The database is then marked open.
  void open_indexes(const RecoveryProgress& progress = {});

  // For a load of many places (horaload): the node buffer keeps every node
  // it meets, up to a rebuild's cap (node_buffer.h), rather than about a
  // thousand, so that the indexes are not read again and again while they
  // grow. What a commit writes and syncs is the same.
  void keep_nodes_for_load();

  // Writes both index headers and every changed node, which stay in the
  // buffer. The indexes stay open and their positions are kept.
  void flush();
  // A save made durable: flush, then every file written since the last
  // commit (HL.DAT, either index) synced to the disk. Works for any node
  // buffer: what it holds changed is written first.
  void commit();

  // The rebuild (database_rebuild.cpp), for a database from open_data_file
  // or open_database_for_rebuild whose indexes are not open: builds both
  // indexes from the complete records of HL.DAT in temporary files beside
  // it, syncs them and renames them over the old ones, so that a rebuild
  // that fails or is stopped leaves the old indexes as they were. Names
  // equal after upper-casing are reported and nothing is changed, unless
  // rename_duplicates gives each later one a name of its own first
  // (rewriting only those records). A partial record at the end is set
  // aside first. The database is marked open before the first change.
  RebuildOutcome rebuild_indexes(bool rename_duplicates, const RebuildProgress& progress = {});

  // horafix --compact (database_compact.cpp), for a database whose indexes
  // are not open, before rebuild_indexes: HL.DAT written anew without its
  // deleted records and the zone links moved to their places' new
  // positions. Both new files are made whole beside the old ones and then
  // renamed over them; a program stopped after both were made finishes
  // the renames when it next opens the database, one stopped before
  // throws them away, so the database is the old one or the new one.
  // Places that share a name refuse it unless rename_duplicates (the
  // rebuild then renames them), and so does a zone link file that cannot
  // be read; nothing is changed then.
  CompactOutcome compact(bool rename_duplicates);

  // Listing in name order: each record position may be listed once; a
  // second time is damage (a file fault). place_list_first starts a new
  // listing. A reader's listing whose view moved between two of its
  // places goes on after the last name it gave (listing_after), and a
  // place met again then (renamed meanwhile) is no damage.
  void listing_start();
  void listing_note(int32_t position, const char* key);
  // The name key to go on after when the view moved since the last place
  // of the listing, or listing_again_after asked for it (empty: from the
  // first); false while neither.
  bool listing_after(std::string& key);
  void listing_again_after(const std::string& key);

 private:
  friend PlaceDatabase open_data_file(const std::string& directory, bool may_create,
                                      const WriterWait& wait);
  friend PlaceDatabase create_database(const std::string& directory);
  friend PlaceDatabase open_database_for_rebuild(const std::string& directory, const WriterWait& wait);
  friend PlaceDatabase open_database_for_reading(const std::string& directory, const WriterWait& wait);

  void abandon();
  // A database whose data file is open as data_fd; no index is open yet.
  PlaceDatabase(const std::string& directory, int data_fd);
  // The node buffer's hook before a write: a writer's change begins (the
  // readers' lock); a reader never writes.
  void set_write_hook();
  // What a reader found when it looked at the lock and the files.
  enum class ReaderStart { ready, wait_for_writer, needs_recovery };
  ReaderStart start_reading(bool may_ask_recovery);
  // The view brought up to date: nodes dropped, headers read again, files
  // that were replaced opened anew.
  void refresh_view();
  // A change cut short put right by this program as the writer for a
  // moment; false when another program became the writer first.
  bool recover_as_writer();
  // A database that is not open, and why.
  static PlaceDatabase refused(const std::string& directory, OpenFault fault, int error_number,
                               const std::string& path);
  static PlaceDatabase refused(const std::string& directory, LockOutcome outcome,
                               DatabaseLock& lock);
  void open_index(IndexRole role);
  void create_index(IndexRole role);
  // Checks the index of role, just opened; its entries.
  int64_t check_index(IndexRole role);
  void close_indexes_unwritten();
  // The slots of deleted places, found by a scan of HL.DAT the first time.
  std::vector<int32_t>& deleted_slots();
  void mark_open();
  PartialTail set_aside_partial_tail();
  void discard_rebuild_leftovers();
  void reopen_data_file();

  std::string directory_;               // ends in "/", or empty for the current one
  std::unique_ptr<NodeBuffer> nodes_;   // on the heap: the indexes point at it
  DatabaseLock lock_;
  RollbackJournal journal_;
  bool rolled_back_ = false;  // opening put back what a journal kept
  int data_fd_ = -1;
  int64_t data_length_ = 0;
  IndexFile names_;
  IndexFile sounds_;
  bool names_open_ = false;
  bool sounds_open_ = false;
  bool new_ = false;
  bool marked_open_ = false;
  bool data_unsynced_ = false;  // a record written since the last commit
  OpenFault fault_ = OpenFault::none;
  int error_number_ = 0;
  std::string fault_path_;
  RecoveryReport recovery_;
  std::vector<bool> listed_;  // record slots met by the listing under way
  uint64_t listing_view_ = 0;
  std::string listing_key_;   // the last name key the listing gave
  bool listing_again_ = false;
  std::vector<int32_t> free_slots_;
  bool free_slots_known_ = false;
  bool deleted_links_dropped_ = false;
  // A reader's state.
  bool reader_ = false;
  bool lockless_ = false;      // no lock file, and none can be made
  LockHolder writer_;          // the writer last met
  uint64_t seen_commits_ = 0;  // the counter the view stands at
  int read_depth_ = 0;         // batches under way
  uint64_t view_ = 0;
  int watch_fd_ = -1;          // inotify, from change_fd()
  bool change_pending_ = false;
};

// A batch of reads of db, as one whole: for a reader the read lock from
// construction to destruction (see read_begin), for a writer nothing.
class ReadBatch {
 public:
  explicit ReadBatch(PlaceDatabase& db, bool wait = true) : db_(db), held_(db.read_begin(wait)) {}
  ~ReadBatch() {
    if (held_) db_.read_end();
  }
  ReadBatch(const ReadBatch&) = delete;
  ReadBatch& operator=(const ReadBatch&) = delete;
  // False only without wait, while a writer writes a change.
  bool held() const { return held_; }

 private:
  PlaceDatabase& db_;
  bool held_;
};

// Whether directory holds a data file (of any spelling; a link counts as
// what it leads to).
bool database_exists(const std::string& directory);

// The reason a database is not open, in words, for a message that begins
// with the program's name: "the database in DIR is in use by process 1234
// (horalis)", "DIR/HL.DAT cannot be opened: Input/output error".
std::string open_fault_text(const PlaceDatabase& db);

// "Read-only: the database is open for changes in horalis, process 1234.":
// why a reader may not change the database, with the writer it last met.
std::string read_only_text(const PlaceDatabase& db);

// horalis's way in: HL.DAT for reading and writing, the lock, and both
// index files (rebuilt first when needed, see open_indexes). Missing or
// damaged index files end the program with a file fault, and nothing on
// disk changes. directory ends in "/" or is empty. With wait, a writer's
// lock that another process holds is waited for as long as wait says.
PlaceDatabase open_database(const std::string& directory, const RecoveryProgress& progress = {},
                            const WriterWait& wait = {});

// A program that only reads (horadump, horalis beside another writer): HL.DAT
// and both index files for reading, and the lock file, without the
// writer's lock, beside whichever program writes. The indexes are checked
// as a writer checks them. A database that its last writer left half-
// changed (or without closing it) is first put right by the writer that
// holds the lock now, which is waited for as long as wait says (else the
// database is given back not open, unrecovered), or when there is none by
// this program as the writer for a moment (recovery() then tells what it
// did). Not open, with the reason, when HL.DAT cannot be opened for
// reading.
PlaceDatabase open_database_for_reading(const std::string& directory, const WriterWait& wait = {});

// The first step of opening, for a caller that checks HL.DAT before its
// indexes are opened with open_indexes (a tool that appends places): HL.DAT
// for reading and writing, and the lock. With may_create, a directory
// without one gets a new, empty data file, made only if none has appeared
// meanwhile, and the database is_new(). Not open when HL.DAT can be neither
// opened nor made, or the lock cannot be taken; fault() tells why.
PlaceDatabase open_data_file(const std::string& directory, bool may_create,
                             const WriterWait& wait = {});

// The same as open_database, for a data file the caller has seen exists:
// one that cannot be opened for a reason other than those of OpenFault
// (an I/O error) ends the program with "Unable to open data file", section
// 501; in use, read-only or not a regular file is given back not open.
PlaceDatabase open_existing_database(const std::string& directory,
                                     const RecoveryProgress& progress = {});

// A new database where there is no data file: the lock, HL.DAT created for
// reading and writing, and both index files created new and empty, so that
// old index files of any spelling are emptied. A data file that cannot be
// created ends the program with "Unable to open data file", section 500; a
// lock that cannot be taken gives back a database that is not open.
PlaceDatabase create_database(const std::string& directory);

// horafix's way in: HL.DAT for reading and writing, and the lock; no index
// is open. The rebuild (rebuild_indexes) makes both anew. Not open when
// HL.DAT cannot be opened or the lock cannot be taken. A database left
// open keeps its readers out from here until the rebuild is done (or, if
// none follows, until a program puts it right).
PlaceDatabase open_database_for_rebuild(const std::string& directory, const WriterWait& wait = {});

// Section numbers of the report lines of this module.
constexpr int kSectionCreateData = 500;
constexpr int kSectionOpenData = 501;
constexpr int kSectionMarkOpen = 502;
constexpr int kSectionMarkClosed = 503;
constexpr int kSectionSyncData = 330;
constexpr int kSectionSyncDirectory = 331;
