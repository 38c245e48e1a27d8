// Reading HL.DAT in file order: the complete records, each with its
// position, through a buffer of 64 KiB, so that a scan of every record
// (the rebuild, the free-slot scan, compaction) costs a read call per 64 KiB
// rather than one per record. A failed read ends the records; failed() then
// tells, and error_number() why (0: the file ended early).
#pragma once

#include <cstddef>
#include <cstdint>

#include "store/place_record.h"

class RecordReader {
 public:
  // The first records complete records of the file open as fd.
  RecordReader(int fd, int64_t records) : fd_(fd), end_(records * kPlaceRecordSize) {}

  // The next record and its position; false after the last one.
  bool next(PlaceRecord& record, int32_t& position);
  bool failed() const { return failed_; }
  int error_number() const { return error_number_; }

 private:
  bool refill();

  int fd_;
  int64_t end_;
  bool failed_ = false;
  int error_number_ = 0;
  int64_t offset_ = 0;
  uint8_t buffer_[64 * 1024 / kPlaceRecordSize * kPlaceRecordSize];
  std::size_t filled_ = 0;
  std::size_t taken_ = 0;
};
