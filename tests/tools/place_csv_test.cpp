// Places as CSV: horadump and horaload's CSV mode end to end on scratch
// databases (a round trip of every kind of field, bad rows refused whole,
// places updated in place, the lock), and the row checks as a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/place_delete.h"
#include "store/zone_links.h"
#include "support/place_db.h"
#include "support/pty_harness.h"
#include "time/zone_place.h"
#include "time/zone_time.h"
#include "tools/place_csv.h"

namespace {

using e2e::Place;

constexpr const char* kHeader =
    "Name,Short Name,GMT Adjust,DST Applies,DST Start,DST End,Master Clock Screen,Time Zone Link\r\n";

// Runs horadump with the database directory as its only argument. The caller checks the exit
// status and the captured standard output and error.
e2e::RunResult horadump(const std::string& directory) {
  return e2e::run_plain(HORADUMP_BIN_PATH, e2e::Options{{directory}});
}

// The "-" argument makes horaload read the csv text from its standard input, which is why its
// messages name "standard input".
e2e::RunResult horaload(const std::string& directory, const std::string& csv) {
  return e2e::run_plain(HORALOAD_BIN_PATH, e2e::Options{{directory, "-"}}, &csv);
}

// The live places of a database in name order, each record whole with the
// zone it is linked to.
struct LivePlace {
  // The names-index key from place_key. The in-place test shows it starts with the upper-cased
  // name padded with spaces, so "lima" gives "LIMA ".
  std::string key;
  // The whole record is copied, so equality compares every field, including those no test names.
  std::string record;  // the 91 bytes
  // Empty when the place has no link.
  std::string zone;
  // The defaulted equality compares all three fields, so comparing two vectors fails on any
  // difference in key, bytes or zone.
  bool operator==(const LivePlace&) const = default;
};

// Loads the zone links and reads every record. Deleted slots are skipped. Each live record's key
// and zone are looked up by its byte offset in the data file. A failed link load is only recorded
// as a test failure, so the scan still runs.
std::vector<LivePlace> live_places(const std::string& directory) {
  ZoneLinks links;
  std::string error;
  EXPECT_TRUE(links.load(directory, error)) << error;
  const std::vector<PlaceRecord> records = e2e::read_records(directory);
  std::vector<LivePlace> places;
  for (std::size_t k = 0; k < records.size(); ++k) {
    if (place_is_deleted(records[k])) continue;
    // The offset is slot times record size, so the third slot (k = 2) sits at 2 *
    // kPlaceRecordSize. The same offset goes to place_key and to zone_of.
    const auto position = static_cast<int32_t>(k * kPlaceRecordSize);
    // The name field is 40 bytes with no terminator, so it is passed as a view of exactly 40.
    const std::string* zone = links.zone_of(position, std::string_view(records[k].name, 40));
    places.push_back({place_key(records[k], IndexRole::names, position).key,
                      std::string(reinterpret_cast<const char*>(&records[k]), sizeof records[k]),
                      zone != nullptr ? *zone : ""});
  }
  // Sorting by key makes two databases comparable even when their places sit in different slots.
  // The round-trip test needs this: its source keeps a deleted slot and its copy does not.
  std::sort(places.begin(), places.end(), [](const LivePlace& a, const LivePlace& b) { return a.key < b.key; });
  return places;
}

// The GMT adjust and DST applies a row is read with, as "5.5 N".
std::string rules_text(const std::string& row) {
  std::vector<CsvFault> faults;
  // A single row after the header, ended with CR LF as horadump writes.
  const std::vector<CsvPlace> read = read_place_csv(std::string(kHeader) + row + "\r\n", faults);
  // A refused row is not returned, so any fault gives an empty result.
  if (read.size() != 1) return "refused";
  std::string gmt = e2e::field(read[0].record.gmt_adjust);
  // The stored GMT adjust is space-padded, so "5.5" followed by spaces is cut back to "5.5".
  gmt.erase(gmt.find_last_not_of(' ') + 1);
  // Only the first byte of the DST applies field is read.
  return gmt + " " + read[0].record.dst_applies[0];
}

// Concatenates all four database files, so one string comparison before and after a run shows
// whether any byte of any file changed.
std::string database_files(const std::string& directory) {
  return e2e::read_file(directory + "/HL.DAT") + e2e::read_file(directory + "/HL.IDX") +
         e2e::read_file(directory + "/HLSZ.IDX") + e2e::read_file(directory + "/" + kZoneLinkFileName);
}

// Every kind of field: quotes and commas in names, code page letters,
// leading spaces, quarter and half hours, blank rules, digits as screens,
// links and none; and a deleted place, which stays out of the file.
const std::vector<Place> kEveryKind = {
    {"Z\x81rich", "Z\x81ri", "1", 'Y', "MARLSUN", "OCTLSUN", 'A'},
    {"Montr\x82" "al", "", "-5", 'Y', "MAR2SUN", "NOVFSUN", 'C'},
    {"Espa\xa4" "a", "", "1", 'N', "", "", 'B'},
    {"The \"Big\" Apple, NY", "NYC, \"BA\"", "-5", 'Y', "MAR2SUN", "NOVFSUN", '7'},
    {"Kathmandu", "", "5.75", 'N', "", "", 'F'},
    {"St Johns", "", "-3.5", 'Y', "MAR2SUN", "NOVFSUN", 'C'},
    {"Gone Place", "", "3", 'N', "", "", 'A'},
    {"  Indented", "  ind", "+9", 'N', "", "", '0'},
    {"Apia", "", "13", 'N', "", "", 'H'},
};

TEST(PlaceCsv, DumpThenLoadIntoAnEmptyDatabaseGivesTheSameRecordsAndLinks) {
  e2e::TempDir from, to;
  // A Place leaves unset fields at defaults, as Tokyo's dump "9,N,,,A," shows elsewhere.
  e2e::make_database(from.path(), kEveryKind);
  // Gone Place is linked before it is deleted, so the dump must leave out both the place and its
  // link.
  e2e::link_places(from.path(), {{"Z\x81rich", "Europe/Zurich"}, {"Kathmandu", "Asia/Kathmandu"},
                                 {"Gone Place", "Europe/Moscow"}});
  {
    // The scope ends db's lifetime before horadump runs against the same files.
    PlaceDatabase db = open_database(from.path() + "/");
    const std::vector<PlaceRecord> records = e2e::read_records(from.path());
    // Slot 6 is Gone Place in kEveryKind order, and its byte offset is 6 * kPlaceRecordSize.
    place_delete(db, records[6], 6 * kPlaceRecordSize);
  }
  const e2e::RunResult dump = horadump(from.path());
  ASSERT_EQ(dump.status, 0) << dump.err;
  // Blank short names come out as the name, as in "Apia,Apia". Names with leading spaces are
  // quoted.
  EXPECT_EQ(dump.err, "");
  // Name order, UTF-8, quoted where RFC 4180 needs it.
  EXPECT_EQ(dump.out, std::string(kHeader) +
                          "\"  Indented\",\"  ind\",+9,N,,,0,\r\n"
                          "Apia,Apia,13,N,,,H,\r\n"
                          "Espa\xc3\xb1" "a,Espa\xc3\xb1" "a,1,N,,,B,\r\n"
                          "Kathmandu,Kathmandu,5.75,N,,,F,Asia/Kathmandu\r\n"
                          "Montr\xc3\xa9" "al,Montr\xc3\xa9" "al,-5,Y,MAR2SUN,NOVFSUN,C,\r\n"
                          "St Johns,St Johns,-3.5,Y,MAR2SUN,NOVFSUN,C,\r\n"
                          "\"The \"\"Big\"\" Apple, NY\",\"NYC, \"\"BA\"\"\",-5,Y,MAR2SUN,NOVFSUN,7,\r\n"
                          "Z\xc3\xbcrich,Z\xc3\xbcri,1,Y,MARLSUN,OCTLSUN,A,Europe/Zurich\r\n");

  // The target directory starts empty, so horaload creates the database. It adds 8 places: 9
  // defined minus the deleted one.
  const e2e::RunResult load = horaload(to.path(), dump.out);
  ASSERT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(load.out, "Created a new database in " + to.path() + "/.\nAdded 8 places and updated 0 in " +
                          to.path() + "/ from standard input.\n");
  const std::vector<LivePlace> before = live_places(from.path());
  // 8 live places, so the deleted slot did not count.
  ASSERT_EQ(before.size(), 8u);
  // LivePlace equality covers the full records and their zones. Every field therefore survives the
  // round trip, with short names as the dump filled them in.
  EXPECT_EQ(live_places(to.path()), before);
  EXPECT_EQ(e2e::check_indexes(to.path()), "");
  // A second dump gives the same text, so dump and load agree on every field.
  EXPECT_EQ(horadump(to.path()).out, dump.out);
}

TEST(PlaceCsv, AFileWithBadRowsIsRefusedWholeWithOneMessageEach) {
  e2e::TempDir dir;
  // Only Tokyo is on file. It has no link and takes the defaults N and A.
  e2e::make_database(dir.path(), {{"Tokyo", "", "9"}});
  const std::string before = database_files(dir.path());
  const std::string csv = std::string(kHeader) +
                          "Lima,,-5,N,,,C,America/Lima\r\n"
                          "\"Two\r\nLines\",,1,N,,,A,\r\n"  // lines 3 and 4
                          "Far East,,15,N,,,A,\r\n"          // line 5
                          "Quito,,-5,N,,,A,\r\n"
                          "Lima,,-5,N,,,C,\r\n";             // line 7
  const e2e::RunResult load = horaload(dir.path(), csv);
  EXPECT_EQ(load.status, 1);
  EXPECT_EQ(load.out, "");
  EXPECT_EQ(load.err,
            "standard input:3: the name: it holds a control character\n"
            "standard input:5: the GMT adjust 15 is not between -12 and +14 hours\n"
            "standard input:7: the name is on line 2 already\n"
            "horaload: 3 rows cannot be places; nothing was changed.\n");
  // Valid rows such as Quito are not loaded either: the file is all or nothing.
  EXPECT_EQ(database_files(dir.path()), before);
}

// horaload itself: a zone the system lacks refuses the file as any bad row
// does, with "file:line: reason"; a linked row with blank time fields is
// stored with its zone's.
TEST(PlaceCsv, LinksAreCheckedAndCompletedFromTheirZone) {
  // The csv file lives in its own scratch directory, so its path, not "standard input", prefixes
  // the messages.
  e2e::TempDir dir, files;
  e2e::make_database(dir.path(), {{"Tokyo", "", "9"}});
  const std::string before = database_files(dir.path());
  const std::string bad = files.file("bad.csv");
  // Bengaluru is valid, but Nowhere's unknown zone refuses the whole file, so nothing changes.
  e2e::write_file(bad, std::string(kHeader) + "Bengaluru,,,N,,,F,Asia/Kolkata\r\n" +
                           "Nowhere,,1,N,,,F,Asia/Nowhere\r\n");
  // A file path in place of "-" makes horaload read that file.
  const e2e::RunResult refused = e2e::run_plain(HORALOAD_BIN_PATH, e2e::Options{{dir.path(), bad}});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, bad + ":3: the time zone link Asia/Nowhere is not a zone of the system's "
                               "time zone database\n"
                               "horaload: 1 row cannot be places; nothing was changed.\n");
  EXPECT_EQ(database_files(dir.path()), before);

