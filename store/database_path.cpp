#include "store/database_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

std::string database_path(const std::string& directory, const char* canonical_name) {
  std::string found;
  if (DIR* dir = opendir(directory.empty() ? "." : directory.c_str())) {
    while (const dirent* item = readdir(dir)) {
      if (strcasecmp(item->d_name, canonical_name) != 0) continue;
      // Of several spellings the canonical one wins, then the first in byte
      // order, so that the choice does not depend on directory order.
      const std::string name = item->d_name;
      if (name == canonical_name || found.empty() || (found != canonical_name && name < found))
        found = name;
    }
    closedir(dir);
  }
  return directory + (found.empty() ? std::string(canonical_name) : found);
}

std::string directory_text(const std::string& typed) {
  if (!typed.empty() && typed.back() == '/') return typed;
  return typed + "/";
}

int sync_directory(const std::string& directory) {
  const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error_number = fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error_number;
}
