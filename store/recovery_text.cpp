/*
 * Builds the sentences that report a rebuild of the indexes. recovery_lines picks the sentence for
 * the reason, then adds the count of places, the partial tail when one was set aside, and one
 * sentence for each renamed place. place_at and quoted build the shared pieces of each sentence.
 */
#include "store/recovery_text.h"

namespace {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

std::string place_at(int32_t position, const std::string& name) {
  return "the place at position " + std::to_string(position) + ", " + quoted(name);
}

}  // namespace

std::string partial_tail_text(const PartialTail& tail) {
  return "HL.DAT ended in a partial record: its last " + std::to_string(tail.size) +
         " bytes, from position " + std::to_string(tail.position) + ", are set aside in " +
         tail.kept_in + ".";
}

std::string same_name_text(const SameName& same) {
  std::string text = place_at(same.position, same.name) + ", has the same name as " +
                     place_at(same.first_position, same.first_name) + ".";
  // place_at begins in lower case for use mid-sentence, so its first letter is raised when it
  // opens a sentence.
  text[0] = 'T';
  return text;
}

std::string renamed_text(const SameName& same) {
  std::string text = place_at(same.position, same.name) + ", is now " + quoted(same.new_name) +
                     ": its name was that of " + place_at(same.first_position, same.first_name) +
                     ".";
  text[0] = 'T';
  return text;
}

std::vector<std::string> recovery_lines(const RecoveryReport& report) {
  std::vector<std::string> lines;
  switch (report.reason) {
    case RecoveryReason::none:
      // An opening without a rebuild reports nothing, not even the count of places.
      return lines;
    case RecoveryReason::unclean_shutdown:
      lines.push_back("The database was not closed in order: its indexes were rebuilt.");
      break;
    case RecoveryReason::partial_record:
      lines.push_back("HL.DAT did not end on a whole record: the indexes were rebuilt.");
      break;
    case RecoveryReason::rolled_back:
      lines.push_back(
          "A change that was cut short was taken back: its places are as they were before it, "
          "and the indexes were rebuilt.");
      break;
    case RecoveryReason::entry_count:
      lines.push_back("The indexes did not hold one entry for each place: they were rebuilt.");
      break;
  }
  const int64_t places = report.rebuild.records;
  // One place takes the singular: "1 place is in both indexes."
  lines.push_back(std::to_string(places) + (places == 1 ? " place is" : " places are") +
                  " in both indexes.");
  // A negative tail position means HL.DAT ended on a whole record, so there is no partial record
  // to report.
  if (report.rebuild.tail.position >= 0) lines.push_back(partial_tail_text(report.rebuild.tail));
  for (const SameName& same : report.rebuild.same_names) lines.push_back(renamed_text(same));
  return lines;
}
