/*
 * Lays the seven place fields over a caller's PlaceRecord and supplies the form's helpers. A
 * layout table gives each field its label, position, width, rule and byte offset, and
 * place_form_table turns it into editor descriptors whose data pointers aim into the record, so
 * editing writes straight into the caller's buffer. The other functions clear a record, copy a
 * daylight-saving preset chosen by key result, default a blank GMT adjust and check the time
 * fields. A refused check shows a form error and returns the field where editing resumes.
 * ScreenNameBeside loads screen names from a directory and redraws the chosen screen's name when
 * its field is left.
 */
#include "screens/place_form.h"

#include <cstddef>

#include "console/layout.h"
#include "console/message_box.h"
#include "console/screen.h"
#include "store/sound_key.h"
#include "store/text_util.h"
#include "time/rule_text.h"

namespace {

constexpr int kFormPage = 1;
// The code packs the page into the ten-thousands, the foreground into the hundreds and the
// background into the units.
constexpr int kFormColourCode = kFormPage * 10000 + kLightGrey * 100 + kBlack;  // 10700

struct PlaceFieldLayout {
  const char* label;
  int label_row, label_column;
  int row, column;
  int width;
  int rule;
  std::size_t offset;  // of the record field
};

// Entries must stay in PlaceField order: place_form_table writes entry i to descriptor i, and the
// checks return those same indexes as the field to resume at.
constexpr PlaceFieldLayout kPlaceForm[kPlaceFieldCount] = {
    {"Place.....:", 5, 4, 5, 16, 40, kRuleAny, offsetof(PlaceRecord, name)},
    {"Short Name:", 6, 4, 6, 16, 10, kRuleAny, offsetof(PlaceRecord, short_name)},
    {"GMT Adjust:", 7, 4, 7, 16, 7, kRuleNumber, offsetof(PlaceRecord, gmt_adjust)},
    {"Daylight Saving Applies? (Y/N):", 8, 4, 8, 36, 1, kRuleYesNo,
     offsetof(PlaceRecord, dst_applies)},
    {"Starts:", 8, 39, 8, 47, 7, kRuleUpper, offsetof(PlaceRecord, dst_start)},
    {"Ends:", 8, 60, 8, 66, 7, kRuleUpper, offsetof(PlaceRecord, dst_end)},
    {"Master Clock Screen (A-Z, 0-9):", 9, 4, 9, 36, 1, kRuleAlnum,
     offsetof(PlaceRecord, master_screen)},
};

struct DstPreset {
  int key;
  const char* start;
  const char* end;
};

// The rules in force in each region today (those of America/New_York,
// Europe/London, Europe/Paris and Australia/Sydney).
constexpr DstPreset kDstPresets[] = {
    {kResultF1, "MAR2SUN", "NOVFSUN"},  // USA
    {kResultF2, "MARLSUN", "OCTLSUN"},  // UK
    {kResultF3, "MARLSUN", "OCTLSUN"},  // Europe
    {kResultF4, "OCTFSUN", "APRFSUN"},  // Australia (south-east)
};

// The messages of check_gmt_adjust's refusals.
struct GmtRefusal {
  int check;
  const char* message;
};
constexpr GmtRefusal kGmtRefusals[] = {
    {kGmtAdjustNotNumber, "GMT Adjust must be a number of hours, such as -5 or 5.5."},
    {kGmtAdjustOutOfRange, "GMT Adjust must be between -12 and +14 hours."},
};

// This matches the width of the GMT Adjust, Starts and Ends entries in kPlaceForm, so padding
// fills exactly the editable cells.
constexpr int kRuleWidth = 7;

// Beside the screen letter (row 9, column 36): the screen's name.
constexpr Area kScreenNamePlace{9, 38, 1, kScreenNameWidth, kBrightWhite, kBlue};

// True when is_nonblank reports zero over the first width bytes, so a field of spaces counts as
// blank.
bool blank(const char* field, int width) {
  return is_nonblank(field, static_cast<std::size_t>(width)) == 0;
}

}  // namespace

void place_form_table(PlaceRecord& record, PlaceFormTable& table) {
  // Each descriptor keeps a pointer into record, so record must outlive the table. Position is
  // row*100+column, so the Starts field at row 8, column 47 becomes 847.
  char* base = reinterpret_cast<char*>(&record);
  for (int i = 0; i < kPlaceFieldCount; ++i) {
    const PlaceFieldLayout& field = kPlaceForm[i];
    // A place is text in code page 437: every field takes its accented
    // letters as far as its rule allows, and beeps at what it lacks.
    table[i] = FieldDescriptor{static_cast<std::int16_t>(field.width - 1),
                               static_cast<std::int16_t>(field.row * 100 + field.column),
                               static_cast<std::int16_t>(kFormColourCode),
                               static_cast<std::int16_t>(field.rule + kCodePageText),
                               base + field.offset};
  }
}

