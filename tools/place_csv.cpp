#include "tools/place_csv.h"

#include <csv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "index/file_access.h"
#include "index/index_search.h"
#include "index/index_update.h"
#include "store/place_delete.h"
#include "store/place_text.h"
#include "store/sound_key.h"
#include "store/text_util.h"
#include "store/zone_links.h"
#include "time/rule_text.h"
#include "time/zone_place.h"
#include "time/zone_time.h"
#include "tools/tool_database.h"

namespace {

// Section numbers of horaload's report lines in CSV mode.
constexpr int kSectionDumpRead = 721;
constexpr int kSectionUpdateSeek = 722;
constexpr int kSectionUpdateRead = 723;
constexpr int kSectionLinksWrite = 724;

constexpr int kDone = 0;
constexpr int kFailed = 1;

constexpr std::size_t kZoneLongest = kZoneLinkZoneSize - 1;

enum Column { kName, kShortName, kGmt, kDstApplies, kDstStart, kDstEnd, kScreen, kZone };

void say_error(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
}

std::string upper_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string trimmed(std::string text) {
  text.erase(0, std::min(text.find_first_not_of(" \t"), text.size()));
  text.erase(text.find_last_not_of(" \t") + 1);
  return text;
}

// ---- Parsing: rows of fields, each with the line it begins on.

struct CsvRow {
  int line = 0;
  std::vector<std::string> fields;
};

struct Parse {
  std::vector<CsvRow> rows;
  CsvRow row;
  int line = 0;  // the line being fed
};

void field_read(void* data, std::size_t length, void* parse_data) {
  auto& parse = *static_cast<Parse*>(parse_data);
  parse.row.fields.emplace_back(static_cast<const char*>(data), length);
}

void row_read(int, void* parse_data) {
  auto& parse = *static_cast<Parse*>(parse_data);
  parse.rows.push_back(std::move(parse.row));
  parse.row = CsvRow{};
}

// The rows of text, line by line through libcsv (strict: a quote inside an
// unquoted field, or text after a closing quote, is a fault), so that each
// row knows the line it began on. False, with the fault, when the text is
// not CSV.
bool parse_rows(std::string_view text, std::vector<CsvRow>& rows, CsvFault& fault) {
  csv_parser parser;
  csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL);
  Parse parse;
  bool sound = true;
  std::size_t at = 0;
  while (at < text.size() && sound) {
    std::size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(at, end - at);
    ++parse.line;
    // A row begins on the first line that holds anything once the row
    // before has ended.
    if (parse.row.line == 0 && parse.row.fields.empty() && line.find_first_not_of("\r\n") != std::string_view::npos)
      parse.row.line = parse.line;
    if (csv_parse(&parser, line.data(), line.size(), field_read, row_read, &parse) != line.size()) sound = false;
    at = end;
  }
  if (sound && csv_fini(&parser, field_read, row_read, &parse) != 0) sound = false;
  if (!sound)
    fault = {parse.row.line > 0 ? parse.row.line : parse.line,
             std::string("not CSV: ") + csv_strerror(csv_error(&parser)) +
                 " (a quote inside a field that does not begin with one, text after a closing "
                 "quote, or a quote that is never closed)"};
  csv_free(&parser);
  rows = std::move(parse.rows);
  return sound;
}

// ---- Checking: each field as the place form takes it.

// A text field of the place form: at most width characters of code page
// 437; into field, padded.
bool put_text(const std::string& text, std::size_t width, const char* what, char* field,
              std::string& reason) {
  std::string bytes, fault;
  if (!place_text_cp437(text, bytes, fault)) {
    reason = std::string("the ") + what + ": " + fault;
    return false;
  }
  if (bytes.size() > width) {
    reason = std::string("the ") + what + " is longer than " + std::to_string(width) + " characters";
    return false;
  }
  set_padded(field, width, bytes.c_str());
  return true;
}

// The time fields of each zone a file links to, read once; nothing for a
// zone the system's time zone database lacks.
using ZoneRules = std::map<std::string, std::optional<ZonePlaceRules>>;

const std::optional<ZonePlaceRules>& rules_of(const std::string& zone, ZoneRules& zones) {
  auto known = zones.find(zone);
  if (known == zones.end()) {
    const std::optional<TimeZone> loaded = TimeZone::load(zone);
    known = zones.emplace(zone, loaded ? std::optional(zone_place_rules(*loaded)) : std::nullopt).first;
  }
  return known->second;
}