  // The blank GMT adjust is taken from Asia/Kolkata, which the dump shows as 5.5.
  const e2e::RunResult load =
      horaload(dir.path(), std::string(kHeader) + "Bengaluru,,,N,,,F,Asia/Kolkata\r\n");
  ASSERT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(horadump(dir.path()).out,
            std::string(kHeader) + "Bengaluru,Bengaluru,5.5,N,,,F,Asia/Kolkata\r\n" +
                "Tokyo,Tokyo,9,N,,,A,\r\n");
  EXPECT_EQ(e2e::check_indexes(dir.path()), "");
}

TEST(PlaceCsv, PlacesOnFileAreUpdatedInPlaceAndNewOnesTakeDeletedSlots) {
  e2e::TempDir dir;
  e2e::make_database(dir.path(), {{"Tokyo", "", "9"}, {"Paris", "", "1"}, {"Lima", "", "-5"}});
  e2e::link_places(dir.path(), {{"Paris", "Europe/Paris"}});
  {
    PlaceDatabase db = open_database(dir.path() + "/");
    // Tokyo in slot 0 is deleted at offset 0, which leaves a free slot for the load.
    place_delete(db, e2e::read_records(dir.path())[0], 0);
  }
  // Names match places on file regardless of case. PARIS updates Paris, and lima updates Lima.
  // Accra is new and takes slot 0. Dakar is new and goes after the last slot.
  const std::string csv = std::string(kHeader) +
                          "PARIS,Par,2,N,,,B,\r\n"                      // link dropped
                          "lima,,-5,Y,SEPFSUN,APRFSUN,C,America/Lima\r\n"  // linked now
                          "Accra,,0,N,,,B,Africa/Accra\r\n"             // the deleted slot
                          "Dakar,,0,N,,,B,\r\n";                        // the end
  const e2e::RunResult load = horaload(dir.path(), csv);
  ASSERT_EQ(load.status, 0) << load.err;
  // Two new places and two updates, matching the four rows.
  EXPECT_EQ(load.out, "Added 2 places and updated 2 in " + dir.path() + "/ from standard input.\n");
  const std::vector<PlaceRecord> records = e2e::read_records(dir.path());
  ASSERT_EQ(records.size(), 4u);
  // The slot order after the load is Accra in Tokyo's old slot, PARIS and lima in their own slots,
  // and Dakar appended. Names are stored as the rows spell them.
  const char* names[] = {"Accra", "PARIS", "lima", "Dakar"};
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(std::string(records[k].name, 40), e2e::padded(names[k], 40));
  // Stored widths: the GMT adjust is 7 characters and the short name 10, space-padded.
  EXPECT_EQ(e2e::field(records[1].gmt_adjust), "2      ");
  EXPECT_EQ(e2e::field(records[1].short_name), "Par       ");
  EXPECT_EQ(e2e::field(records[2].dst_start), "SEPFSUN");
  std::map<std::string, std::string> zones;
  // The first five key characters tell these four places apart. "LIMA " keeps its trailing space.
  for (const LivePlace& place : live_places(dir.path())) zones[place.key.substr(0, 5)] = place.zone;
  // Paris had a link, but its row leaves the link blank, so the link is dropped. Lima gains its
  // link from the row.
  EXPECT_EQ(zones, (std::map<std::string, std::string>{
                       {"ACCRA", "Africa/Accra"}, {"DAKAR", ""}, {"LIMA ", "America/Lima"}, {"PARIS", ""}}));
  EXPECT_EQ(e2e::check_indexes(dir.path()), "");
}

