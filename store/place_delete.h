// Deleted places and the slots they leave. A place is deleted in place: its
// record stays in HL.DAT, its name replaced by byte 0x01 and the record's
// position in digits, so that no form can type that name and no two deleted
// records share one (a rebuild by a program that does not know of deletes
// still succeeds). Both of its index entries and its zone link go. Every
// reader finds places through the indexes, so a deleted one is never seen;
// the rebuild passes deleted records over. A deleted slot is taken by the
// next place added; the free slots are found by a scan of HL.DAT the first
// time an add asks for one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/place_record.h"

// The first byte of a deleted record's name.
constexpr char kDeletedMark = '\x01';

// Whether record is that of a deleted place.
bool place_is_deleted(const PlaceRecord& record);

// Turns record into the deleted record of the slot at position: the name
// is the mark and the position's digits, padded as a name is, the sound key
// that of that name (blank); the other fields stay as they were.
void place_mark_deleted(PlaceRecord& record, int32_t position);

// Deletes the place at position, whose record as stored is record, in one
// step of the rollback journal: the record is marked deleted, its zone
// link dropped, both index entries deleted and the change committed. A
// stop or a fault anywhere before the commit leaves the place whole at the
// next opening. A zone link file that cannot be read or written is left
// as it was.
void place_delete(PlaceDatabase& db, const PlaceRecord& record, int32_t position);

// Where the next place added goes: the lowest free slot, else the end of
// HL.DAT. The data file is positioned there, ready for place_store.
int32_t place_add_position(PlaceDatabase& db);

// The positions that the next count places added take, in order, as
// place_add_position will give them when nothing else changes meanwhile.
std::vector<int32_t> place_add_positions(PlaceDatabase& db, std::size_t count);

// Every place of HL.DAT in file order, deleted ones passed over, read
// through a buffer without the indexes (their positions stay as they
// were); a read fault ends the program.
void place_each(PlaceDatabase& db, const std::function<void(const PlaceRecord& record, int32_t position)>& visit);
