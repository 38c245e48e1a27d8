/*
 * Reads and replaces the small files beside the database through plain POSIX calls. side_file_read
 * opens the file without blocking, refuses anything but a regular file and reads it whole; a
 * missing file comes back as absent, not as failed. side_file_replace writes a temporary file in
 * the same folder, gives it the mode of the file it replaces or of the data file, writes it, syncs
 * it when asked, renames it over the target and then syncs the folder. Around close and unlink,
 * errno is saved and put back, so messages and callers see the code of the call that failed.
 */
#include "store/side_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "store/database_path.h"

namespace {

constexpr mode_t kDefaultMode = 0644;

// strerror reads errno as it is now, so a caller must put back the failing call's errno before
// building the message.
std::string system_error(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// The whole of fd, or false with errno set.
bool read_all(int fd, std::vector<uint8_t>& bytes) {
  uint8_t block[4096];
  for (;;) {
    const ssize_t count = read(fd, block, sizeof block);
    // An interrupted read is tried again; any other error ends the read with errno left as the
    // read set it.
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A count of 0 is end of file. Bytes are appended, so side_file_read clears the vector first.
    if (count == 0) return true;
    bytes.insert(bytes.end(), block, block + count);
  }
}

bool write_all(int fd, const std::vector<uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop resumes at done until every byte is out.
    const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(count);
  }
  return true;
}

// Whoever may change the database may change the files beside it.
mode_t new_file_mode(const std::string& path, const std::string& directory) {
  struct stat status;
  // The target's own mode wins, then the data file's; 07777 keeps the permission, set-id and
  // sticky bits and drops the file type bits.
  if (stat(path.c_str(), &status) == 0 ||
      stat(database_path(directory, kDataFileName).c_str(), &status) == 0)
    return status.st_mode & 07777;
  return kDefaultMode;
}

}  // namespace

SideFileRead side_file_read(const std::string& directory, const SideFile& file,
                            std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  const std::string what = file.what;
  const std::string path = database_path(directory_text(directory), file.canonical_name);
  // O_NONBLOCK makes opening a FIFO return at once instead of waiting for a writer; O_CLOEXEC
  // keeps the descriptor out of child processes.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return SideFileRead::absent;
    error = system_error("Cannot open " + what, path);
    return SideFileRead::failed;
  }
  struct stat status;
  const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  const bool whole = regular && read_all(fd, bytes);
  // Saved before close, which may change errno.
  const int read_errno = errno;
  close(fd);
  if (!regular) {
    std::string sentence = what;
    // The message starts a sentence: "the zone link file" becomes "The zone link file ... is not a
    // regular file."
    if (!sentence.empty()) sentence[0] = static_cast<char>(std::toupper(sentence[0]));
    error = sentence + " " + path + " is not a regular file.";
    return SideFileRead::failed;
  }
  if (!whole) {
    errno = read_errno;
    error = system_error("Cannot read " + what, path);
    return SideFileRead::failed;
  }
  return SideFileRead::read;
}

SideFileWrite side_file_replace(const std::string& directory, const SideFile& file,
                                const std::vector<uint8_t>& bytes, std::string& error, bool sync,
                                const char* exact_name) {
  const std::string what = file.what;
  const std::string folder = directory_text(directory);
  const std::string path =
      exact_name != nullptr ? folder + exact_name : database_path(folder, file.canonical_name);
  // The temporary file sits in the target's folder so that rename stays on one file system;
  // mkstemp replaces the six X's and creates the file.
  std::string temporary = folder + "." + file.canonical_name + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    error = system_error("Cannot write " + what + " in", folder);
    return SideFileWrite::failed;
  }
  // A failed fchmod skips the write, and fsync runs only with sync, because the && short-circuits.
  const bool written = fchmod(fd, new_file_mode(path, folder)) == 0 && write_all(fd, bytes) &&
                       (!sync || fsync(fd) == 0);
  const int write_errno = errno;
  // close is checked even after a failed write, and rename is tried only once the bytes are out
  // and closed, so the target is never left half written.
  if (close(fd) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0) {
    if (!written) errno = write_errno;
    error = system_error("Cannot write " + what, path);
    const int failed_errno = errno;  // kept for callers that report it
    // A failed rename leaves the temporary file behind, so it is removed here. errno is kept
    // because unlink may change it.
    unlink(temporary.c_str());
    errno = failed_errno;
    return SideFileWrite::failed;
  }
  if (!sync) return SideFileWrite::replaced;
  // The rename reaches the disk with the directory.
  if (const int sync_errno = sync_directory(folder); sync_errno != 0) {
    errno = sync_errno;
    error = system_error("Cannot sync the directory", folder);
    // The new file is already in place here; only its survival of a power cut is in doubt.
    return SideFileWrite::not_synced;
  }
  return SideFileWrite::replaced;
}