// What is wrong with a row, or empty; place is filled in as the add
// screen completes a place, and a linked place's blank time fields as
// --zones fills them from its zone.
std::string check_row(const CsvRow& row, CsvPlace& place, ZoneRules& zones) {
  if (row.fields.size() != kPlaceCsvColumnCount)
    return "it has " + std::to_string(row.fields.size()) + " fields, not " +
           std::to_string(kPlaceCsvColumnCount);
  PlaceRecord& record = place.record;
  std::string reason;
  const std::string name = row.fields[kName];
  if (is_nonblank(name.c_str(), 0) == 0) return "the name is blank";
  if (!put_text(name, kPlaceNameWidth, "name", record.name, reason)) return reason;
  if (!put_text(row.fields[kShortName], kShortNameWidth, "short name", record.short_name, reason))
    return reason;
  place_default_short_name(record);
  place_make_sound_key(record);

  place.zone = trimmed(row.fields[kZone]);
  if (place.zone.size() > kZoneLongest ||
      !std::all_of(place.zone.begin(), place.zone.end(), [](char c) { return c >= '!' && c <= '~'; }))
    return "the time zone link \"" + row.fields[kZone] + "\" is not a zone name such as Europe/Zurich";
  const ZonePlaceRules* linked = nullptr;
  if (!place.zone.empty()) {
    const std::optional<ZonePlaceRules>& rules = rules_of(place.zone, zones);
    if (!rules) return "the time zone link " + place.zone + " is not a zone of the system's time zone database";
    linked = &*rules;
  }

  std::string gmt = trimmed(row.fields[kGmt]);
  if (gmt.empty() && linked != nullptr) gmt = linked->gmt_adjust;
  if (gmt.size() > kGmtAdjustLength || check_gmt_adjust(gmt.c_str()) == kGmtAdjustNotNumber)
    return "the GMT adjust \"" + row.fields[kGmt] + "\" is not a number of hours such as -5 or 5.5";
  if (check_gmt_adjust(gmt.c_str()) == kGmtAdjustOutOfRange)
    return "the GMT adjust " + gmt + " is not between -12 and +14 hours";
  set_padded(record.gmt_adjust, kGmtAdjustLength, gmt.empty() ? "0" : gmt.c_str());

  std::string applies = upper_ascii(trimmed(row.fields[kDstApplies]));
  if (applies.empty() && linked != nullptr) applies = std::string(1, linked->dst_applies);
  if (applies != "Y" && applies != "N")
    return "DST applies is \"" + row.fields[kDstApplies] + "\", not Y or N";
  set_padded(record.dst_applies, 1, applies.c_str());
  const Column rules[] = {kDstStart, kDstEnd};
  for (Column column : rules) {
    std::string rule = upper_ascii(trimmed(row.fields[column]));
    const char* what = column == kDstStart ? "DST start" : "DST end";
    char* field = column == kDstStart ? record.dst_start : record.dst_end;
    if (applies == "N") {
      if (!rule.empty()) return std::string(what) + " is filled in, but DST does not apply";
      set_padded(field, kDstRuleLength, "");
      continue;
    }
    if (rule.empty() && linked != nullptr) {
      if (linked->dst_applies != 'Y')
        return std::string(what) + " is blank, and " + place.zone + " keeps no daylight saving to take it from";
      rule = column == kDstStart ? linked->dst_start : linked->dst_end;
    }
    if (rule.size() > kDstRuleLength || check_dst_rule(rule.c_str()) != kDstRuleValid)
      return std::string(what) + " \"" + row.fields[column] + "\" is not a rule such as MAR2SUN or APR15";
    set_padded(field, kDstRuleLength, rule.c_str());
  }

  const std::string screen = upper_ascii(trimmed(row.fields[kScreen]));
  if (screen.size() != 1 || !((screen[0] >= 'A' && screen[0] <= 'Z') || (screen[0] >= '0' && screen[0] <= '9')))
    return "the Master Clock screen \"" + row.fields[kScreen] + "\" is not one of A-Z and 0-9";
  set_padded(record.master_screen, 1, screen.c_str());
  return "";
}

