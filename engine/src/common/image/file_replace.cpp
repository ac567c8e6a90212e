#include "common/image/file_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string>
#include <cstdio>

#include "common/image/file_bytes.hpp"

namespace zv::image_utils {

namespace {

std::atomic<uint64_t> g_counter{0};

// A fresh name beside `path`, created exclusively, so no file planted there
// is ever written through; the umask applies as for any new file.
int create_temp_beside(const std::string& path, std::string& tmp) {
  std::random_device seed;
  for (int attempt = 0; attempt < 16; ++attempt) {
    tmp = path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(g_counter++) + "-" +
          std::to_string(seed());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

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

Status replace_file_contents(const std::string& path, std::span<const uint8_t> bytes) {
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return make_error(io_error_text(EISDIR));
  std::string tmp;
  const int fd = create_temp_beside(path, tmp);
  if (fd < 0) return make_error(io_error_text(errno));
  if (exists) ::fchmod(fd, st.st_mode & 07777);
  Status written = write_all(fd, bytes);
  if (written && ::fsync(fd) != 0) written = make_error(io_error_text(errno));
  if (::close(fd) != 0 && written) written = make_error(io_error_text(errno));
  if (written && std::rename(tmp.c_str(), path.c_str()) != 0) written = make_error(io_error_text(errno));
  if (!written) ::unlink(tmp.c_str());
  return written;
}

}  // namespace zv::image_utils
