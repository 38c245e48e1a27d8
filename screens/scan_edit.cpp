// Menu choices 2 and 3: find a place by name or by sound, then move through
// the places in name order; in edit mode every move away saves the place
// shown, rewriting its record in place and, after a change of name,
// replacing its entries in both indexes. A place linked to a zone shows
// the zone under the form; a save that changes its GMT adjust or daylight
// saving drops the link, so that the rules typed apply, and a save that
// changes its name takes the link along. F7 deletes the place shown, once
// the user has said yes. Under the form a live line gives the place's time
// there beside the user's own, as a save now would keep it (its zone's
// while its time fields are as read, else the rules typed), redrawn at
// each second of the keyboard wait. In a horalis that only reads the
// database, scan follows the saves of the program that changes it (the
// place shown is read again, or, deleted there, gives way to the one after
// it), and edit refuses every change with the reason.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "console/field_editor.h"
#include "console/keyboard.h"
#include "console/layout.h"
#include "console/message_box.h"
#include "console/screen.h"
#include "index/file_access.h"
#include "index/index_search.h"
#include "index/index_update.h"
#include "platform/clock.h"
#include "screens/change_wait.h"
#include "screens/city_find.h"
#include "screens/place_form.h"
#include "screens/screens.h"
#include "store/place_delete.h"
#include "store/place_record.h"
#include "store/sound_key.h"
#include "store/text_util.h"
#include "store/zone_links.h"
#include "time/time_there.h"
#include "time/zone_time.h"

