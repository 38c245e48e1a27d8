// Places as CSV (RFC 4180, UTF-8, lines ending in CR LF): horadump writes
// every place of a database in name order, horaload reads such a file back.
// A header line names the columns; each place is one row of eight fields:
//   Name, Short Name, GMT Adjust, DST Applies, DST Start, DST End,
//   Master Clock Screen, Time Zone Link
// as the place form shows them (trailing spaces dropped; the link the zone
// name or empty). Reading checks every row as the form checks a place
// before anything is changed, so that a file with a bad row changes
// nothing (a link must name a zone of the system's time zone database,
// which fills in a linked row's blank GMT adjust, DST applies and rules); then each place whose name is on file already is updated in
// place and every other one added (in the slot of a deleted place first).
// Reports go to standard output, faults to standard error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "store/place_record.h"

// The header line's fields.
inline constexpr const char* kPlaceCsvColumns[] = {
    "Name",    "Short Name", "GMT Adjust",          "DST Applies",
    "DST Start", "DST End",  "Master Clock Screen", "Time Zone Link"};
inline constexpr std::size_t kPlaceCsvColumnCount = 8;

// A place read from a row, checked and completed as the add screen
// completes one (blank GMT adjust "0", blank short name from the name,
// the sound key); a linked place's blank time fields come from its zone.
struct CsvPlace {
  int line = 0;  // where its row begins, from 1
  PlaceRecord record{};
  std::string zone;  // empty: no link
};

// A row that cannot be a place.
struct CsvFault {
  int line;
  std::string reason;
};

// Parses and checks the whole text of a file: the places of its rows in
// order, and every fault (empty when the file is sound). Two rows of one
// name (after upper-casing) are a fault of the later one.
std::vector<CsvPlace> read_place_csv(std::string_view text, std::vector<CsvFault>& faults);

// One CSV row of fields, quoted where needed, ending in CR LF.
std::string place_csv_row(const std::vector<std::string>& fields);

// horadump DIRECTORY: writes the places to standard output. Returns the
// exit status.
int dump_places(const std::string& directory);

// horaload DIRECTORY FILE ("-": standard input). Returns the exit status.
int load_places(const std::string& directory, const std::string& file);
