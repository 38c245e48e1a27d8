// The place form's pieces and the print screen in-process, through the fake
// terminal and the fake printer: defaults, presets, the daylight-saving
// check, and the print screen's keys and outcomes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/screen.h"
#include "platform/keys.h"
#include "platform/printer.h"
#include "platform/scoped_use.h"
#include "platform/terminal.h"
#include "screens/place_form.h"
#include "screens/screens.h"
#include "store/database.h"
#include "store/database_path.h"
#include "store/text_util.h"
#include "support/fake_screen.h"
#include "support/place_db.h"
#include "support/pty_harness.h"
#include "time/zone_place.h"
#include "time/zone_time.h"

namespace {

using e2e::padded;

class ScreenTest : public FakeScreenTest<> {
 protected:
  // Every ScreenTest starts on page 1, the page that text() reads.
  void SetUp() override { show_page(1); }
  static std::string text(int row, int column, int length) {
    std::string result;
    for (int i = 0; i < length; ++i)
      result.push_back(static_cast<char>(char_at(1, row, column + i)));
    return result;
  }

};

// ---- Place form

TEST_F(ScreenTest, ClearedRecordAndLabels) {
  PlaceRecord record;
  // Filling the record with 'x' first proves that clear_place_record writes every field checked
  // below, including the sound key.
  std::memset(&record, 'x', sizeof record);
  clear_place_record(record);
  EXPECT_EQ(e2e::field(record.name), padded("", 40));
  EXPECT_EQ(e2e::field(record.short_name), padded("", 10));
  EXPECT_EQ(e2e::field(record.sound_key), padded("", 10));
  EXPECT_EQ(e2e::field(record.gmt_adjust), padded("", 7));
  EXPECT_EQ(e2e::field(record.dst_start), padded("", 7));
  EXPECT_EQ(e2e::field(record.dst_end), padded("", 7));
  EXPECT_EQ(e2e::field(record.dst_applies), "Y");
  EXPECT_EQ(e2e::field(record.master_screen), "A");

  PlaceFormTable table;
  place_form_table(record, table);
  // Each position reads as row times 100 plus column. For example, 847 is row 8, column 47, just
  // after the "Starts:" label at columns 39 to 45.
  const int positions[] = {516, 616, 716, 836, 847, 866, 936};
  // last_index is the field width minus one: 40 gives 39, 10 gives 9, 7 gives 6, 1 gives 0.
  const int lasts[] = {39, 9, 6, 0, 6, 6, 0};
  // The character rules of the fields, each over text in code page 437.
  const int modes[] = {2000, 2000, 2006, 2005, 2001, 2001, 2007};
  const char* buffers[] = {record.name,      record.short_name, record.gmt_adjust,
                           record.dst_applies, record.dst_start, record.dst_end,
                           record.master_screen};
  // The table has no entry for the sound key, so the form never edits it.
  for (int i = 0; i < kPlaceFieldCount; ++i) {
    EXPECT_EQ(table[i].position, positions[i]);
    EXPECT_EQ(table[i].last_index, lasts[i]);
    EXPECT_EQ(table[i].editor_mode, modes[i]);
    EXPECT_EQ(table[i].colour_code, 10700);
    EXPECT_EQ(table[i].buffer, buffers[i]);
  }
  draw_place_labels(1);
  EXPECT_EQ(text(8, 39, 7), "Starts:");
  EXPECT_EQ(text(8, 60, 5), "Ends:");
  EXPECT_EQ(attribute_at(1, 9, 4), 0x1F);
}

TEST_F(ScreenTest, DefaultsAndPresets) {
  struct Case {
    const char* name;
    const char* short_name;
    const char* gmt;
    const char* short_after;
    const char* gmt_after;
    const char* sound_key;
  };
  const Case cases[] = {
      {"Rio de Janeiro", "", "", "Rio de Jan", "0      ", "RTJNR     "},
      {"Oslo", "", "+1", "Oslo      ", "+1     ", "OSL       "},
      {"Oslo", "OSL", "-.+", "OSL       ", "-.+    ", "OSL       "},
  };
  for (const Case& c : cases) {
    PlaceRecord record{};
    clear_place_record(record);
    set_padded(record.name, 40, c.name);
    set_padded(record.short_name, 10, c.short_name);
    set_padded(record.gmt_adjust, 7, c.gmt);
    // Order matters: the GMT default, then the short name taken from the name, then the sound key
    // built from it.
    apply_gmt_default(record);
    place_default_short_name(record);
    place_make_sound_key(record);
    EXPECT_EQ(e2e::field(record.short_name), c.short_after) << c.name;
    EXPECT_EQ(e2e::field(record.gmt_adjust), c.gmt_after) << c.name;
    EXPECT_EQ(e2e::field(record.sound_key), c.sound_key) << c.name;
  }
  PlaceRecord record{};
  clear_place_record(record);
  set_padded(record.dst_applies, 1, "N");
  // The preset fills the start and end fields and leaves dst_applies at "N".
  EXPECT_TRUE(apply_dst_preset(record, kResultF4));
  EXPECT_EQ(e2e::field(record.dst_start), "OCTFSUN");
  EXPECT_EQ(e2e::field(record.dst_end), "APRFSUN");
  EXPECT_EQ(e2e::field(record.dst_applies), "N");
  // Other keys are no presets and change nothing.
  for (int key : {kResultEnter, kResultF5, kResultF9, kResultEsc}) {
    EXPECT_FALSE(apply_dst_preset(record, key)) << key;
    EXPECT_EQ(e2e::field(record.dst_start), "OCTFSUN") << key;
    EXPECT_EQ(e2e::field(record.dst_end), "APRFSUN") << key;
  }
}

// Each preset is the rule pair that the time zone database gives its
// region today, as horaload writes it for the region's zone.
TEST_F(ScreenTest, PresetsAreTheRulesInForceInTheirRegions) {
  struct Case {
    int key;
    const char* zone;
    const char* start;
    const char* end;
  };
  const Case cases[] = {
      {kResultF1, "America/New_York", "MAR2SUN", "NOVFSUN"},
      {kResultF2, "Europe/London", "MARLSUN", "OCTLSUN"},
      {kResultF3, "Europe/Paris", "MARLSUN", "OCTLSUN"},
      {kResultF4, "Australia/Sydney", "OCTFSUN", "APRFSUN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    PlaceRecord record{};
    clear_place_record(record);
    ASSERT_TRUE(apply_dst_preset(record, c.key));
    EXPECT_EQ(e2e::field(record.dst_start), c.start);
    EXPECT_EQ(e2e::field(record.dst_end), c.end);
    // This needs the zone database on the machine; without it, the case fails at the ASSERT.
    const std::optional<TimeZone> zone = TimeZone::load(c.zone);
    ASSERT_TRUE(zone);
    const ZonePlaceRules rules = zone_place_rules(*zone);
    EXPECT_EQ(rules.dst_start, c.start);
    EXPECT_EQ(rules.dst_end, c.end);
  }
}

// A save checks the GMT adjust before the daylight-saving fields; each
// refusal beeps and names the field where editing resumes.
TEST_F(ScreenTest, TimeFieldsCheckTheGmtAdjustFirst) {
  struct Case {
    const char* gmt;
    const char* applies;
    const char* start;
    int result;
  };
  // "15" with a blank start would fail the DST check too, and "1-2" comes with valid DST fields.
  // Both report the GMT adjust, which shows it is checked first. "5.5" passes and then fails on
  // the blank start.
  const Case cases[] = {
      {"", "Y", "MAR2SUN", kDstFieldsAccepted},
      {"-3.5", "N", "", kDstFieldsAccepted},
      {"+14", "N", "", kDstFieldsAccepted},
      {"15", "Y", "", kFieldGmtAdjust},
      {"-12.5", "N", "", kFieldGmtAdjust},
      {"+", "N", "", kFieldGmtAdjust},
      {"1-2", "Y", "MAR2SUN", kFieldGmtAdjust},
      {"5.5", "Y", "", kFieldDstStart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gmt);
    PlaceRecord record{};
    clear_place_record(record);
    set_padded(record.gmt_adjust, 7, c.gmt);
    set_padded(record.dst_applies, 1, c.applies);
    set_padded(record.dst_start, 7, c.start);
    // The end is filled only when a start is given, so each case tests one field at a time.
    set_padded(record.dst_end, 7, *c.start ? "NOVFSUN" : "");
    const int beeps = terminal.beeps;
    // The queued space answers the refusal's "Press Any Key". It is cleared afterwards if no
    // refusal used it.
    terminal.type(" ");
    EXPECT_EQ(check_time_fields(record), c.result);
    EXPECT_EQ(terminal.beeps, beeps + (c.result == kDstFieldsAccepted ? 0 : 1));
    terminal.input.clear();
  }
}

TEST_F(ScreenTest, DaylightSavingCheck) {
  struct Case {
    const char* applies;
    const char* start;
    const char* end;
    int result;
    const char* message;
  };
  const char* kFormat = "Must be format MMMmDDD or MMMDD.  Press Any Key.";
  const char* kNotObserved = "Do not fill in DST fields if DST not observed.  Press Any Key.";
  // Both forms are accepted: "APR1SUN" and "APR15". "OCT9SUN" and the month "XYZ" are refused.
  // With "N", the first filled DST field is the one named.
  const Case cases[] = {
      {"Y", "APR1SUN", "OCTLSUN", kDstFieldsAccepted, nullptr},
      {"Y", "APR15", "OCT30", kDstFieldsAccepted, nullptr},
      {"N", "", "", kDstFieldsAccepted, nullptr},
      {"Y", "", "", kFieldDstStart, kFormat},
      {"Y", "APR1SUN", "OCT9SUN", kFieldDstEnd, kFormat},
      {"Y", "XYZ1SUN", "", kFieldDstStart, kFormat},
      {"N", "APR1SUN", "OCTLSUN", kFieldDstStart, kNotObserved},
      {"N", "", "OCTLSUN", kFieldDstEnd, kNotObserved},
  };
  for (const Case& c : cases) {
    PlaceRecord record{};
    clear_place_record(record);
    set_padded(record.dst_applies, 1, c.applies);
    set_padded(record.dst_start, 7, c.start);
    set_padded(record.dst_end, 7, c.end);
    const int beeps = terminal.beeps;
    terminal.type(" ");
    EXPECT_EQ(check_dst_fields(record), c.result) << c.start << "/" << c.end;
    if (c.message) {
      EXPECT_EQ(terminal.beeps, beeps + 1);
      const std::size_t length = std::strlen(c.message);
      // The message is centred: kFormat is 48 characters, so it starts at column 40 - 24 = 16.
      const int column = 40 - static_cast<int>(length) / 2;
      // Erased to blue after the key.
      EXPECT_EQ(text(23, column, static_cast<int>(length)), padded("", length));
      EXPECT_EQ(attribute_at(1, 23, column), 0x10);
      // The refusal consumed the queued key.
      EXPECT_TRUE(terminal.input.empty());
    } else {
      EXPECT_EQ(terminal.beeps, beeps);
      // An unused key is dropped so that the next case starts with empty input.
      terminal.input.clear();
    }
  }
}

// ---- Printing with Esc

// A terminal whose look for a waiting key sees the queued input, so that a
// key queued while printing is found between two places.
class TypingTerminal : public platform::FakeTerminal {
 public:
  int read_input(std::uint8_t* buffer, int capacity, int timeout_ms, int wake_fd) override {
    // A poll (zero timeout) becomes a 1 ms wait whenever keys are queued, so the base terminal
    // hands them over.
    if (timeout_ms == 0 && !input.empty()) timeout_ms = 1;
    return FakeTerminal::read_input(buffer, capacity, timeout_ms, wake_fd);
  }
};

class PrintTest : public FakeScreenTest<TypingTerminal> {
 protected:
  void TearDown() override {
    // The database is closed before the members, including its TempDir, are destroyed.
    db.close();
  }
  static std::string text(int row, int column, int length) {
    std::string result;
    for (int i = 0; i < length; ++i)
      result.push_back(static_cast<char>(char_at(1, row, column + i)));
    return result;
  }
  void open_database(int count) {
    std::vector<e2e::Place> places;
    // The names run "Place 101", "Place 102" and so on. The suffixes all have three digits, so
    // text order matches number order.
    for (int i = 1; i <= count; ++i) places.push_back({"Place " + std::to_string(100 + i)});
    e2e::make_database(dir.path(), places);
    const std::string base = dir.path() + "/";
    db = ::open_database(base);
  }

  platform::FakePrinter printer;
  // printer is declared first, so it outlives the ScopedUse that installs it for the fixture's
  // lifetime.
  const platform::ScopedUse<platform::Printer> printer_in_use{platform::printer_use, &printer};
  e2e::TempDir dir;
  PlaceDatabase db;
  PlaceRecord record{};
};

TEST_F(PrintTest, EscBetweenPlacesEndsWithoutCountOrFormFeed) {
  open_database(30);
  // The heading, then a place a write.
  printer.on_write = [&] {
    // The heading is the first write, so write 8 is the 7th place. The Esc is found before the 8th
    // place.
    if (printer.writes == 8) terminal.key(keys::kEsc);  // with the 7th place
  };
  terminal.key(keys::kF1, true);
  terminal.key(keys::kF1, true);
  print_places(db, record);
  EXPECT_EQ(printer.opens, 1);
  // Cancelling skips finish, the count line and the form feed.
  EXPECT_EQ(printer.cancels, 1);
  EXPECT_EQ(printer.finishes, 0);
  EXPECT_EQ(printer.received.find("printed."), std::string::npos);
  EXPECT_EQ(printer.received.find('\x0c'), std::string::npos);
  // Heading (5 lines) and 7 places: the key is looked for before each place.
  EXPECT_EQ(std::count(printer.received.begin(), printer.received.end(), '\n'), 12);
  EXPECT_NE(printer.received.find("Place 107"), std::string::npos);
  EXPECT_EQ(printer.received.find("Place 108"), std::string::npos);
  // The notice, light blue and blinking on blue.
  const int column = 40 - 27 / 2;
  std::string notice;
  for (int i = 0; i < 27; ++i) notice.push_back(static_cast<char>(char_at(1, 15, column + i)));
  EXPECT_EQ(notice, "Printing.  ESC to cancel...");
  EXPECT_EQ(attribute_at(1, 15, column), 0x80 | 0x10 | 9);
}

// The key that the count notice (or a printer message) waits for, queued
// with the listing's last byte, its form feed.
void answer_the_end(platform::FakePrinter& printer, platform::FakeTerminal& terminal,
                    std::function<void()> before = {}) {
  // Runs on every write. before() comes first, then Enter is queued once the last byte received is
  // the form feed that ends the listing.
  printer.on_write = [&printer, &terminal, before] {
    if (before) before();
    if (printer.received.back() == '\x0c') terminal.key(keys::kEnter);
  };
}

TEST_F(PrintTest, OtherKeysWhilePrintingAreDiscarded) {
  open_database(3);
  answer_the_end(printer, terminal, [&] {
    // An F5 and a "q" arrive mid-listing. Both are dropped without a beep, and the listing still
    // ends normally.
    if (printer.writes == 2) terminal.key(keys::kF5, true);
    if (printer.writes == 3) terminal.type("q");
  });
  terminal.key(keys::kF2, true);
  terminal.key(keys::kF2, true);
  print_places(db, record);
  // With F2 chosen, the count line ends in "\n\r"; the F1 cases end in "\n".
  EXPECT_NE(printer.received.find("3 entries printed.\n\r\x0c"), std::string::npos);
  EXPECT_EQ(printer.finishes, 1);
  EXPECT_EQ(printer.cancels, 0);
  EXPECT_TRUE(terminal.input.empty());
  EXPECT_EQ(terminal.beeps, 0);
}

// A finished listing ends with its count on the notice row, gone after
// the key; one the printer did not take whole with the printer's message
// and a beep instead.
TEST_F(PrintTest, EndsWithTheCountOrThePrintersMessage) {
  using platform::PrinterStatus;
  const struct {
    int places;
    PrinterStatus outcome;
    const char* count_line;
    int beeps;
  } cases[] = {
      {0, PrinterStatus::ready, "No entries found.\n\x0c", 0},
      {2, PrinterStatus::ready, "2 entries printed.\n\x0c", 0},
      {2, PrinterStatus::io_error, "2 entries printed.\n\x0c", 1},
      {1, PrinterStatus::out_of_paper, "1 entry printed.\n\x0c", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.places);
    // Each case starts from a fresh screen and a new database, and the previous database is closed
    // first.
    fresh_session();
    db.close();
    e2e::TempDir fresh;
    std::vector<e2e::Place> places;
    for (int i = 1; i <= c.places; ++i) places.push_back({"Place " + std::to_string(i)});
    e2e::make_database(fresh.path(), places);
    db = ::open_database(fresh.path() + "/");
    printer.received.clear();
    printer.outcome = c.outcome;
    const int beeps = terminal.beeps;
    answer_the_end(printer, terminal);
    terminal.key(keys::kF1, true);
    terminal.key(keys::kF1, true);
    print_places(db, record);
    // Only the tail of the received text is compared, at the length of the expected count line.
    const std::size_t at = printer.received.size() - std::strlen(c.count_line);
    EXPECT_EQ(printer.received.substr(at), c.count_line);
    EXPECT_EQ(terminal.beeps - beeps, c.beeps);
    EXPECT_TRUE(terminal.input.empty());
    // The notice row is blue again, the blinking notice gone.
    EXPECT_EQ(text(15, 4, 74), padded("", 74));
    EXPECT_EQ(text(24, 4, 74), padded("", 74));
    db.close();
  }
}

TEST_F(PrintTest, NotReadyAsksAgainAndSendsNothing) {
  open_database(2);
  // The printer reports out of paper when opened. Its message is answered with Enter, and Esc
  // gives up at the repeated question, so nothing reaches the printer and there is one beep.
  printer.status_at_open = platform::PrinterStatus::out_of_paper;
  terminal.key(keys::kF1, true);
  terminal.key(keys::kF2, true);  // CR/LF, then the message
  terminal.key(keys::kEnter);     // the message's key
  terminal.key(keys::kEsc);       // give up at the question
  print_places(db, record);
  EXPECT_EQ(printer.opens, 1);
  EXPECT_EQ(printer.finishes + printer.cancels, 0);
  EXPECT_TRUE(printer.received.empty());
  EXPECT_EQ(terminal.beeps, 1);
}

}  // namespace