// horaload changes the database: refused while another program does;
// horadump only reads it, beside that program.
TEST(PlaceCsv, HoraloadIsRefusedAndHoradumpDumpsBesideAnotherWriter) {
  e2e::TempDir dir;
  e2e::make_database(dir.path(), {{"Tokyo", "", "9"}});
  const std::string before = database_files(dir.path());
  // held keeps the database in use by another process. The refusal message must name that
  // process's pid.
  e2e::HeldDatabase held(dir.path());
  ASSERT_TRUE(held.holding());
  const std::string in_use = "the database in " + dir.path() + "/ is in use by process " + std::to_string(held.pid());
  const e2e::RunResult load = horaload(dir.path(), std::string(kHeader) + "Lima,,-5,N,,,C,\r\n");
  EXPECT_EQ(load.status, 1);
  // Searching with find allows other text around the message.
  EXPECT_NE(load.err.find(in_use), std::string::npos) << load.err;
  const e2e::RunResult dump = horadump(dir.path());
  EXPECT_EQ(dump.status, 0) << dump.err;
  // The dump still succeeds and shows Tokyo while the other process holds the database.
  EXPECT_EQ(dump.out, std::string(kHeader) + "Tokyo,Tokyo,9,N,,,A,\r\n");
  EXPECT_EQ(dump.err, "");
  // Neither program changed any file.
  EXPECT_EQ(database_files(dir.path()), before);
}

