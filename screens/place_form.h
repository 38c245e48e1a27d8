// The place form: seven labelled fields laid over the program's record
// buffer, the daylight-saving presets of F1 to F4, the three defaults a
// saved place receives and the check of its daylight-saving fields. The add
// and the scan/edit screens call these pieces in their own order; the form
// keeps no state and no copy of the record.
#pragma once

#include <functional>
#include <string>

#include "console/field_editor.h"
#include "store/place_record.h"
#include "store/screen_names.h"

// Field indexes of the form, in tab order.
enum PlaceField : int {
  kFieldName = 0, kFieldShortName, kFieldGmtAdjust, kFieldDstApplies,
  kFieldDstStart, kFieldDstEnd, kFieldMasterScreen,
};
constexpr int kPlaceFieldCount = 7;

// check_dst_fields and check_time_fields: the fields are acceptable.
constexpr int kDstFieldsAccepted = -1;

// The form's field table over record (all on page 1, colour 7 on 0).
using PlaceFormTable = FieldDescriptor[kPlaceFieldCount];
void place_form_table(PlaceRecord& record, PlaceFormTable& table);

// Writes the seven labels (colour 15 on 1) on page; no field contents.
void draw_place_labels(int page);

// Spaces in every text field, "Y" for daylight saving, screen "A".
void clear_place_record(PlaceRecord& record);

// The daylight-saving preset keys of the add and edit screens: F1 USA,
// F2 UK, F3 Europe, F4 Australia. apply_dst_preset copies the rules of the
// preset of key_result into dst_start and dst_end, nothing else; false
// (nothing copied) for a key result that is no preset key.
bool apply_dst_preset(PlaceRecord& record, int key_result);

// The GMT default of a saved place: blank becomes "0". Its other two
// completions are the store's (place_default_short_name and
// place_make_sound_key, place_record.h).
void apply_gmt_default(PlaceRecord& record);

// Checks the daylight-saving fields. On a refusal the form error message has
// been shown and the result is the field where editing resumes; otherwise
// kDstFieldsAccepted.
int check_dst_fields(PlaceRecord& record);

// Checks the GMT adjust (blank, or a number of hours from -12 to +14), then
// the daylight-saving fields, as a save does. The result as for
// check_dst_fields.
int check_time_fields(PlaceRecord& record);

// A notice centred on row 23 of page 1 in the given colours (a long one
// takes row 22 too), with a beep and a wait for one key, then erased to
// blue.
void show_form_notice(const char* text, int foreground, int background);

// The form error message: red on black, as a form notice.
void show_form_error(const char* text);

// The name of the form's Master Clock screen beside its letter, from the
// screen names beside the database; nothing for a database without them.
class ScreenNameBeside {
 public:
  explicit ScreenNameBeside(std::string directory) : directory_(std::move(directory)) { reload(); }
  // Reads the names again (after a save may have named a screen).
  void reload();
  // Draws the name of record's screen on page 1, or blanks its place.
  void draw(const PlaceRecord& record) const;
  // For run_form: draws it again whenever the screen field is left.
  std::function<void(int field)> when_left(const PlaceRecord& record) const;

 private:
  std::string directory_;
  ScreenNames names_;
};

// A hint line of a place screen, centred in yellow on blue.
struct HintLine {
  int row;
  const char* text;
};

void draw_hint_line(const HintLine& hint);

template <int N>
void draw_hint_lines(const HintLine (&hints)[N]) {
  for (const HintLine& hint : hints) draw_hint_line(hint);
}
