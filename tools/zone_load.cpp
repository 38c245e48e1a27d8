#include "tools/zone_load.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "index/file_access.h"
#include "store/place_delete.h"
#include "store/place_text.h"
#include "store/screen_names.h"
#include "store/text_util.h"
#include "store/zone_links.h"
#include "time/zone_table.h"
#include "time/zone_time.h"
#include "tools/tool_database.h"

namespace {

// Section numbers of horaload's report lines.
constexpr int kSectionListRead = 702;
constexpr int kSectionUpdateRead = 704;
constexpr int kSectionUpdateWriteSeek = 705;
constexpr int kSectionLinksWrite = 706;

constexpr std::size_t kGmtWidth = 7;
constexpr std::size_t kRuleWidth = 7;

// The run that the fatal-report hooks finish off.
struct Run {
  ToolDatabase db;
  ZoneLinks links;
  ScreenNames names;
  int added = 0;
  bool changing = false;  // a step of the journal is under way
};
Run* g_run = nullptr;

void say_error(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "horaload: %s\n", text.c_str());
}

// Drops the links of slots past the end of HL.DAT, which hold no place.
void drop_links_past_end(Run& run) {
  const long length = tool_data_length(run.db);
  std::vector<int32_t> past;
  for (const ZoneLink& link : run.links.links())
    if (link.record_position + kPlaceRecordSize > length) past.push_back(link.record_position);
  for (int32_t position : past) run.links.forget(position);
}

// Saves the links, synced, when they changed. They are saved after the
// places they name, in the step of the rollback journal that wrote those
// places: a save that fails is a fault, and the next opening takes back
// the places and the links together.
void save_links(Run& run) {
  std::string error;
  if (!run.links.changed() || run.links.save(run.db.directory, error)) return;
  const int error_number = errno;
  say_error(error);
  report_fatal("Write error", kSectionLinksWrite, error_number);
}

// A fault on a database file: nothing is closed in order, and the next
// program that opens the database takes back what this run changed. One
// met before any change (an index that cannot be opened) needs horafix.
void tell_fault() {
  if (g_run == nullptr) return;
  const std::string directory = g_run->db.directory;
  const bool changing = g_run->changing;
  g_run = nullptr;
  if (changing)
    say_error("a file fault stopped the run; the next program to open " + directory +
              " takes back its changes, so that the database is as it was before.");
  else
    say_error("an index file of " + directory + " cannot be used; horafix " + directory +
              " rebuilds both indexes.");
}

void put_field(char* field, std::size_t width, const std::string& text) {
  set_padded(field, width, text.c_str());
}

// A place's text (code page 437) as the terminal shows it: UTF-8.
std::string shown(const std::string& text) { return place_field_utf8(text.data(), text.size()); }

