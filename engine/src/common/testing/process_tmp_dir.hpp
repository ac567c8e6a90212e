#pragma once

// A test folder of this process's own, removed when the process ends. Every
// test runs in a process of its own and CTest runs them side by side: a
// shared folder lets one test's files be rewritten under another, and
// per-process folders would otherwise pile up in the build folder.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace zv::testing_tmp {

inline const std::string& process_tmp_root() {
  struct ProcessFolder {
    std::string path = std::string(ZV_TEST_TMP_DIR) + "/p" + std::to_string(::getpid());
    ~ProcessFolder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  // Made before anything that writes into it, so it is removed after them.
  static const ProcessFolder folder;
  return folder.path;
}

// <process folder>/<name>, made if missing.
inline std::string process_tmp_dir(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(process_tmp_root()) / name;
  std::filesystem::create_directories(dir);
  return dir.string();
}

}  // namespace zv::testing_tmp
