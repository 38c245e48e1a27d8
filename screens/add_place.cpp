// Menu choice 1: new places typed into the place form, written to HL.DAT
// (in the slot of a deleted place, else at its end) and entered in both
// indexes, one after another. A horalis that only reads the database
// refuses the save with the reason, and the form keeps what was typed.
#include "console/field_editor.h"
#include "console/screen.h"
#include "screens/place_form.h"
#include "screens/screens.h"
#include "store/place_delete.h"
#include "store/text_util.h"

namespace {

constexpr int kPage = 1;
// F1-F4 the presets, F9 save and return, F10 save and enter another.
constexpr KeyMask kAddKeys{kResultF1, kResultF2, kResultF3, kResultF4,
                           kResultF9, kResultF10, kResultEsc};

constexpr HintLine kAddHints[] = {
    {15, "F9=Save and Return to Main Menu   F10=Save and enter another"},
    {16, "ESC=Abort entry, Return to Main Menu"},
    {18, "Insert DST for:  F1=USA  F2=UK  F3=Europe  F4=Australia"},
};

void draw_add_screen() {
  clear_page(kPage, kYellow, kBlue);
  draw_title(kPage, "Add New Place Entry");
  draw_place_labels(kPage);
  draw_hint_lines(kAddHints);
  show_page(kPage);
}

}  // namespace

void add_place(PlaceDatabase& db, PlaceRecord& record) {
  PlaceFormTable table;
  place_form_table(record, table);
  draw_add_screen();

  for (;;) {
    clear_place_record(record);
    int start_field = kFieldName;
    for (;;) {
      const int result = run_form(table, kPlaceFieldCount, start_field, kAddKeys.text(), 0);
      start_field = kFieldName;
      if (result == kResultEsc) return;
      if (apply_dst_preset(record, result)) continue;
      if (result != kResultF9 && result != kResultF10) continue;

      // An empty name leaves the screen, whichever save key it was.
      if (!is_nonblank(record.name, 40)) return;
      if (!db.writable()) {
        show_form_error(read_only_text(db).c_str());
        continue;
      }
      apply_gmt_default(record);
      const int refused_at = check_time_fields(record);
      if (refused_at != kDstFieldsAccepted) {
        start_field = refused_at;
        continue;
      }
      place_make_sound_key(record);
      place_default_short_name(record);
      place_add_position(db);  // a deleted place's slot, or the end
      if (place_store(db, record, 1) == 1) {
        show_form_error("Record for this Place already on File.");
        continue;
      }
      // On disk before the screen moves on, which is how it tells success.
      db.commit();
      if (result == kResultF9) return;
      break;  // F10: a cleared form for the next place
    }
  }
}