std::string trimmed(const char* field) {
  std::string text = field;
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The name field of a place name, padded as the form pads it.
std::string name_field(const std::string& name) {
  PlaceRecord record{};
  put_field(record.name, kPlaceNameWidth, name);
  return std::string(record.name, kPlaceNameWidth);
}

// "GMT -5, daylight saving MAR2SUN to NOVFSUN" for a record's time fields.
std::string time_fields_text(const PlaceRecord& record) {
  std::string text = "GMT " + trimmed(record.gmt_adjust);
  if (record.dst_applies[0] == 'N') return text + ", no daylight saving";
  return text + ", daylight saving " + trimmed(record.dst_start) + " to " + trimmed(record.dst_end);
}

bool open_run(Run& run, const std::string& directory, bool may_create) {
  bool created = false;
  std::string error;
  g_run = &run;
  report_configure(ReportWording::horalis, tell_fault, tell_fault);
  if (!tool_open_database(run.db, directory, may_create, created, error)) {
    g_run = nullptr;
    say_error(error + ".");
    return false;
  }
  run.db.files.keep_nodes_for_load();
  if (created) std::printf("Created a new database in %s.\n", run.db.directory.c_str());
  // The slots of deleted places are found (and links left there dropped)
  // before the links are read.
  run.db.files.free_slots();
  if (!run.links.load(run.db.directory, error) || !run.names.load(run.db.directory, error)) {
    g_run = nullptr;
    say_error(error + " Nothing was changed.");
    tool_close_database(run.db);
    return false;
  }
  return true;
}

// Ends a run in order: the links of the places there on disk saved after
// them, the files closed (which ends the step).
int close_run(Run& run, int status) {
  drop_links_past_end(run);
  save_links(run);
  g_run = nullptr;
  tool_close_database(run.db);
  return status;
}

// What the database holds before places come: the name keys of its
// places, the places on each screen with their short names, and the
// screens that show a region (by their name, or by the zones of their
// linked places).
struct Existing {
  std::set<std::string> name_keys;
  ScreenUse screens;
  std::array<std::set<std::string>, kScreenCount> short_names;
  int dropped_links = 0;
};

Existing existing_places(Run& run) {
  Existing existing;
  // A linked place's country is its own, else its zone's in the table.
  std::string error;
  std::map<std::string, std::string> zone_countries;
  for (const ZoneTableEntry& entry : read_zone_table(zone_table_path(), error))
    zone_countries.emplace(entry.zone, entry.country);
  const ZoneAliases aliases = read_zone_aliases();

  for (int at = 0; at < kScreenCount; ++at) {
    const std::string& name = run.names.name_of(kScreenCharacters[at]);
    existing.screens.named[at] = !name.empty();
    if (name.empty()) continue;
    for (const char* region : world_regions())
      if (screen_name_of_region(name, region)) existing.screens.shows(region, kScreenCharacters[at]);
  }

  const std::size_t links_before = run.links.links().size();
  PlaceRecord record{};
  int32_t position = 0;
  place_list_first(run.db.files);
  while (place_list_next(run.db.files, record, position, "Read error",
                         kSectionListRead) == 1) {
    const std::string_view name(record.name, kPlaceNameWidth);
    existing.name_keys.insert(zone_link_name_key(name));
    const int screen = screen_index(record.master_screen[0]);
    if (screen < 0) continue;
    ++existing.screens.places[screen];
    existing.short_names[screen].insert(trimmed(record.short_name));
    const std::string* zone = run.links.zone_of(position, name);
    if (zone == nullptr) continue;
    const std::string canonical = canonical_zone(aliases, *zone);
    const std::string* country = run.links.country_of(position, name);
    const auto listed = zone_countries.find(canonical);
    if (country == nullptr && listed == zone_countries.end()) continue;
    existing.screens.shows(world_region(country != nullptr ? *country : listed->second, canonical),
                           record.master_screen[0]);
  }
  existing.dropped_links = static_cast<int>(links_before - run.links.links().size());
  return existing;
}

void report_dropped_links(int dropped) {
  if (dropped > 0)
    std::printf("Dropped %d zone link%s whose place has another name now.\n", dropped, dropped == 1 ? "" : "s");
}

// Progress: one line per place on a pipe or file, a counter on a terminal.
class Progress {
 public:
  explicit Progress(std::size_t total) : total_(total), terminal_(isatty(STDOUT_FILENO) == 1) {}
  void added(std::size_t count, const std::string& name, const std::string& zone, char screen) {
    if (terminal_)
      std::printf("\rAdding places: %zu/%zu", count, total_);
    else
      std::printf("  %zu/%zu  %c  %s (%s)\n", count, total_, screen, shown(name).c_str(), zone.c_str());
    std::fflush(stdout);
  }
  void done() {
    if (terminal_ && total_ > 0) std::printf("\n");
  }

 private:
  std::size_t total_;
  bool terminal_;
};

}  // namespace

PlaceRecord zone_place_record(const std::string& name, const std::string& short_name,
                              const ZonePlaceRules& rules, char screen) {
  PlaceRecord record{};
  put_field(record.name, kPlaceNameWidth, name);
  put_field(record.short_name, kShortNameWidth, short_name);
  place_default_short_name(record);
  place_make_sound_key(record);
  put_field(record.gmt_adjust, kGmtWidth, rules.gmt_adjust);
  put_field(record.dst_applies, 1, std::string(1, rules.dst_applies));
  put_field(record.dst_start, kRuleWidth, rules.dst_start);
  put_field(record.dst_end, kRuleWidth, rules.dst_end);
  put_field(record.master_screen, 1, std::string(1, screen));
  return record;
}