void draw_place_labels(int page) {
  for (const PlaceFieldLayout& field : kPlaceForm)
    put_text(page, kBrightWhite, kBlue, field.label_row, field.label_column, field.label);
}

void clear_place_record(PlaceRecord& record) {
  set_padded(record.name, kPlaceNameWidth, "");
  set_padded(record.short_name, kShortNameWidth, "");
  set_padded(record.sound_key, kSoundKeyLength, "");
  set_padded(record.gmt_adjust, kRuleWidth, "");
  set_padded(record.dst_start, kRuleWidth, "");
  set_padded(record.dst_end, kRuleWidth, "");
  set_padded(record.dst_applies, 1, "Y");
  set_padded(record.master_screen, 1, "A");
}

// The first preset whose key matches wins. dst_applies is left alone, so a preset can fill rules
// while "N" is still set, and check_dst_fields then refuses them.
bool apply_dst_preset(PlaceRecord& record, int key_result) {
  for (const DstPreset& preset : kDstPresets) {
    if (preset.key != key_result) continue;
    set_padded(record.dst_start, kRuleWidth, preset.start);
    set_padded(record.dst_end, kRuleWidth, preset.end);
    return true;
  }
  return false;
}

// Only a blank value is replaced; a non-blank value is kept as typed, for check_gmt_adjust to
// judge.
void apply_gmt_default(PlaceRecord& record) {
  if (blank(record.gmt_adjust, kRuleWidth)) set_padded(record.gmt_adjust, kRuleWidth, "0");
}

// Only the first character of dst_applies is read: 'Y' needs two valid rules, and anything else
// needs both rule fields blank. Start is tested before end, so when both are bad, editing resumes
// at Starts.
int check_dst_fields(PlaceRecord& record) {
  if (record.dst_applies[0] == 'Y') {
    constexpr const char* kBadRule = "Must be format MMMmDDD or MMMDD.";
    if (check_dst_rule(record.dst_start) != kDstRuleValid) {
      show_form_error(kBadRule);
      return kFieldDstStart;
    }
    if (check_dst_rule(record.dst_end) != kDstRuleValid) {
      show_form_error(kBadRule);
      return kFieldDstEnd;
    }
    return kDstFieldsAccepted;
  }
  constexpr const char* kNotObserved = "Do not fill in DST fields if DST not observed.";
  if (!blank(record.dst_start, kRuleWidth)) {
    show_form_error(kNotObserved);
    return kFieldDstStart;
  }
  if (!blank(record.dst_end, kRuleWidth)) {
    show_form_error(kNotObserved);
    return kFieldDstEnd;
  }
  return kDstFieldsAccepted;
}

// A result from check_gmt_adjust that matches no refusal lets the record pass on to the
// daylight-saving check.
int check_time_fields(PlaceRecord& record) {
  const int gmt = check_gmt_adjust(record.gmt_adjust);
  for (const GmtRefusal& refusal : kGmtRefusals)
    if (refusal.check == gmt) {
      show_form_error(refusal.message);
      return kFieldGmtAdjust;
    }
  return check_dst_fields(record);
}

void show_form_notice(const char* text, int foreground, int background) {
  const MessageLine notice{23, screen::kCentre, foreground, background, kBlue,
                           kMessageBeep | kMessageWait, 2};
  show_message(kFormPage, notice, text);
}

void show_form_error(const char* text) { show_form_notice(text, kRed, kBlack); }

// The load error text is dropped, so a load that fails only changes what names_ holds and reports
// nothing.
void ScreenNameBeside::reload() {
  std::string error;
  names_.load(directory_, error);  // a damaged file names no screen
}

void ScreenNameBeside::draw(const PlaceRecord& record) const {
  blank(kFormPage, kScreenNamePlace);
  const std::string& name = names_.name_of(record.master_screen[0]);
  if (!name.empty())
    put_text(kFormPage, kScreenNamePlace.foreground, kScreenNamePlace.background, kScreenNamePlace.row,
             kScreenNamePlace.column, name.c_str());
}

// The lambda captures this and record by reference, so both must outlive the returned function.
std::function<void(int field)> ScreenNameBeside::when_left(const PlaceRecord& record) const {
  return [this, &record](int field) {
    if (field == kFieldMasterScreen) draw(record);
  };
}

void draw_hint_line(const HintLine& hint) {
  put_text(kFormPage, kYellow, kBlue, hint.row, screen::kCentre, hint.text);
}
