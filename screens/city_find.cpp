/*
 * Lets the user narrow the world's cities by typing and pick one, then fills a place record from
 * it and stores the zone link, country and screen name when the place is saved. FindScreen
 * searches again on each character, asks the gazetteer for a first batch of cities and asks for
 * more only when the choice moves past those found; a tick each second redraws the list when the
 * minute changes. The calls come in a fixed order: take_city at F5, link_taken_city just before
 * the record is stored, and forget_taken_city when that store is refused. Every write of the link
 * file goes through save_links_or_end, which puts the old file in the journal first.
 */
#include "screens/city_find.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

#include "console/keyboard.h"
#include "console/layout.h"
#include "console/screen.h"
#include "index/file_access.h"
#include "index/index_search.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "store/place_delete.h"
#include "store/screen_names.h"
#include "store/text_util.h"
#include "store/zone_links.h"
#include "time/zone_table.h"
#include "time/zone_time.h"

namespace {

constexpr int kPage = 2;
constexpr int kFormPage = 1;
constexpr int kQueryWidth = 40;
constexpr int kFirstRow = 6;
constexpr int kRows = 16;
constexpr int kLeft = 4;
constexpr int kMarkColumn = 3;
constexpr std::size_t kFirstLimit = 100;  // cities asked for at first; more as the user pages on
constexpr int kRuleWidth = 7;

// Under the form, where the edit screen shows a linked place's zone.
constexpr Area kTakenZoneLines{11, 4, 2, 74, kBrightWhite, kBlue};
constexpr ScreenText kTakenZoneLabel{11, 4, kBrightWhite, kBlue, "Time Zone.:"};
constexpr int kTakenZoneColumn = 16;

// The columns of a row: city, state, country, time, zone.
struct Column {
  const char* heading;
  int width;
};
// The widths add to 70, and each cell gets a space after it, making 75; city_row_text cuts that to
// kCityRowWidth (74), so only the space after Zone is lost.
constexpr Column kColumns[] = {{"City", 17}, {"State", 13}, {"Country", 12}, {"Time", 9}, {"Zone", 19}};

constexpr ScreenText kQueryLabel{3, kLeft, kBrightWhite, kBlue, "City......:"};
constexpr int kQueryColumn = 16;
constexpr Area kListArea{kFirstRow, kMarkColumn, kRows, kCityRowWidth + 1, kBrightWhite, kBlue};
constexpr Area kStatusLine{22, kLeft, 1, kCityRowWidth, kYellow, kBlue};
constexpr ScreenText kHelp[] = {
    {24, screen::kCentre, kYellow, kBlue,
     "Type a city, country or state  \x18\x19 PgUp PgDn=Choose  Enter=Take  ESC=Back"},
};

// Cuts text to width, then pads it with spaces, so the cell is always exactly width characters:
// "Country" at 12 becomes "Country" and five spaces.
std::string fitted(const std::string& text, int width) {
  std::string cell = text.substr(0, static_cast<std::size_t>(width));
  cell.resize(static_cast<std::size_t>(width), ' ');
  return cell;
}

class FindScreen {
 public:
  // A longer name typed on the form is cut to the query field's 40 characters, so keys() can add
  // characters only after deleting some.
  explicit FindScreen(std::string query) : query_(std::move(query)) {
    if (query_.size() > kQueryWidth) query_.resize(kQueryWidth);
  }

  int run() {
    clear_page(kPage, kBrightWhite, kBlue);
    draw_title(kPage, "Find a City");
    draw_text(kPage, kQueryLabel);
    std::string heading;
    for (const Column& column : kColumns) heading += fitted(column.heading, column.width) + " ";
    put_text(kPage, kLightCyan, kBlue, kFirstRow - 1, kLeft, heading.substr(0, kCityRowWidth).c_str());
    draw_texts(kPage, kHelp);
    put_text(kPage, kYellow, kBlue, kStatusLine.row, kLeft, "Reading the world's cities...");
    show_page(kPage);
    // The frame and the "Reading..." line reach the screen before Gazetteer::world() is asked for,
    // so the message stays up while the cities load.
    screen_sync();
    world_ = &Gazetteer::world();
    search();
    // The times in the list follow the clock.
    std::function<void()> previous = key_each_second([this] { tick(); });
    const int taken = keys();
    // key_each_second returns the tick it replaces, and that tick is put back here, so the
    // caller's tick runs again once the list is gone.
    key_each_second(std::move(previous));
    set_cursor(kCursorHidden);
    show_page(kFormPage);
    return taken;
  }