// A character the code page lacks is stored as its stand-in, and the place
// sounds as that stored form does.
TEST(PlaceCsv, CharactersTheCodePageLacksAreLoadedAsTheirStandIns) {
  // The directory starts empty, so horaload creates the database.
  e2e::TempDir dir;
  const e2e::RunResult load =
      horaload(dir.path(), std::string(kHeader) + "S\xc3\xa3o Paulo,S\xc3\xa3o,-3,N,,,D,\r\n"
                                                  "\xc5\x81\xc3\xb3" "d\xc5\xba,,1,Y,MARLSUN,OCTLSUN,A,\r\n");
  ASSERT_EQ(load.status, 0) << load.err;
  const std::vector<PlaceRecord> records = e2e::read_records(dir.path());
  ASSERT_EQ(records.size(), 2u);
  // The expected records are built with make_record from the bytes shown. Comparing all 91 bytes
  // therefore checks the name and every field make_record derives from it.
  const PlaceRecord sao_paulo = e2e::make_record({"Sao Paulo", "Sao", "-3", 'N', "", "", 'D'});
  const PlaceRecord lodz = e2e::make_record({"L\xa2" "dz", "", "1", 'Y', "MARLSUN", "OCTLSUN", 'A'});
  // The records lie in row order in the new file.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&records[0]), 91),
            std::string(reinterpret_cast<const char*>(&sao_paulo), 91));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&records[1]), 91),
            std::string(reinterpret_cast<const char*>(&lodz), 91));
}

