// Menu choices 2 and 3: find a place by name or by sound, then move through
// the places in name order; in edit mode every move away saves the place
// shown, rewriting its record in place and, after a change of name,
// replacing its entries in both indexes.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/field_editor.h"
#include "console/keyboard.h"
#include "console/layout.h"
#include "console/message_box.h"
#include "console/screen.h"
#include "screens/place_form.h"
#include "screens/screens.h"
#include "store/file_access.h"
#include "store/index_search.h"
#include "store/index_update.h"
#include "store/place_record.h"
#include "store/text_util.h"

namespace {

constexpr int kPage = 1;
constexpr int kNameWidth = 40;
// The keys of the three steps: the search (F2 sounds-like), editing (F1-F4
// the presets) and browsing. F8, F9 and F10 move on from a place: to the
// next, to the previous (scan) or back to the menu (edit), to another
// search; in edit mode each saves the place first.
constexpr int kSoundsLikeKey = kResultF2;
constexpr int kNextKey = kResultF8;
constexpr int kPreviousOrReturnKey = kResultF9;
constexpr int kAnotherKey = kResultF10;
constexpr KeyMask kSearchKeys{kSoundsLikeKey, kResultEsc};
constexpr KeyMask kMoveKeys{kNextKey, kPreviousOrReturnKey, kAnotherKey};
constexpr KeyMask kEditKeys{kResultF1, kResultF2, kResultF3, kResultF4, kNextKey,
                            kPreviousOrReturnKey, kAnotherKey, kResultEsc};
constexpr KeyMask kBrowseKeys{kNextKey, kPreviousOrReturnKey, kAnotherKey, kResultEsc};
constexpr int kBrowseMode = kRuleHidden + kHiddenCursor;  // 103: a key wait
constexpr int kSectionSaveSeek = 200;
constexpr int kSectionBrowseSeek = 210;
constexpr int kSectionBrowseRead = 211;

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
constexpr MessageLine kNoMoreRecords{23, screen::kCentre, kRed, kBlack, kBlue, kMessageWait};

constexpr HintLine kEditHints[] = {
    {15, "F8=Save/Edit Next  F9=Save/Return"},
    {16, "F10=Save/Edit Another  ESC=Abort/Return"},
    {18, "Insert DST for:  F1=USA  F2=UK  F3=Europe  F4=Australia"},
};
constexpr HintLine kScanHints[] = {
    {15, "F8=View Next  F9=View Previous  F10=View Another  ESC=Exit"},
};

// What the record loop ends in.
enum class LoopEnd { leave, search_again };
// What a save leaves the screen to do.
enum class SaveOutcome { saved, back_to_form, leave };

// A notice in the screen's yellow on blue over row 23, beep and key wait.
void show_index_notice(const char* text) { show_form_notice(text, kYellow, kBlue); }

class ScanEditScreen {
 public:
  ScanEditScreen(PlaceDatabase& db, PlaceRecord& record, bool edit)
      : db_(db), record_(record), edit_(edit) {
    place_form_table(record_, table_);
  }

  void run() {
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
      if (result == kResultEsc || !is_nonblank(record().name, kNameWidth)) return false;
      by_sound = result == kSoundsLikeKey;
      if (by_sound) compute_sound_key(record());
      if (place_find(db(), record(), position_, by_sound ? 0 : 1) == 1) break;
      show_not_found();
    }
    // Browsing goes on in name order from the place found by its sound.
    if (by_sound) {
      IndexEntry entry = place_key(record(), IndexRole::names, 0);
      index_find_ge(entry, db().names());
    }
    blank(kPage, kSearchHintArea);
    draw_place_labels(kPage);
    if (edit_)
      draw_hint_lines(kEditHints);
    else
      draw_hint_lines(kScanHints);
    as_read_ = record();
    return true;
  }

  void show_not_found() {
    draw_texts(kPage, kNotFound);
    key_read_whole();
    for (const Area& line : kNotFoundLines) blank(kPage, line);
  }

  // In scan mode the form is only shown and one of the browsing keys read.
  int scan_key() {
    run_form(table_, kPlaceFieldCount, -1, kBrowseKeys.text(), 0);
    for (;;) {
      char cell[2] = " ";
      const int result =
          edit_field_at(kPage, kBrowseKeyCell, cell, kBrowseKeys.text(), kBrowseMode);
      if (result == kResultEnter || kBrowseKeys.contains(result)) return result;
    }
  }

  LoopEnd record_loop() {
    int start_field = kFieldName;
    for (;;) {
      int result;
      if (edit_) {
        result = run_form(table_, kPlaceFieldCount, start_field, kEditKeys.text(), 0);
        start_field = kFieldName;
      } else {
        result = scan_key();
      }
      if (result == kResultEsc) return LoopEnd::leave;
      if (!edit_ && result == kResultEnter) return LoopEnd::leave;
      // Only the edit screen enables the preset keys.
      if (edit_ && apply_dst_preset(record(), result)) continue;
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

  // Reads the next (or previous) place in name order; false after the
  // notice that there is none.
  bool browse(bool forwards) {
    IndexEntry entry;
    const int found = forwards ? index_next(entry, db().names()) : index_prev(entry, db().names());
    if (found == kIndexEnd) {
      show_message(kPage, kNoMoreRecords, "No more records on file.");
      return false;
    }
    place_read_at(db(), record(), entry.data_position, "Seek error", kSectionBrowseSeek,
                  "Read error", kSectionBrowseRead);
    position_ = entry.data_position;
    as_read_ = record();
    return true;
  }

  // Saves the place shown at its position. A change of name replaces both
  // index entries; whatever is refused, HL.DAT and both indexes stay in step.
  SaveOutcome save(int& start_field) {
    PlaceRecord& place = record();
    if (!is_nonblank(place.name, kNameWidth)) return SaveOutcome::leave;
    const int refused_at = check_time_fields(place);
    if (refused_at != kDstFieldsAccepted) {
      start_field = refused_at;
      return SaveOutcome::back_to_form;
    }
    compute_sound_key(place);
    apply_gmt_default(place);
    apply_short_name_default(place);
    if (lseek(db().data_fd(), position_, SEEK_SET) == -1)
      report_fatal("Seek Error", kSectionSaveSeek, errno);

    if (std::memcmp(place.name, as_read_.name, kNameWidth) == 0) {
      place_store(db(), place, 0);
      return SaveOutcome::saved;
    }

    // The new name is tested before anything is removed, so that a refusal
    // leaves both indexes as they were. A name key held by this same record
    // (a change of letter case only) is no obstacle.
    IndexEntry probe = place_key(place, IndexRole::names, 0);
    if (index_find(probe, db().names()) == 1 && probe.data_position != position_) {
      show_form_error("Record for this Place already on File.");
      start_field = kFieldName;
      return SaveOutcome::back_to_form;
    }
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
    return SaveOutcome::saved;
  }

  PlaceDatabase& db_;
  PlaceRecord& record_;  // the record buffer the screens share
  bool edit_;
  PlaceFormTable table_;
  int32_t position_ = 0;   // record position of the place shown
  PlaceRecord as_read_{};  // the place as last read from HL.DAT
};

}  // namespace

void scan_edit_places(PlaceDatabase& db, PlaceRecord& record, int edit_mode) {
  ScanEditScreen(db, record, edit_mode != 0).run();
}