 private:
  // Returns the gazetteer index of the chosen city, or -1 on Esc. Enter on an empty list beeps
  // instead of returning. A 0 code means an extended key, whose scan code is the next read. Codes
  // 0x20 to 0xFF other than 0x7F are typed; any other code is passed over without a sound.
  int keys() {
    for (;;) {
      draw_query();
      const int code = key_read();
      if (code == keys::kEsc) return -1;
      if (code == keys::kEnter) {
        if (!found_.empty()) return static_cast<int>(found_[selected_]);
        key_beep();
        continue;
      }
      if (code == keys::kBackspace) {
        // Backspace on an empty query still searches, which only redraws the same list.
        if (!query_.empty()) query_.pop_back();
        search();
        continue;
      }
      if (code == keys::kNotInCodePage) {
        key_beep();
        continue;
      }
      if (code == 0) {
        move(key_read());
        continue;
      }
      if (code >= 0x20 && code != 0x7F && code < 0x100) {
        if (query_.size() < kQueryWidth) {
          query_ += static_cast<char>(code);
          search();
        } else {
          key_beep();
        }
      }
    }
  }

  // Every change to the query starts again with the first batch, at the top of the list.
  void search() {
    limit_ = kFirstLimit;
    found_ = world_->search(query_, limit_);
    selected_ = 0;
    top_ = 0;
    draw_list();
  }

  // Moves the choice for a cursor key; more cities are asked for when it
  // goes past those found.
  void move(int scan) {
    if (found_.empty()) return;
    std::size_t wanted = selected_;
    switch (scan) {
      case keys::kUp: wanted = selected_ > 0 ? selected_ - 1 : 0; break;
      case keys::kDown: wanted = selected_ + 1; break;
      case keys::kPageUp: wanted = selected_ > kRows ? selected_ - kRows : 0; break;
      case keys::kPageDown: wanted = selected_ + kRows; break;
      case keys::kHome: wanted = 0; break;
      case keys::kEnd: wanted = SIZE_MAX; break;
      default: return;
    }
    // A full batch (found equals limit) may mean more cities exist. Example: 100 found, choice at
    // 95, PgDn: wanted is 111, so the limit becomes max(400, 127) = 400; if 250 come back the loop
    // ends, because 250 is not 400, and the choice is 111. For End, all cities are asked for and
    // the limit is set one above the count, so the loop stops and the status drops "or more".
    while (wanted >= found_.size() && found_.size() == limit_) {
      limit_ = wanted == SIZE_MAX ? SIZE_MAX : std::max(limit_ * 4, wanted + kRows);
      found_ = world_->search(query_, limit_ == SIZE_MAX ? world_->cities().size() : limit_);
      if (limit_ == SIZE_MAX) limit_ = found_.size() + 1;
    }
    // The last two lines keep the choice inside the 16 visible rows, scrolling top_ by as little
    // as needed.
    selected_ = std::min(wanted, found_.size() - 1);
    if (selected_ < top_) top_ = selected_;
    if (selected_ >= top_ + kRows) top_ = selected_ - kRows + 1;
    draw_list();
  }

  void draw_query() {
    put_text(kPage, kLightGrey, kBlack, kQueryLabel.row, kQueryColumn, fitted(query_, kQueryWidth).c_str());
    set_cursor(kCursorUnderline);
    // The cursor sits after the last character, but on the fortieth column when the field is full,
    // so it never leaves the field.
    move_cursor(kQueryLabel.row, kQueryColumn + static_cast<int>(std::min<std::size_t>(query_.size(), kQueryWidth - 1)));
  }

  void draw_list() {
    blank(kPage, kListArea);
    blank(kPage, kStatusLine);
    const std::time_t now = platform::clock_now();
    // The minute is kept so tick() redraws only when it changes, not every second.
    minute_ = now / 60;
    for (std::size_t i = top_; i < found_.size() && i < top_ + kRows; ++i) {
      const int row = kFirstRow + static_cast<int>(i - top_);
      const std::string text = city_row_text(world_->cities()[found_[i]], now);
      if (i == selected_) {
        // As a field stands (reverse without colours), and marked.
        put_text(kPage, kLightGrey, kBlack, row, kLeft, text.c_str());
        put_text(kPage, kYellow, kBlue, row, kMarkColumn, "\x10");
      } else {
        put_text(kPage, kBrightWhite, kBlue, row, kLeft, text.c_str());
      }
    }
    std::string status;
    if (query_.empty())
      status = "Type the first letters of a city, its country or its state.";
    else if (found_.empty())
      status = "No city matches.";
    else
      status = "City " + std::to_string(selected_ + 1) + " of " + std::to_string(found_.size()) +
               (found_.size() == limit_ ? " or more" : "") + ".";
    put_text(kPage, kYellow, kBlue, kStatusLine.row, kLeft, status.c_str());
  }

  void tick() {
    if (platform::clock_now() / 60 != minute_) draw_list();
  }