bool is_header(const CsvRow& row) {
  if (row.fields.size() != kPlaceCsvColumnCount) return false;
  for (std::size_t i = 0; i < kPlaceCsvColumnCount; ++i)
    if (upper_ascii(trimmed(row.fields[i])) != upper_ascii(kPlaceCsvColumns[i])) return false;
  return true;
}

std::string header_text() {
  std::string text;
  for (const char* column : kPlaceCsvColumns) text += std::string(text.empty() ? "" : ",") + column;
  return text;
}

// ---- Writing.

std::string quoted(const std::string& field) {
  const bool plain = field.find_first_of(",\"\r\n") == std::string::npos &&
                     (field.empty() || (field.front() != ' ' && field.back() != ' '));
  if (plain) return field;
  std::string text = "\"";
  for (char c : field) text += c == '"' ? std::string("\"\"") : std::string(1, c);
  return text + "\"";
}

bool read_whole(const std::string& file, std::string& text, std::string& error) {
  if (file == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    if (std::cin.bad()) error = "standard input cannot be read";
    return !std::cin.bad();
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file + " cannot be opened: " + std::strerror(errno);
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = file + " cannot be read: " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

std::vector<CsvPlace> read_place_csv(std::string_view text, std::vector<CsvFault>& faults) {
  std::vector<CsvPlace> places;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte order mark
  std::vector<CsvRow> rows;
  CsvFault parse_fault;
  if (!parse_rows(text, rows, parse_fault)) faults.push_back(parse_fault);
  if (rows.empty() && faults.empty()) {
    faults.push_back({1, "the file is empty; its first line must be the header " + header_text()});
    return places;
  }
  std::map<std::string, int> line_of_name;
  ZoneRules zones;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CsvRow& row = rows[i];
    if (i == 0) {
      if (!is_header(row)) faults.push_back({row.line, "the first line must be the header " + header_text()});
      continue;
    }
    CsvPlace place;
    place.line = row.line;
    const std::string reason = check_row(row, place, zones);
    if (!reason.empty()) {
      faults.push_back({row.line, reason});
      continue;
    }
    const std::string key = place_key(place.record, IndexRole::names, 0).key;
    const auto [first, fresh] = line_of_name.emplace(key, row.line);
    if (!fresh) {
      faults.push_back({row.line, "the name is on line " + std::to_string(first->second) + " already"});
      continue;
    }
    places.push_back(place);
  }
  std::sort(faults.begin(), faults.end(), [](const CsvFault& a, const CsvFault& b) { return a.line < b.line; });
  return places;
}

std::string place_csv_row(const std::vector<std::string>& fields) {
  std::string text;
  for (std::size_t i = 0; i < fields.size(); ++i) text += (i > 0 ? "," : "") + quoted(fields[i]);
  return text + "\r\n";
}

int dump_places(const std::string& directory) {
  ToolDatabase db;
  std::string error;
  if (!tool_open_for_reading(db, directory, error)) {
    say_error(error + ".");
    return kFailed;
  }
  std::string out = place_csv_row({std::begin(kPlaceCsvColumns), std::end(kPlaceCsvColumns)});
  {
    // The places and their links as one whole: a save that another program
    // makes meanwhile is in the dump whole or not at all.
    ReadBatch batch(db.files);
    ZoneLinks links;
    if (!links.load(db.directory, error)) {
      say_error(error);
      tool_close_database(db);
      return kFailed;
    }
    PlaceRecord record{};
    int32_t position = 0;
    place_list_first(db.files);
    while (place_list_next(db.files, record, position, "Read error", kSectionDumpRead) == 1) {
      const std::string* zone = links.zone_of(position, std::string_view(record.name, kPlaceNameWidth));
      out += place_csv_row({place_field_utf8(record.name, kPlaceNameWidth),
                            place_field_utf8(record.short_name, kShortNameWidth),
                            place_field_utf8(record.gmt_adjust, kGmtAdjustLength),
                            place_field_utf8(record.dst_applies, 1),
                            place_field_utf8(record.dst_start, kDstRuleLength),
                            place_field_utf8(record.dst_end, kDstRuleLength),
                            place_field_utf8(record.master_screen, 1), zone != nullptr ? *zone : ""});
    }
  }
  tool_close_database(db);
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    say_error(std::string("standard output cannot take the places: ") + std::strerror(errno));
    return kFailed;
  }
  return kDone;
}

