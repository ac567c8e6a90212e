#include "api/engine_version.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

// The application binds the library by name from the program's folder, so the
// shared object must load and show its exports there.
TEST(EngineLibrary, LoadsFromProgramFolderAndShowsExports) {
  const std::string path = std::string(ZV_BIN_DIR) + "/libzorvik_ai_native.so";
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto fn = reinterpret_cast<const char* (*)()>(dlsym(lib, "engine_build_version"));
  ASSERT_NE(fn, nullptr);
  EXPECT_STREQ(fn(), "1.0.0");
  EXPECT_EQ(dlsym(lib, "zv_internal_not_exported"), nullptr);
  dlclose(lib);
}
