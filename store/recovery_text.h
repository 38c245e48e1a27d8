// What a rebuild of the indexes did, in sentences that any program can
// show: horalis on its screen, horafix and the tools on their console.
// Places are named as stored, with their record positions.
#pragma once

#include <string>
#include <vector>

#include "store/database.h"

// "HL.DAT ended in a partial record: its last 45 bytes, from position 182,
// are set aside in DIR/HL.DAT.partial-182."
std::string partial_tail_text(const PartialTail& tail);

// "The place at position 182, "LIMA", has the same name as the place at
// position 0, "Lima"."
std::string same_name_text(const SameName& same);

// "The place at position 182, "LIMA", is now "LIMA (2)": its name was
// that of the place at position 0, "Lima"."
std::string renamed_text(const SameName& same);

// Every sentence of a recovery at opening: why the indexes were rebuilt,
// how many places they hold, the partial record set aside and each place
// renamed. None when the indexes were opened as they were.
std::vector<std::string> recovery_lines(const RecoveryReport& report);
