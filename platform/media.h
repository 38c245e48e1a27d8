// The removable-medium probe: whether a directory lies on a removable block
// device (as sysfs reports it) and whether its medium can be read and
// written. Answers are errno values (0: fine), so the caller chooses its own
// words; ENOMEDIUM means no medium, EROFS a read-only one. The real probe
// asks sysfs and the file system; tests install a FakeMedia.
#pragma once

#include <deque>
#include <string>

namespace platform {

class MediaProbe {
 public:
  virtual ~MediaProbe() = default;
  // True when directory lies on a block device that sysfs marks removable.
  virtual bool removable(const std::string& directory) = 0;
  // 0 when the medium holding directory is present and can be read.
  virtual int read_status(const std::string& directory) = 0;
  // 0 when files on the medium can be written; EROFS when it is read-only.
  virtual int write_status(const std::string& directory) = 0;
};

// The probe in use: the sysfs one unless a test installed another.
MediaProbe& media();
// Installs a probe (tests); nullptr restores the sysfs one. Gives back the
// replacement in use before.
MediaProbe* media_use(MediaProbe* replacement);

// A probe for tests: answers from its fields, one answer per attempt from
// the queues while they last, and counts the attempts.
class FakeMedia : public MediaProbe {
 public:
  bool removable(const std::string&) override { return is_removable; }
  int read_status(const std::string&) override;
  int write_status(const std::string&) override;

  bool is_removable = true;
  std::deque<int> read_answers;   // taken first, one per attempt
  std::deque<int> write_answers;
  int read_error = 0;             // the answer once the queue is empty
  int write_error = 0;
  int reads = 0, writes = 0;
};

}  // namespace platform
