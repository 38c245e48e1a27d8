#include "platform/media.h"

#include <cerrno>
#include <fstream>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

// The sysfs folder of the whole disk that holds directory ("" when the
// directory is not on a block device sysfs knows).
std::string disk_folder(const std::string& directory) {
  struct stat status;
  if (stat(directory.c_str(), &status) != 0) return "";
  const std::string link = "/sys/dev/block/" + std::to_string(major(status.st_dev)) + ":" +
                           std::to_string(minor(status.st_dev));
  char resolved[4096];
  if (realpath(link.c_str(), resolved) == nullptr) return "";
  std::string folder = resolved;
  // A partition's attributes of interest live on its disk, one level up.
  if (access((folder + "/partition").c_str(), F_OK) == 0)
    folder = folder.substr(0, folder.rfind('/'));
  return folder;
}

// The first word of a sysfs attribute, "" when it cannot be read.
std::string attribute(const std::string& folder, const char* name) {
  std::ifstream in(folder + "/" + name);
  std::string word;
  in >> word;
  return word;
}

class SysfsMedia : public MediaProbe {
 public:
  bool removable(const std::string& directory) override {
    const std::string folder = disk_folder(directory);
    return !folder.empty() && attribute(folder, "removable") == "1";
  }

  int read_status(const std::string& directory) override {
    // A card reader or drive without a medium reports a size of 0.
    const std::string folder = disk_folder(directory);
    if (!folder.empty() && attribute(folder, "size") == "0") return ENOMEDIUM;
    struct statvfs fs;
    if (statvfs(directory.c_str(), &fs) != 0) return errno;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return errno;
    errno = 0;
    readdir(dir);
    const int error = errno;
    closedir(dir);
    return error;
  }

  int write_status(const std::string& directory) override {
    struct statvfs fs;
    if (statvfs(directory.c_str(), &fs) != 0) return errno;
    if (fs.f_flag & ST_RDONLY) return EROFS;
    const std::string folder = disk_folder(directory);
    if (!folder.empty() && attribute(folder, "ro") == "1") return EROFS;
    return 0;
  }
};

SysfsMedia g_sysfs;
MediaProbe* g_media = nullptr;

int answer(std::deque<int>& answers, int otherwise) {
  if (answers.empty()) return otherwise;
  const int first = answers.front();
  answers.pop_front();
  return first;
}

}  // namespace

MediaProbe& media() { return g_media != nullptr ? *g_media : g_sysfs; }
MediaProbe* media_use(MediaProbe* replacement) {
  MediaProbe* const previous = g_media;
  g_media = replacement;
  return previous;
}

int FakeMedia::read_status(const std::string&) {
  ++reads;
  return answer(read_answers, read_error);
}

int FakeMedia::write_status(const std::string&) {
  ++writes;
  return answer(write_answers, write_error);
}

}  // namespace platform