namespace {

constexpr int kPage = 1;
// The keys of the three steps: the search (F2 sounds-like), editing (F1-F4
// the presets) and browsing. F8, F9 and F10 move on from a place: to the
// next, to the previous (scan) or back to the menu (edit), to another
// search; in edit mode each saves the place first. F7 deletes the place.
constexpr int kSoundsLikeKey = kResultF2;
constexpr int kDeleteKey = kResultF7;
constexpr int kNextKey = kResultF8;
constexpr int kPreviousOrReturnKey = kResultF9;
constexpr int kAnotherKey = kResultF10;
constexpr KeyMask kSearchKeys{kSoundsLikeKey, kResultEsc};
constexpr KeyMask kMoveKeys{kNextKey, kPreviousOrReturnKey, kAnotherKey};
constexpr int kFindCityKey = kResultF5;
constexpr KeyMask kEditKeys{kResultF1, kResultF2, kResultF3, kResultF4, kFindCityKey, kDeleteKey,
                            kNextKey, kPreviousOrReturnKey, kAnotherKey, kResultEsc};
constexpr KeyMask kBrowseKeys{kNextKey, kPreviousOrReturnKey, kAnotherKey, kResultEsc};
constexpr int kBrowseMode = kRuleHidden + kHiddenCursor;  // 103: a key wait
constexpr int kSectionSaveSeek = 200;
constexpr int kSectionLinkSave = 201;
constexpr int kSectionBrowseRead = 211;
// What the browsing wait gives when another program saved a change and
// the place shown followed it, besides the key results.
constexpr int kFollowed = -2;
constexpr int kNothingLeft = -3;

// The search: the name field under its label, and the hint below it.
constexpr ScreenText kSearchLabel{5, 4, kBrightWhite, kBlue, "Place.....:"};
constexpr ScreenText kSearchHint{6, 4, kBrightWhite, kBlue, "F2=Sounds-like search"};
// The hint gives way to the form once a place is found...
constexpr Area kSearchHintArea{6, 4, 1, 22, kYellow, kBlue};
// ...and the form below the name field to the hint for another search.
constexpr Area kBelowNameField{6, 4, 19, 74, kBrightWhite, kBlue};
// A name not found: the notice stands two rows above the prompt, clear of
// the hint lines; both go after a key.
constexpr ScreenText kNotFound[] = {
    {22, screen::kCentre, kYellow, kBlue, "No such entry found"},
    {24, screen::kCentre, kBrightWhite, kBlue, "Press any key to continue..."},
};
constexpr Area kNotFoundLines[] = {
    {22, 4, 1, 74, kBrightWhite, kBlue},
    {24, 4, 1, 74, kBrightWhite, kBlue},
};
// Browsing waits for its keys in one blue cell.
constexpr FieldPlace kBrowseKeyCell{24, 4, 1, kBlue, kBlue};
constexpr MessageLine kNoMoreRecords{23, screen::kCentre, kRed, kBlack, kBlue, kMessageWait, 2};

constexpr HintLine kEditHints[] = {
    {15, "F7=Delete  F8=Save/Edit Next  F9=Save/Return"},
    {16, "F10=Save/Edit Another  ESC=Abort/Return  F5=Find city"},
    {18, "Insert DST for:  F1=USA  F2=UK  F3=Europe  F4=Australia"},
};
// The zone of a linked place, under the form; in edit mode a reminder of
// what unlinks it.
constexpr Area kZoneLines{11, 4, 2, 74, kBrightWhite, kBlue};
constexpr ScreenText kZoneLabel{11, 4, kBrightWhite, kBlue, "Time Zone.:"};
constexpr int kZoneColumn = 16;
constexpr ScreenText kZoneHint{12, kZoneColumn, kYellow, kBlue,
                               "A change of GMT Adjust or daylight saving unlinks it."};
// The place's time now, under the form.
constexpr Area kTimeNowLine{10, 4, 1, 74, kBrightWhite, kBlue};
constexpr ScreenText kTimeNowLabel{10, 4, kBrightWhite, kBlue, "Time Now..:"};
constexpr int kTimeNowColumn = 16;

// The delete question, in a box below the hints as the create question
// stands over the menu; the answer is N until the user types Y.
constexpr Frame kDeleteBox{19, 20, 21, 59, kBrightWhite, kRed, kDoubleLine, true};
constexpr ScreenText kDeleteQuestion{20, 22, kBrightWhite, kRed, "Delete this place from the file?"};
constexpr FieldPlace kDeleteAnswer{20, 57, 1, kLightGrey, kBlack};

// The place shown was deleted in the program that changes the database:
// said under the form until the next place is shown.
constexpr ScreenText kDeletedElsewhere{22, screen::kCentre, kYellow, kBlue,
                                       "The place shown was deleted in another window."};
constexpr Area kDeletedLine{22, 4, 1, 74, kBrightWhite, kBlue};

constexpr HintLine kScanHints[] = {
    {15, "F8=View Next  F9=View Previous  F10=View Another  ESC=Exit"},
};

// What the record loop ends in.
enum class LoopEnd { leave, search_again };
// What a save leaves the screen to do.
enum class SaveOutcome { saved, back_to_form, leave };

// A notice in the screen's yellow on blue over row 23, beep and key wait.
void show_index_notice(const char* text) { show_form_notice(text, kYellow, kBlue); }

// Whether a save of b over a would change its GMT adjust or daylight saving.
bool time_fields_differ(const PlaceRecord& a, const PlaceRecord& b) {
  return std::memcmp(a.gmt_adjust, b.gmt_adjust, sizeof a.gmt_adjust) != 0 ||
         std::memcmp(a.dst_applies, b.dst_applies, sizeof a.dst_applies) != 0 ||
         std::memcmp(a.dst_start, b.dst_start, sizeof a.dst_start) != 0 ||
         std::memcmp(a.dst_end, b.dst_end, sizeof a.dst_end) != 0;
}

class ScanEditScreen {
 public:
  ScanEditScreen(PlaceDatabase& db, PlaceRecord& record, bool edit, int hour_format)
      : db_(db), record_(record), edit_(edit), hour_format_(hour_format), screen_name_(db.directory()) {
    place_form_table(record_, table_);
  }

  void run() {
    // A link file that cannot be used links no place and is never written.
    std::string error;
    links_usable_ = links_.load(db().directory(), error);
    clear_page(kPage, kBrightWhite, kBlue);
    draw_title(kPage, edit_ ? "Edit Existing Place Entry" : "Scan Place Entries");
    draw_text(kPage, kSearchLabel);
    draw_text(kPage, kSearchHint);
    show_page(kPage);
    for (;;) {
      if (!search()) return;
      if (record_loop() == LoopEnd::leave) return;
      blank(kPage, kBelowNameField);
      draw_text(kPage, kSearchHint);
    }
  }

 private:
  PlaceRecord& record() { return record_; }
  PlaceDatabase& db() { return db_; }