int load_places(const std::string& directory, const std::string& file) {
  std::string text, error;
  if (!read_whole(file, text, error)) {
    say_error(error + ".");
    return kFailed;
  }
  const std::string source = file == "-" ? "standard input" : file;
  std::vector<CsvFault> faults;
  const std::vector<CsvPlace> places = read_place_csv(text, faults);
  if (!faults.empty()) {
    for (const CsvFault& fault : faults)
      std::fprintf(stderr, "%s:%d: %s\n", source.c_str(), fault.line, fault.reason.c_str());
    say_error(std::to_string(faults.size()) + (faults.size() == 1 ? " row" : " rows") +
              " cannot be places; nothing was changed.");
    return kFailed;
  }

  ToolDatabase db;
  bool created = false;
  if (!tool_open_database(db, directory, true, created, error)) {
    say_error(error + ". Nothing was changed.");
    return kFailed;
  }
  db.files.keep_nodes_for_load();
  if (created) std::printf("Created a new database in %s.\n", db.directory.c_str());
  // The slots of deleted places are found (and links left there dropped)
  // before the links are read.
  db.files.free_slots();
  ZoneLinks links;
  if (!links.load(db.directory, error)) {
    say_error(error + " Nothing was changed.");
    tool_close_database(db);
    return kFailed;
  }

  // Where each place goes: its own slot when its name is on file, else the
  // slots the adds take, in order.
  std::vector<int32_t> position(places.size(), -1);
  std::vector<bool> on_file(places.size(), false);
  std::vector<std::size_t> added;
  for (std::size_t i = 0; i < places.size(); ++i) {
    IndexEntry entry = place_key(places[i].record, IndexRole::names, 0);
    on_file[i] = index_find(entry, db.files.names()) == 1;
    if (on_file[i]) position[i] = entry.data_position;
    else added.push_back(i);
  }
  const std::vector<int32_t> slots = place_add_positions(db.files, added.size());
  for (std::size_t k = 0; k < added.size(); ++k) position[added[k]] = slots[k];

  // One step of the rollback journal: the records the rows overwrite (the
  // places updated, the slots of deleted places taken) and the link file
  // are kept first, so that a fault or a stop anywhere takes back the
  // places and their links together. The links are saved after the places
  // they name.
  db.files.journal_records(position);
  db.files.journal_links();

  int updated = 0, stored = 0, stopped_by = 0;
  for (std::size_t i = 0; i < places.size(); ++i) {
    if ((stopped_by = tool_stop_signal()) != 0) break;
    PlaceRecord record = places[i].record;
    if (on_file[i]) {
      PlaceRecord before;
      place_read_at(db.files, before, position[i], "Read error",
                    kSectionUpdateRead);
      // A name whose sound key differs from the stored one (a new spelling
      // of its letter case, a key stored before accents counted) moves its
      // sound entry.
      if (std::memcmp(before.sound_key, record.sound_key, kSoundKeyLength) != 0) {
        IndexEntry old_sound = place_key(before, IndexRole::sounds, position[i]);
        index_delete(old_sound, db.files.sounds());
        IndexEntry new_sound = place_key(record, IndexRole::sounds, position[i]);
        index_insert(new_sound, db.files.sounds());
      }
      if (lseek(db.files.data_fd(), position[i], SEEK_SET) == -1)
        report_fatal("Seek error", kSectionUpdateSeek, errno);
      place_store(db.files, record, 0);
      ++updated;
    } else {
      place_add_position(db.files);
      place_store(db.files, record, 1);  // its name was found in neither
    }
    if (places[i].zone.empty()) links.unlink(position[i]);
    else links.link(position[i], std::string_view(places[i].record.name, kPlaceNameWidth), places[i].zone);
    ++stored;
    tool_checkpoint(db);
  }
  if (links.changed() && !links.save(db.directory, error)) {
    const int error_number = errno;
    say_error(error);
    report_fatal("Write error", kSectionLinksWrite, error_number);
  }
  tool_close_database(db);
  if (stopped_by != 0) {
    say_error("stopped by signal " + std::to_string(stopped_by) + " after " + std::to_string(stored) +
              " places; each of them is in both indexes.");
    return 128 + stopped_by;
  }
  std::printf("Added %zu place%s and updated %d in %s from %s.\n", added.size(), added.size() == 1 ? "" : "s",
              updated, db.directory.c_str(), source.c_str());
  return kDone;
}