  std::string query_;
  const Gazetteer* world_ = nullptr;
  std::vector<uint32_t> found_;
  std::size_t limit_ = kFirstLimit;
  std::size_t selected_ = 0;
  std::size_t top_ = 0;
  std::time_t minute_ = 0;
};

// The short names of the places of screen, and how many places each
// screen holds, read from HL.DAT in file order (the indexes keep their
// positions); the place at own_position does not count.
struct ScreenPlaces {
  std::array<int, kScreenCount> counts{};
  std::set<std::string> short_names;  // of the screen asked for
};

ScreenPlaces screen_places(PlaceDatabase& db, char screen, int32_t own_position) {
  ScreenPlaces places;
  // The place at own_position is left out, so a place being edited neither takes up room on its
  // screen nor blocks its own short name.
  place_each(db, [&](const PlaceRecord& record, int32_t position) {
    if (position == own_position) return;
    // A screen character that screen_index does not know gives a negative index, and such a place
    // is not counted.
    const int at = screen_index(record.master_screen[0]);
    if (at >= 0) ++places.counts[at];
    if (record.master_screen[0] != screen) return;
    std::string short_name(record.short_name, kShortNameWidth);
    // Trailing blanks go; an all-blank short name gives npos, and npos + 1 wraps to 0, so it
    // becomes the empty string.
    short_name.erase(short_name.find_last_not_of(' ') + 1);
    places.short_names.insert(short_name);
  });
  return places;
}

// The screen for a city of region: the first named for it with room, else
// the first with no place and no name; '\0' when there is none.
char region_screen(const ScreenNames& names, const std::array<int, kScreenCount>& counts, const std::string& region,
                   bool& to_name) {
  // Two passes: a screen already named for the region wins while its count is below
  // kPlacesPerScreen; only then is an empty, unnamed screen offered, and to_name tells the caller
  // to name it.
  to_name = false;
  for (int at = 0; at < kScreenCount; ++at)
    if (screen_name_of_region(names.name_of(kScreenCharacters[at]), region) && counts[at] < kPlacesPerScreen)
      return kScreenCharacters[at];
  for (int at = 0; at < kScreenCount; ++at)
    if (counts[at] == 0 && names.name_of(kScreenCharacters[at]).empty()) {
      to_name = true;
      return kScreenCharacters[at];
    }
  return '\0';
}

}  // namespace

std::string city_row_text(const City& city, std::time_t instant) {
  static constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::string time = "--:--";
  // A zone that TimeZone::load cannot load keeps "--:--" for the time while the row still shows
  // the zone's name.
  if (const std::optional<TimeZone> zone = TimeZone::load(city.zone)) {
    const ZoneMoment moment = zone->at(instant);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d %s", moment.hour, moment.minute, kWeekdays[moment.weekday % 7]);
    time = text;
  }
  const std::string cells[] = {city.name, city.state, city.country, time, city.zone};
  std::string row;
  for (std::size_t i = 0; i < std::size(kColumns); ++i) row += fitted(cells[i], kColumns[i].width) + " ";
  row.resize(kCityRowWidth);
  return row;
}

int find_city(std::string query) { return FindScreen(std::move(query)).run(); }

TakenCity take_city(PlaceDatabase& db, PlaceRecord& record, const City& city, int32_t own_position) {
  TakenCity taken;
  const ZoneAliases aliases = read_zone_aliases();
  taken.zone = canonical_zone(aliases, city.zone);
  taken.country = city.country_code;
  const std::optional<TimeZone> zone = TimeZone::load(taken.zone);
  if (zone) taken.rules = zone_place_rules(*zone);

  // A name no other place has.
  const std::string name = city_place_name(city, [&](const std::string& candidate) {
    PlaceRecord probe{};
    set_padded(probe.name, kPlaceNameWidth, candidate.c_str());
    IndexEntry entry = place_key(probe, IndexRole::names, 0);
    return index_find(entry, db.names()) == 1 && entry.data_position != own_position;
  });
  set_padded(record.name, kPlaceNameWidth, name.c_str());

  // The screen of its region, and a short name of its own there.
  ScreenNames names;
  std::string error;
  names.load(db.directory(), error);  // a damaged file names no screen
  // The first pass, asked for screen '\0', is wanted for its counts; the second, below, gathers
  // the short names of the screen the record ends up on, which is the form's own when no screen
  // was chosen.
  ScreenPlaces places = screen_places(db, '\0', own_position);
  bool to_name = false;
  const std::string region = world_region(taken.country, taken.zone);
  taken.screen = region_screen(names, places.counts, region, to_name);
  // When the names file could not be read, no screen name is proposed, so link_taken_city has
  // nothing to write into that file.
  if (!error.empty()) to_name = false;
  if (taken.screen != '\0') {
    set_padded(record.master_screen, 1, std::string(1, taken.screen).c_str());
    if (to_name) taken.screen_name = region;
  }
  places = screen_places(db, record.master_screen[0], own_position);
  set_padded(record.short_name, kShortNameWidth, place_readable_short_name(name, places.short_names).c_str());

  if (zone) {
    set_padded(record.gmt_adjust, kRuleWidth, taken.rules.gmt_adjust.c_str());
    set_padded(record.dst_applies, 1, std::string(1, taken.rules.dst_applies).c_str());
    set_padded(record.dst_start, kRuleWidth, taken.rules.dst_start.c_str());
    set_padded(record.dst_end, kRuleWidth, taken.rules.dst_end.c_str());
  } else {
    taken.zone.clear();  // a zone the system lacks links nothing
  }
  // A copy of the filled record, which taken_times_kept later compares with the form to tell
  // whether the user changed the time fields.
  taken.filled = record;
  return taken;
}