  // Asks for a name until a place is found (true) or the user leaves.
  bool search() {
    bool by_sound = false;
    for (;;) {
      clear_place_record(record());
      const int result = run_form(table_, 1, kFieldName, kSearchKeys.text(), 1);
      if (result == kResultEsc || !is_nonblank(record().name, kPlaceNameWidth)) return false;
      by_sound = result == kSoundsLikeKey;
      if (by_sound) place_make_sound_key(record());
      bool found;
      {
        ReadBatch batch(db());
        found = place_find(db(), record(), position_, by_sound ? 0 : 1) == 1;
        // Browsing goes on in name order from the place found by its sound.
        if (found && by_sound) {
          IndexEntry entry = place_key(record(), IndexRole::names, 0);
          index_find_ge(entry, db().names());
        }
        view_ = db().view();
      }
      if (found) break;
      show_not_found();
    }
    blank(kPage, kSearchHintArea);
    draw_place_labels(kPage);
    if (edit_)
      draw_hint_lines(kEditHints);
    else
      draw_hint_lines(kScanHints);
    as_read_ = record();
    taken_.reset();
    return true;
  }

  void show_not_found() {
    draw_texts(kPage, kNotFound);
    key_read_whole();
    for (const Area& line : kNotFoundLines) blank(kPage, line);
  }

  // In scan mode the form is only shown and one of the browsing keys read;
  // while the wait goes on, the place shown follows what another program
  // saves (kFollowed, or kNothingLeft when no place is left).
  int scan_key() {
    run_form(table_, kPlaceFieldCount, -1, kBrowseKeys.text(), 0);
    if (db().writable()) {
      for (;;) {
        char cell[2] = " ";
        const int result =
            edit_field_at(kPage, kBrowseKeyCell, cell, kBrowseKeys.text(), kBrowseMode);
        if (result == kResultEnter || kBrowseKeys.contains(result)) return result;
      }
    }
    set_cursor(kCursorHidden);
    for (;;) {
      int scan = 0;
      const int key = read_key_or_change(db(), &scan);
      if (key == kDatabaseChanged) return follow() ? kFollowed : kNothingLeft;
      const int result = browse_key_result(key, scan, kBrowseKeys.text());
      if (result >= 0) return result;
    }
  }

  // The place shown as it is now, after another program saved a change:
  // the same place when its name is still in the name index, or its record
  // still holds it under a new name; else (deleted) the place that now
  // stands where it stood, the next one or failing that the one before,
  // with a notice. Its zone link and screen name are read again too.
  // False when no place is left.
  bool follow() {
    ReadBatch batch(db());
    view_ = db().view();
    std::string error;
    links_usable_ = links_.load(db().directory(), error);
    screen_name_.reload();
    blank(kPage, kDeletedLine);
    IndexEntry entry = place_key(as_read_, IndexRole::names, position_);
    if (index_find(entry, db().names()) == 1) return show_found(entry.data_position);
    if (int64_t{position_} + kPlaceRecordSize <= db().data_length()) {
      PlaceRecord now;
      place_read_at(db(), now, position_, "Read error", kSectionBrowseRead);
      IndexEntry renamed = place_key(now, IndexRole::names, position_);
      if (!place_is_deleted(now) && index_find(renamed, db().names()) == 1 &&
          renamed.data_position == position_)
        return show_found(position_);
    }
    index_locate(entry, db().names(), 1);
    if (index_next(entry, db().names()) != 1 && index_prev(entry, db().names()) != 1) return false;
    draw_text(kPage, kDeletedElsewhere);
    return show_found(entry.data_position);
  }

  // Reads the place at position as the one shown.
  bool show_found(int32_t position) {
    place_read_at(db(), record(), position, "Read error", kSectionBrowseRead);
    position_ = position;
    as_read_ = record();
    taken_.reset();
    return true;
  }

  // After another program changed the indexes, the name index's position
  // is set again on the place shown; when its name is gone, just where it
  // would stand (next gives the first place after it). False then.
  bool find_shown_again() {
    IndexEntry entry = place_key(as_read_, IndexRole::names, position_);
    if (index_find(entry, db().names()) == 1) return true;
    index_locate(entry, db().names(), 1);
    return false;
  }