int load_linked_places(const std::string& directory, const LinkedLoad& load) {
  Run run;
  if (!open_run(run, directory, true)) return kLoadFailed;
  Existing existing = existing_places(run);
  report_dropped_links(existing.dropped_links);

  // The places to add, each zone read from the zone database before
  // anything is written.
  std::vector<LinkedPlace> to_add;
  std::vector<ZonePlaceRules> rules;
  std::vector<std::pair<std::string, std::string>> skipped;  // place name, zone
  std::set<std::string> taken = existing.name_keys;
  for (const LinkedPlace& place : load.places) {
    if (!taken.insert(zone_link_name_key(name_field(place.name))).second) {
      skipped.emplace_back(place.name, place.zone);
      continue;
    }
    const std::optional<TimeZone> zone = TimeZone::load(place.zone);
    if (!zone) {
      say_error("the zone " + place.zone + " of " + load.source +
                " is not in the time zone database. Nothing was changed.");
      return close_run(run, kLoadFailed);
    }
    to_add.push_back(place);
    rules.push_back(zone_place_rules(*zone));
  }
  std::vector<ScreenItem> items;
  for (const LinkedPlace& place : to_add) items.push_back({place.region, place.name});
  const ScreenPlan plan = plan_screens(items, existing.screens);
  if (!plan.left_out.empty() && !load.leave_out_when_full) {
    say_error("no Master Clock screen is free for " + items[plan.left_out.front()].region +
              ": every screen from A to 9 holds places. Nothing was changed.");
    return close_run(run, kLoadFailed);
  }
  const std::size_t placed = to_add.size() - plan.left_out.size();

  std::printf("%s, %zu to add to %s.\n", load.offered.c_str(), placed, run.db.directory.c_str());
  std::fflush(stdout);
  // One step of the rollback journal: the slots of deleted places that the
  // places take and the link file are kept first, so that a fault takes
  // back every place of the run and its link together; each place's link
  // is saved after the places, at the close. The screens filled are named
  // first: a name outlives a run stopped half-way, and the next run fills
  // the screen it names.
  std::string error;
  bool names_changed = false;
  for (const ZoneScreen& screen : plan.screens)
    if (run.names.name_of(screen.screen).empty())
      names_changed = run.names.set_name(screen.screen, screen.label) || names_changed;
  if (names_changed && !run.names.save(run.db.directory, error)) {
    say_error(error + " Nothing was changed.");
    return close_run(run, kLoadFailed);
  }
  run.changing = true;
  run.db.files.journal_records(place_add_positions(run.db.files, placed));
  run.db.files.journal_links();

  Progress progress(placed);
  std::map<char, int> added_on;
  int stopped_by = 0;
  for (const ZoneScreen& screen : plan.screens) {
    std::set<std::string>& short_names = existing.short_names[screen_index(screen.screen)];
    for (std::size_t index : screen.zones) {
      if ((stopped_by = tool_stop_signal()) != 0) break;
      const LinkedPlace& place = to_add[index];
      const std::string short_name = place_readable_short_name(place.name, short_names);
      PlaceRecord record = zone_place_record(place.name, short_name, rules[index], screen.screen);
      const int32_t position = place_add_position(run.db.files);
      if (place_store(run.db.files, record, 1) == 1) {
        skipped.emplace_back(place.name, place.zone);
      } else {
        const std::string_view name(record.name, kPlaceNameWidth);
        run.links.link(position, name, place.zone);
        if (!place.country.empty()) run.links.set_country(position, name, place.country);
        short_names.insert(short_name);
        ++run.added;
        ++added_on[screen.screen];
        tool_checkpoint(run.db);
      }
      progress.added(static_cast<std::size_t>(run.added), place.name, place.zone, screen.screen);
    }
    if (stopped_by != 0) break;
  }
  progress.done();

  int status = close_run(run, kLoadDone);
  if (stopped_by != 0) {
    say_error("stopped by signal " + std::to_string(stopped_by) + " after adding " +
              std::to_string(run.added) + " of " + std::to_string(placed) +
              " places; each of them is in both indexes and linked to its zone.");
    return 128 + stopped_by;
  }
  if (run.added > 0) {
    std::printf("Added %d places, each linked to its zone, on these Master Clock screens:\n", run.added);
    for (const ZoneScreen& screen : plan.screens)
      if (added_on[screen.screen] > 0)
        std::printf("  %c  %-45s %3d\n", screen.screen, screen.label.c_str(), added_on[screen.screen]);
  }
  if (!skipped.empty()) {
    std::sort(skipped.begin(), skipped.end());
    std::printf("Skipped %zu %s whose name is already a place:\n", skipped.size(),
                skipped.size() == 1 ? load.one : load.many);
    for (const auto& [name, zone] : skipped) std::printf("  %-20s %s\n", shown(name).c_str(), zone.c_str());
  }
  if (!plan.left_out.empty()) {
    say_error("every Master Clock screen from A to 9 is taken; these " + std::to_string(plan.left_out.size()) +
              " " + (plan.left_out.size() == 1 ? load.one : load.many) + " were not added:");
    for (std::size_t index : plan.left_out)
      std::fprintf(stderr, "  %-20s %s\n", shown(to_add[index].name).c_str(), to_add[index].zone.c_str());
  }
  return status;
}

