// The end of a compaction that a program did not live to finish
// (PlaceDatabase::compact, database.h). A compaction makes the new data
// file "HL.DAT.NEW" whole first and the new zone link file
// "HLZONES.LNK.NEW" whole after it; once the second is there both are
// renamed over the old files. So at opening, under the lock: both there,
// or the link file alone (the data file renamed already), and the renames
// are finished; the data file alone, and it is thrown away.
#pragma once

#include <string>

// Finishes or throws away what a stopped compaction left in directory.
// True when HL.DAT was replaced (a data file opened before is the old one).
bool compaction_finish(const std::string& directory);