// Each row checked as the place form checks a place: the reason given.
TEST(PlaceCsv, RowChecksGiveTheirReason) {
  struct Case {
    const char* row;  // after the header
    const char* reason;
  };
  // Each row is broken in exactly one way. The last row puts a quote inside an unquoted field.
  const Case cases[] = {
      {"Lima,,-5,N,,,C", "it has 7 fields, not 8"},
      {"   ,,-5,N,,,C,", "the name is blank"},
      {"Name Of Forty One Characters Or Even More,,1,N,,,A,", "the name is longer than 40 characters"},
      {"Z\xe2\x82\xacrich,,1,N,,,A,", "the name: \"\xe2\x82\xac\" is not in code page 437"},
      {"Smile \xe2\x98\xba,,1,N,,,A,", "the name: \"\xe2\x98\xba\" cannot be typed into a place"},
      {"Bad \xc3,,1,N,,,A,", "the name: it is not UTF-8"},
      {"Tab\tCity,,1,N,,,A,", "the name: it holds a control character"},
      {"Lima,Lima Peru!!,-5,N,,,C,", "the short name is longer than 10 characters"},
      {"Lima,,5h,N,,,C,", "the GMT adjust \"5h\" is not a number of hours such as -5 or 5.5"},
      {"Lima,,-12.5,N,,,C,", "the GMT adjust -12.5 is not between -12 and +14 hours"},
      {"Lima,,-5,yes,,,C,", "DST applies is \"yes\", not Y or N"},
      {"Lima,,-5,N,MAR2SUN,,C,", "DST start is filled in, but DST does not apply"},
      {"Lima,,-5,Y,MAR2SUN,FEB30,C,", "DST end \"FEB30\" is not a rule such as MAR2SUN or APR15"},
      {"Lima,,-5,N,,,CC,", "the Master Clock screen \"CC\" is not one of A-Z and 0-9"},
      {"Lima,,-5,N,,,#,", "the Master Clock screen \"#\" is not one of A-Z and 0-9"},
      {"Lima,,-5,N,,,C,America Lima", "the time zone link \"America Lima\" is not a zone name such as Europe/Zurich"},
      {"Nowhere,,1,N,,,F,Asia/Nowhere",
       "the time zone link Asia/Nowhere is not a zone of the system's time zone database"},
      // A blank rule is taken from the zone only where it keeps daylight saving.
      {"Bengaluru,,,Y,,,F,Asia/Kolkata",
       "DST start is blank, and Asia/Kolkata keeps no daylight saving to take it from"},
      {"Lima,\"x\"y,-5,N,,,C,", "not CSV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    std::vector<CsvFault> faults;
    read_place_csv(std::string(kHeader) + c.row + "\r\n", faults);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].line, 2);
    // Only the start of each reason is matched, so "not CSV" accepts any reason that begins that
    // way.
    EXPECT_EQ(faults[0].reason.substr(0, std::strlen(c.reason)), c.reason);
  }
  // Accepted as the form would take them: letters upper-cased where the
  // form upper-cases them, blanks filled in as the add screen fills them.
  std::vector<CsvFault> faults;
  // This input has a leading byte order mark, a bare LF line ending, lower-case letters, and blank
  // short name and GMT adjust given as spaces. All of it is accepted.
  const std::vector<CsvPlace> places =
      read_place_csv(std::string("\xEF\xBB\xBF") + kHeader + "Lima, , ,y,mar2sun,novfsun,c,\n", faults);
  ASSERT_TRUE(faults.empty()) << faults[0].reason;
  ASSERT_EQ(places.size(), 1u);
  // The blank GMT adjust becomes "0". The short name stays blank in the record, and DST applies,
  // the rules and the screen come out upper-cased.
  const PlaceRecord expected = e2e::make_record({"Lima", "", "0", 'Y', "MAR2SUN", "NOVFSUN", 'C'});
  // memcmp compares the whole record, not just the fields named.
  EXPECT_EQ(std::memcmp(&places[0].record, &expected, sizeof expected), 0);
  // A linked row's blank GMT adjust, DST applies and rules come from its
  // zone, as --zones fills them; what the row gives stays.
  struct Completed {
    const char* row;
    const char* zone;
    // Each case gives some fields and leaves the rest blank, for example Sydney gives Y and its
    // end rule. A null pointer or 0 says the zone supplies that field.
    const char* gmt;  // nullptr: the zone's
    char applies;     // 0: the zone's
    const char* start;
    const char* end;
  };
  // Bengaluru gives N, so its rules stay blank. New York leaves everything to the zone. Dublin
  // gives its GMT adjust.
  const Completed completed[] = {
      {"Bengaluru,,,N,,,F,Asia/Kolkata", "Asia/Kolkata", nullptr, 'N', "", ""},
      {"New York,,,,,,C,America/New_York", "America/New_York", nullptr, 0, nullptr, nullptr},
      {"Sydney,,,Y,,APR2SUN,H,Australia/Sydney", "Australia/Sydney", nullptr, 'Y', nullptr, "APR2SUN"},
      {"Dublin,,1,,,,A,Europe/Dublin", "Europe/Dublin", "1", 0, nullptr, nullptr},
  };
  for (const Completed& c : completed) {
    SCOPED_TRACE(c.row);
    // The expectations come from the same zone as loaded on this system, not from fixed values.
    const std::optional<TimeZone> zone = TimeZone::load(c.zone);
    ASSERT_TRUE(zone.has_value());
    const ZonePlaceRules rules = zone_place_rules(*zone);
    faults.clear();
    const std::vector<CsvPlace> read = read_place_csv(std::string(kHeader) + c.row + "\r\n", faults);
    ASSERT_TRUE(faults.empty()) << faults[0].reason;
    ASSERT_EQ(read.size(), 1u);
    const PlaceRecord& record = read[0].record;
    // The row's own letter wins, otherwise the zone's is expected.
    const char applies = c.applies != 0 ? c.applies : rules.dst_applies;
    // Expected values are padded to the stored width of 7.
    EXPECT_EQ(e2e::field(record.gmt_adjust), e2e::padded(c.gmt ? c.gmt : rules.gmt_adjust, 7));
    EXPECT_EQ(record.dst_applies[0], applies);
    EXPECT_EQ(e2e::field(record.dst_start), e2e::padded(c.start ? c.start : rules.dst_start, 7));
    EXPECT_EQ(e2e::field(record.dst_end), e2e::padded(c.end ? c.end : rules.dst_end, 7));
    // The link the row names is kept beside the record.
    EXPECT_EQ(read[0].zone, c.zone);
  }
  // A fixed check: Asia/Kolkata's offset reads as "5.5", and the row's N stays.
  EXPECT_EQ(rules_text("Bengaluru,,,N,,,F,Asia/Kolkata"), "5.5 N");

  // No header, no places.
  faults.clear();
  read_place_csv("Lima,,-5,N,,,C,\r\n", faults);
  ASSERT_EQ(faults.size(), 1u);
  // The message quotes the header without its CR LF.
  EXPECT_EQ(faults[0].reason, std::string("the first line must be the header ") +
                                  std::string(kHeader, std::strlen(kHeader) - 2));
}

}  // namespace