  LoopEnd record_loop() {
    int start_field = kFieldName;
    const KeyEachSecond live([this] { show_time_now(); });
    for (;;) {
      time_now_.clear();
      show_time_now();
      show_zone();
      screen_name_.draw(record());
      int result;
      if (edit_) {
        result = run_form(table_, kPlaceFieldCount, start_field, kEditKeys.text(), 0,
                          screen_name_.when_left(record()));
        start_field = kFieldName;
      } else {
        result = scan_key();
      }
      if (result == kFollowed) continue;
      if (result == kNothingLeft) return LoopEnd::search_again;
      if (result == kResultEsc) return LoopEnd::leave;
      if (!edit_ && result == kResultEnter) return LoopEnd::leave;
      // Only the edit screen enables the preset keys, F5 and F7.
      if (edit_ && apply_dst_preset(record(), result)) continue;
      if (edit_ && result == kFindCityKey) {
        find_and_take_city(db(), record(), position_, taken_);
        continue;
      }
      if (edit_ && result == kDeleteKey) {
        if (!db().writable()) {
          show_form_error(read_only_text(db()).c_str());
          continue;
        }
        if (!delete_confirmed()) continue;
        delete_place();
        return LoopEnd::search_again;
      }
      if (!kMoveKeys.contains(result)) continue;
      if (edit_) {
        const SaveOutcome outcome = save(start_field);
        if (outcome == SaveOutcome::leave) return LoopEnd::leave;
        if (outcome == SaveOutcome::back_to_form) continue;
        if (result == kPreviousOrReturnKey) return LoopEnd::leave;
      }
      if (result == kAnotherKey) return LoopEnd::search_again;
      if (!browse(result == kNextKey)) return LoopEnd::leave;
    }
  }

  // Asks whether to delete the place shown; the screen is as it was after.
  bool delete_confirmed() {
    std::array<std::uint8_t, screen::kPageBytes> saved;
    save_page(kPage, saved.data());
    draw_frame(kPage, kDeleteBox);
    draw_text(kPage, kDeleteQuestion);
    char answer[2] = {'N', '\0'};
    const int result = edit_field_at(kPage, kDeleteAnswer, answer, kEscOnlyKeys.text(), kRuleYesNo);
    restore_page(kPage, saved.data());
    time_now_.clear();  // the line as saved, maybe a minute old
    return result != kResultEsc && answer[0] == 'Y';
  }

  // Deletes the place as stored (whatever was typed over it), then says so.
  void delete_place() {
    place_delete(db(), as_read_, position_);
    // The link went with the file; the set held here follows.
    if (links_usable_) links_.forget(position_);
    show_index_notice("Place deleted.");
  }

  // Reads the next (or previous) place in name order; false after the
  // notice that there is none.
  bool browse(bool forwards) {
    int found;
    {
      ReadBatch batch(db());
      IndexEntry entry;
      if (db().view() != view_ && !find_shown_again() && !forwards) {
        // Past where the place stood, so that the previous is the last before it.
        index_next(entry, db().names());
      }
      view_ = db().view();
      found = forwards ? index_next(entry, db().names()) : index_prev(entry, db().names());
      if (found != kIndexEnd) show_found(entry.data_position);
    }
    blank(kPage, kDeletedLine);
    if (found == kIndexEnd) {
      show_message(kPage, kNoMoreRecords, "No more records on file.");
      return false;
    }
    return true;
  }

  // Saves the place shown at its position. A change of name replaces both
  // index entries; whatever is refused, HL.DAT and both indexes stay in step.
  SaveOutcome save(int& start_field) {
    PlaceRecord& place = record();
    if (!is_nonblank(place.name, kPlaceNameWidth)) return SaveOutcome::leave;
    // A program that only reads the database moves on from a place left
    // as it was, and refuses a change with the reason.
    if (!db().writable()) {
      if (std::memcmp(&place, &as_read_, sizeof place) == 0) return SaveOutcome::saved;
      show_form_error(read_only_text(db()).c_str());
      start_field = kFieldName;
      return SaveOutcome::back_to_form;
    }
    const int refused_at = check_time_fields(place);
    if (refused_at != kDstFieldsAccepted) {
      start_field = refused_at;
      return SaveOutcome::back_to_form;
    }
    place_make_sound_key(place);
    apply_gmt_default(place);
    place_default_short_name(place);
    const bool same_name = std::memcmp(place.name, as_read_.name, kPlaceNameWidth) == 0;

    // The new name is tested before anything is removed, so that a refusal
    // leaves both indexes as they were. A name key held by this same record
    // (a change of letter case only) is no obstacle.
    if (!same_name) {
      IndexEntry probe = place_key(place, IndexRole::names, 0);
      if (index_find(probe, db().names()) == 1 && probe.data_position != position_) {
        show_form_error("Record for this Place already on File.");
        start_field = kFieldName;
        return SaveOutcome::back_to_form;
      }
    }
    // The link changes before the record, so that a stop between the two
    // never leaves the rules typed under a zone that overrides them.
    std::string dropped_zone;
    if (taken_)
      link_taken(place);
    else
      update_link(place, dropped_zone);
    if (lseek(db().data_fd(), position_, SEEK_SET) == -1)
      report_fatal("Seek Error", kSectionSaveSeek, errno);

    const SaveOutcome outcome = same_name ? store_in_place(place) : store_renamed(place, start_field);
    if (outcome == SaveOutcome::saved && !dropped_zone.empty()) show_link_dropped(dropped_zone);
    if (outcome == SaveOutcome::saved && taken_) {
      taken_.reset();
      screen_name_.reload();
    }
    return outcome;
  }