bool taken_times_kept(const PlaceRecord& record, const TakenCity& taken) {
  // Compares the raw bytes of the four time fields, padding included, so any edit to them, even
  // one that means the same time, ends the link.
  return std::memcmp(record.gmt_adjust, taken.filled.gmt_adjust, sizeof record.gmt_adjust) == 0 &&
         std::memcmp(record.dst_applies, taken.filled.dst_applies, sizeof record.dst_applies) == 0 &&
         std::memcmp(record.dst_start, taken.filled.dst_start, sizeof record.dst_start) == 0 &&
         std::memcmp(record.dst_end, taken.filled.dst_end, sizeof record.dst_end) == 0;
}

namespace {

void save_links_or_end(PlaceDatabase& db, ZoneLinks& links, int write_section) {
  // The link file as it was goes to the journal with the record.
  db.journal_links();
  std::string error;
  // errno still holds the cause of the failed save when report_fatal receives it with the section.
  if (!links.save(db.directory(), error)) report_fatal("Link write error", write_section, errno);
}

}  // namespace

bool link_taken_city(PlaceDatabase& db, const PlaceRecord& record, int32_t position, const TakenCity& taken,
                     int write_section) {
  ZoneLinks links;
  std::string error;
  // A link file that cannot be read is left as it is: nothing is written and the caller learns of
  // it through false.
  if (!links.load(db.directory(), error)) return false;
  const std::string_view name(record.name, kPlaceNameWidth);
  // With no zone, or with time fields the user changed, unlink removes any older link at this
  // position, while the country below is stored either way.
  if (!taken.zone.empty() && taken_times_kept(record, taken))
    links.link(position, name, taken.zone);
  else
    links.unlink(position);
  links.set_country(position, name, taken.country);
  save_links_or_end(db, links, write_section);

  // The screen is named only when a name was proposed and the user kept the screen chosen for the
  // region.
  if (taken.screen_name.empty() || record.master_screen[0] != taken.screen) return true;
  ScreenNames names;
  // A damaged names file is left as it is; the place is saved all the same.
  if (!names.load(db.directory(), error) || !names.name_of(taken.screen).empty()) return true;
  names.set_name(taken.screen, taken.screen_name);
  names.save(db.directory(), error);
  return true;
}

void forget_taken_city(PlaceDatabase& db, int32_t position, int write_section) {
  ZoneLinks links;
  std::string error;
  // When the file cannot be read or holds no entry for position, there is nothing to take back and
  // nothing is written.
  if (!links.load(db.directory(), error) || !links.forget(position)) return;
  save_links_or_end(db, links, write_section);
}

bool find_and_take_city(PlaceDatabase& db, PlaceRecord& record, int32_t own_position,
                        std::optional<TakenCity>& taken) {
  std::string typed(record.name, kPlaceNameWidth);
  // Trailing blanks of the padded name are cut, so the query starts with what was typed.
  typed.erase(typed.find_last_not_of(' ') + 1);
  const int index = find_city(typed);
  if (index < 0) return false;
  taken = take_city(db, record, Gazetteer::world().cities()[static_cast<std::size_t>(index)], own_position);
  return true;
}

void draw_taken_zone(const PlaceRecord& record, const std::optional<TakenCity>& taken) {
  // The rows are always blanked first, so a zone shown before disappears once the time fields no
  // longer match it.
  blank(kFormPage, kTakenZoneLines);
  if (!taken || taken->zone.empty() || !taken_times_kept(record, *taken)) return;
  draw_text(kFormPage, kTakenZoneLabel);
  const std::string text = taken->zone + " (linked when saved)";
  put_text(kFormPage, kBrightWhite, kBlue, kTakenZoneLabel.row, kTakenZoneColumn, text.c_str());
}