int load_zones(const std::string& directory) {
  std::string error;
  const std::string table_path = zone_table_path();
  const std::vector<ZoneTableEntry> table = read_zone_table(table_path, error);
  if (!error.empty()) {
    say_error(error + ".");
    return kLoadFailed;
  }
  LinkedLoad load;
  load.offered = std::to_string(table.size()) + " zones in " + table_path;
  load.source = table_path;
  load.one = "zone";
  load.many = "zones";
  for (const ZoneTableEntry& entry : table)
    load.places.push_back({zone_place_name(entry.zone), entry.zone, "", zone_region(entry)});
  return load_linked_places(directory, load);
}

int update_zones(const std::string& directory) {
  Run run;
  if (!open_run(run, directory, false)) return kLoadFailed;
  // The entries that hold a zone (others hold only a place's country).
  std::vector<ZoneLink> links;
  for (const ZoneLink& link : run.links.links())
    if (!link.zone.empty()) links.push_back(link);
  if (links.empty()) {
    std::printf("No place in %s is linked to a zone.\n", run.db.directory.c_str());
    return close_run(run, kLoadDone);
  }
  std::printf("%zu places of %s are linked to a zone.\n", links.size(), run.db.directory.c_str());
  const long data_length = tool_data_length(run.db);
  // One step: every linked record and the link file kept first.
  std::vector<int32_t> linked;
  for (const ZoneLink& link : links) linked.push_back(link.record_position);
  run.changing = true;
  run.db.files.journal_records(linked);
  run.db.files.journal_links();
  int changed = 0, unchanged = 0, dropped = 0, stopped_by = 0;
  std::vector<std::pair<std::string, std::string>> unreadable;  // place name, zone
  for (const ZoneLink& link : links) {
    if ((stopped_by = tool_stop_signal()) != 0) break;
    // A link beyond the last record names a slot that holds no place.
    if (link.record_position + kPlaceRecordSize > data_length) {
      run.links.forget(link.record_position);
      ++dropped;
      continue;
    }
    PlaceRecord record{};
    place_read_at(run.db.files, record, link.record_position, "Read error",
                  kSectionUpdateRead);
    if (run.links.zone_of(link.record_position, std::string_view(record.name, kPlaceNameWidth)) == nullptr) {
      ++dropped;
      continue;
    }
    const std::optional<TimeZone> zone = TimeZone::load(link.zone);
    if (!zone) {
      unreadable.emplace_back(shown(trimmed(record.name)), link.zone);
      continue;
    }
    const PlaceRecord fresh =
        zone_place_record(record.name, record.short_name, zone_place_rules(*zone), record.master_screen[0]);
    const std::string before = time_fields_text(record);
    const std::string after = time_fields_text(fresh);
    if (before == after) {
      ++unchanged;
      continue;
    }
    std::memcpy(record.gmt_adjust, fresh.gmt_adjust, sizeof record.gmt_adjust);
    std::memcpy(record.dst_applies, fresh.dst_applies, sizeof record.dst_applies);
    std::memcpy(record.dst_start, fresh.dst_start, sizeof record.dst_start);
    std::memcpy(record.dst_end, fresh.dst_end, sizeof record.dst_end);
    if (lseek(run.db.files.data_fd(), link.record_position, SEEK_SET) == -1)
      report_fatal("Seek error", kSectionUpdateWriteSeek, errno);
    place_store(run.db.files, record, 0);
    ++changed;
    std::printf("  %s (%s): %s; now %s\n", shown(trimmed(record.name)).c_str(), link.zone.c_str(), before.c_str(),
                after.c_str());
    std::fflush(stdout);
  }

  const int status = close_run(run, kLoadDone);
  report_dropped_links(dropped);
  if (stopped_by != 0) {
    say_error("stopped by signal " + std::to_string(stopped_by) + " after updating " + std::to_string(changed) +
              " places.");
    return 128 + stopped_by;
  }
  std::printf("Updated %d place%s; %d already held their zone's rules.\n", changed, changed == 1 ? "" : "s",
              unchanged);
  if (unreadable.empty()) return status;
  say_error("these places kept their rules: their zone is not in the time zone database:");
  for (const auto& [name, zone] : unreadable) std::fprintf(stderr, "  %s (%s)\n", name.c_str(), zone.c_str());
  return kLoadFailed;
}
