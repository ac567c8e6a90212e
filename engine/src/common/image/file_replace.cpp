/*
 * Replaces a file by filling a temporary one in the same folder and renaming it over the target,
 * which keeps the rename within one filesystem. A FileReplacement owns both the descriptor and the
 * temporary name, and fd_ >= 0 means that both are still its to clean up. The order is open, any
 * number of writes, then one commit; a failed write or a commit ends the object's use, and later
 * calls return EBADF.
 */
#include "common/image/file_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <cstdio>
#include <string>
#include <utility>

#include "common/image/file_bytes.hpp"

namespace zv::image_utils {

Error save_image_error(const std::string& path, const std::string& cause) {
  return make_error("无法保存图像 " + path + ": " + cause);
}

Error write_file_error(const std::string& path, const std::string& cause) {
  return make_error("无法写入文件 " + path + ": " + cause);
}

namespace {

// Shared by all threads, so two replacements of one path in the same process get different names.
std::atomic<uint64_t> g_counter{0};

// A fresh name beside `path`, created exclusively, so no file planted there
// is ever written through; the umask applies as for any new file.
int create_temp_beside(const std::string& path, std::string& tmp) {
  std::random_device seed;
  for (int attempt = 0; attempt < 16; ++attempt) {
    tmp = path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(g_counter++) + "-" +
          std::to_string(seed());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name collision is worth another try; any other failure returns at once with errno
    // intact for open() to report.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Loops because write() may take fewer bytes than asked: if 4 of 10 go out, the next call starts
// at offset 4 with 6 left.
Status write_all(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(io_error_text(errno));
    done += size_t(n);
  }
  return ok_status();
}

}  // namespace

Result<FileReplacement> FileReplacement::open(const std::string& path) {
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return make_error(io_error_text(EISDIR));
  std::string tmp;
  const int fd = create_temp_beside(path, tmp);
  if (fd < 0) return make_error(io_error_text(errno));
  // The umask has already cut the mode given at creation, so the old mode is set explicitly; the
  // mask drops the file type bits, turning 0100644 into 0644.
  if (exists) ::fchmod(fd, st.st_mode & 07777);
  return FileReplacement(path, std::move(tmp), fd);
}

// Leaves -1 in the source, so its destructor neither closes the descriptor nor deletes the file
// that now belongs to the new object.
FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : path_(std::move(other.path_)), tmp_(std::move(other.tmp_)), fd_(std::exchange(other.fd_, -1)) {}

FileReplacement::~FileReplacement() { discard(); }

void FileReplacement::discard() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(tmp_.c_str());
  fd_ = -1;
}

Status FileReplacement::write(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return make_error(io_error_text(EBADF));
  Status written = write_all(fd_, bytes);
  if (!written) discard();
  return written;
}

Status FileReplacement::commit() {
  if (fd_ < 0) return make_error(io_error_text(EBADF));
  // Synced before the rename, so that the target name does not come to point at data that has not
  // reached the disk.
  Status done = ::fsync(fd_) == 0 ? ok_status() : Status(make_error(io_error_text(errno)));
  // Ownership is given up before close(), so the destructor cannot close the same number again,
  // even when a step below fails.
  const int fd = std::exchange(fd_, -1);
  // Closes even after a failed sync, but keeps the first error.
  if (::close(fd) != 0 && done) done = make_error(io_error_text(errno));
  if (done && std::rename(tmp_.c_str(), path_.c_str()) != 0) done = make_error(io_error_text(errno));
  if (!done) ::unlink(tmp_.c_str());
  return done;
}

Status replace_file_contents(const std::string& path, std::span<const uint8_t> bytes) {
  Result<FileReplacement> file = FileReplacement::open(path);
  if (!file) return file.error();
  // On this early return the temporary file is already gone, as write() discards it on failure.
  if (Status s = file->write(bytes); !s) return s;
  return file->commit();
}

}  // namespace zv::image_utils