  SaveOutcome store_in_place(PlaceRecord& place) {
    follow_new_sound_key(place);
    place_store(db(), place, 0);
    db().commit();  // on disk before the screen moves on
    return SaveOutcome::saved;
  }

  // A place stored before the sound key knew accented letters may sound
  // different now under its unchanged name: its sound entry moves to the
  // new key, so that the record and the sound index agree. (An old entry
  // already missing leaves the new one as the record's only entry.)
  void follow_new_sound_key(const PlaceRecord& place) {
    if (std::memcmp(place.sound_key, as_read_.sound_key, kSoundKeyLength) == 0) return;
    IndexEntry old_sound = place_key(as_read_, IndexRole::sounds, position_);
    index_delete(old_sound, db().sounds());
    IndexEntry new_sound = place_key(place, IndexRole::sounds, position_);
    index_insert(new_sound, db().sounds());
  }

  // Replaces both index entries of a renamed place and rewrites its record.
  SaveOutcome store_renamed(PlaceRecord& place, int& start_field) {
    const IndexEntry old_name = place_key(as_read_, IndexRole::names, position_);
    IndexEntry deleted = old_name;
    if (index_delete(deleted, db().names()) == 0) {
      show_index_notice("Could not delete old name entry.");
      return SaveOutcome::leave;
    }
    const IndexEntry old_sound = place_key(as_read_, IndexRole::sounds, position_);
    deleted = old_sound;
    if (index_delete(deleted, db().sounds()) == 0) {
      // The name entry goes back, so the record keeps one entry in each.
      IndexEntry restore = old_name;
      index_insert(restore, db().names());
      show_index_notice("Could not delete old sounds-like entry.");
      return SaveOutcome::leave;
    }
    if (place_store(db(), place, 1) == 1) {
      // Cannot happen after the test above; should it, the old entries
      // go back so that nothing is lost.
      IndexEntry restore = old_name;
      index_insert(restore, db().names());
      restore = old_sound;
      index_insert(restore, db().sounds());
      show_form_error("Record for this Place already on File.");
      start_field = kFieldName;
      return SaveOutcome::back_to_form;
    }
    db().commit();  // the record and both indexes on disk before the screen moves on
    return SaveOutcome::saved;
  }

  // The zone the place shown was linked to as read, or nullptr. A link
  // that holds another name is dropped (and the file written again).
  const std::string* linked_zone() {
    if (!links_usable_) return nullptr;
    const std::string* zone = links_.zone_of(position_, std::string_view(as_read_.name, kPlaceNameWidth));
    std::string error;
    if (links_.changed() && db().writable()) links_.save(db().directory(), error);
    return zone;
  }

  // Before a save of place: a change of its time fields drops its link
  // (dropped_zone then names the zone; a country stays), a change of name
  // moves the link and the country to the new name. A link file that
  // cannot be written ends the program with "Link write error" (section
  // 201), and the next opening takes back the save.
  void update_link(const PlaceRecord& place, std::string& dropped_zone) {
    const std::string* zone = linked_zone();
    const std::string name_zone = zone != nullptr ? *zone : "";
    const std::string_view old_name(as_read_.name, kPlaceNameWidth);
    if (name_zone.empty() && (!links_usable_ || links_.country_of(position_, old_name) == nullptr)) return;
    const bool times_changed = time_fields_differ(place, as_read_);
    const bool renamed = std::memcmp(place.name, as_read_.name, kPlaceNameWidth) != 0;
    if (times_changed && !name_zone.empty()) {
      links_.unlink(position_);
      dropped_zone = name_zone;
    }
    if (renamed)
      links_.carry(position_, old_name, links_, position_, std::string_view(place.name, kPlaceNameWidth));
    if (!links_.changed()) return;
    // The link file as it was goes to the journal with the record, so
    // that a fault before the commit takes back both: a link file that
    // cannot be written is such a fault.
    db().journal_links();
    std::string error;
    if (!links_.save(db().directory(), error)) report_fatal("Link write error", kSectionLinkSave, errno);
  }

