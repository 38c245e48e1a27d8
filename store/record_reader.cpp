/*
 * Serves HL.DAT's records in file order from a buffer that refill fills by pread. Each record's
 * position is worked out from where the buffer ends in the file.
 */
#include "store/record_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

bool RecordReader::next(PlaceRecord& record, int32_t& position) {
  if (taken_ == filled_) {
    if (offset_ >= end_ || failed_) return false;
    if (!refill()) return false;
  }
  std::memcpy(&record, buffer_ + taken_, kPlaceRecordSize);
  // offset_ lies just past the buffered bytes, so with 182 bytes filled, none taken and offset_ at
  // 182, this record is at position 0.
  position = static_cast<int32_t>(offset_ - static_cast<int64_t>(filled_ - taken_));
  taken_ += kPlaceRecordSize;
  return true;
}

bool RecordReader::refill() {
  const auto wanted = static_cast<std::size_t>(std::min<int64_t>(sizeof buffer_, end_ - offset_));
  std::size_t got = 0;
  while (got < wanted) {
    const ssize_t count = pread(fd_, buffer_ + got, wanted - got, offset_ + static_cast<off_t>(got));
    if (count <= 0) {
      failed_ = true;
      error_number_ = count < 0 ? errno : 0;
      return false;
    }
    got += static_cast<std::size_t>(count);
  }
  offset_ += static_cast<int64_t>(wanted);
  filled_ = wanted;
  taken_ = 0;
  return true;
}
