// Menu choice 1: new places typed into the place form, or taken from the
// world's cities (F5), written to HL.DAT (in the slot of a deleted place,
// else at its end) and entered in both indexes, one after another. A place
// taken from a city is linked to its zone and keeps its country. A horalis
// that only reads the database refuses the save with the reason, and the
// form keeps what was typed.
#include <optional>
#include <string>

#include "console/field_editor.h"
#include "console/screen.h"
#include "screens/city_find.h"
#include "screens/place_form.h"
#include "screens/screens.h"
#include "store/place_delete.h"
#include "store/text_util.h"

namespace {

constexpr int kPage = 1;
// F1-F4 the presets, F5 find a city, F9 save and return, F10 save and
// enter another.
constexpr int kFindCityKey = kResultF5;
// The report of a zone link file that cannot be written.
constexpr int kSectionLinkSave = 101;
constexpr KeyMask kAddKeys{kResultF1, kResultF2, kResultF3, kResultF4, kFindCityKey,
                           kResultF9, kResultF10, kResultEsc};

constexpr HintLine kAddHints[] = {
    {15, "F9=Save and Return to Main Menu   F10=Save and enter another"},
    {16, "ESC=Abort entry, Return to Main Menu   F5=Find city"},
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
  ScreenNameBeside screen_name(db.directory());

  for (;;) {
    clear_place_record(record);
    std::optional<TakenCity> taken;
    int start_field = kFieldName;
    for (;;) {
      screen_name.draw(record);
      draw_taken_zone(record, taken);
      const int result =
          run_form(table, kPlaceFieldCount, start_field, kAddKeys.text(), 0, screen_name.when_left(record));
      start_field = kFieldName;
      if (result == kResultEsc) return;
      if (apply_dst_preset(record, result)) continue;
      if (result == kFindCityKey) {
        find_and_take_city(db, record, -1, taken);
        continue;
      }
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
      const int32_t position = place_add_position(db);  // a deleted place's slot, or the end
      // A city's link before its record, in the step that writes it: a
      // fault takes back both.
      const bool linked = !taken || link_taken_city(db, record, position, *taken, kSectionLinkSave);
      if (place_store(db, record, 1) == 1) {
        if (taken) forget_taken_city(db, position, kSectionLinkSave);
        show_form_error("Record for this Place already on File.");
        continue;
      }
      // On disk before the screen moves on, which is how it tells success.
      db.commit();
      if (taken) screen_name.reload();
      if (!linked) show_form_notice("HLZONES.LNK is damaged or unreadable: the place is saved without its link.",
                                    kYellow, kBlue);
      if (result == kResultF9) return;
      break;  // F10: a cleared form for the next place
    }
  }
}