  // Before a save of a place taken from a city: its link and country, in
  // place of those it had; the set held here follows the file.
  void link_taken(const PlaceRecord& place) {
    if (!link_taken_city(db(), place, position_, *taken_, kSectionLinkSave))
      show_index_notice("HLZONES.LNK is damaged or unreadable: the place is saved without its link.");
    std::string error;
    links_usable_ = links_.load(db().directory(), error);
  }

  void show_link_dropped(const std::string& zone) {
    const std::string text = "Zone link to " + zone + " dropped: the rules typed now apply.";
    show_index_notice(text.c_str());
  }

  // The zone row under the form: the zone of a linked place, or why links
  // cannot be known; blank for a place of its own rules.
  void show_zone() {
    blank(kPage, kZoneLines);
    if (taken_) {
      draw_taken_zone(record(), taken_);
      return;
    }
    std::string text;
    if (!links_usable_) {
      text = "unknown: HLZONES.LNK is damaged or unreadable";
    } else if (const std::string* zone = linked_zone()) {
      text = *zone;
      if (loaded_zone(text) == nullptr) text += " (not found: its stored rules apply)";
      else if (edit_) draw_text(kPage, kZoneHint);
    } else {
      return;
    }
    draw_text(kPage, kZoneLabel);
    if (text.size() > 62) text.resize(62);
    put_text(kPage, kBrightWhite, kBlue, kZoneLabel.row, kZoneColumn, text.c_str());
  }

  // The zone of that name, loaded once; nullptr when the system lacks it.
  const TimeZone* loaded_zone(const std::string& name) {
    auto known = zones_.find(name);
    if (known == zones_.end()) known = zones_.emplace(name, TimeZone::load(name)).first;
    return known->second ? &*known->second : nullptr;
  }

  // The live line: the place's time there now, as a save now would keep
  // it. Drawn only when its text has changed.
  void show_time_now() {
    const TimeZone* zone = nullptr;
    if (taken_) {
      // A city taken: its zone, while the form keeps the zone's rules.
      if (!taken_->zone.empty() && taken_times_kept(record(), *taken_)) zone = loaded_zone(taken_->zone);
    } else if (links_usable_ && !time_fields_differ(record(), as_read_)) {
      if (const std::string* name = linked_zone()) zone = loaded_zone(*name);
    }
    ClockSlot slot;
    clock_slot_fill(slot, record(), zone, "");
    const std::string text = time_there_text(slot, platform::clock_now(), hour_format_);
    if (text == time_now_) return;
    time_now_ = text;
    blank(kPage, kTimeNowLine);
    draw_text(kPage, kTimeNowLabel);
    put_text(kPage, kBrightWhite, kBlue, kTimeNowLabel.row, kTimeNowColumn, text.c_str());
  }

  PlaceDatabase& db_;
  PlaceRecord& record_;  // the record buffer the screens share
  bool edit_;
  int hour_format_;       // of the live line
  PlaceFormTable table_;
  int32_t position_ = 0;   // record position of the place shown
  PlaceRecord as_read_{};  // the place as last read from HL.DAT
  uint64_t view_ = 0;      // the database's view the name index's position is of
  ZoneLinks links_;        // the database's zone links
  bool links_usable_ = false;
  std::map<std::string, std::optional<TimeZone>> zones_;  // those the system has
  std::string time_now_;  // the live line as last drawn
  std::optional<TakenCity> taken_;  // a city taken into the form since it was read
  ScreenNameBeside screen_name_;
};

}  // namespace

void scan_edit_places(PlaceDatabase& db, PlaceRecord& record, int edit_mode, int hour_format) {
  ScanEditScreen(db, record, edit_mode != 0, hour_format).run();
}
