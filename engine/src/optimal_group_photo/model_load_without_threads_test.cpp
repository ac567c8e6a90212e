// A model the photo import needs, loaded in a process that cannot start a
// thread: the load fails with a Chinese text and the process goes on, where
// the runtime used to abort it. The threads are refused by a stand-in for
// pthread_create in this program (which the runtime's library binds to
// first); the sanitizers bring their own, so their builds skip the test.

#include <dlfcn.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZV_OWN_PTHREAD_CREATE 0
#else
#define ZV_OWN_PTHREAD_CREATE 1
#endif

namespace {
std::atomic<bool> g_refuse_new_threads{false};
}  // namespace

#if ZV_OWN_PTHREAD_CREATE
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  if (g_refuse_new_threads.load() || !real) return EAGAIN;
  return real(thread, attr, start, arg);
}
#endif

namespace zv::optimal_group_photo {
namespace {

bool has_chinese(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0xE4 && c <= 0xE9) return true;
  return false;
}

// Exit codes of the child: 0 refused with a Chinese text, 2 loaded anyway,
// 3 refused without one.
[[noreturn]] void load_without_threads() {
  const std::string model = inference_testing::model_path("face_detection.onnx");
  // The death test matches what the child writes; the engine's log is not its business.
  const int quiet = open("/dev/null", O_WRONLY);
  if (quiet >= 0) dup2(quiet, STDERR_FILENO);
  g_refuse_new_threads.store(true);
  const Status loaded = api::load_model("face_detection", model, "");
  g_refuse_new_threads.store(false);
  if (loaded.ok()) _exit(2);
  _exit(has_chinese(loaded.message()) ? 0 : 3);
}

TEST(ModelLoadWithoutThreads, FailsItsCallWithAChineseTextInsteadOfAborting) {
  if (!ZV_OWN_PTHREAD_CREATE) GTEST_SKIP() << "the sanitizers own pthread_create";
  // A fresh process, in which the runtime has started no thread yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(load_without_threads(), ::testing::ExitedWithCode(0), ::testing::A<const std::string&>());
}

}  // namespace
}  // namespace zv::optimal_group_photo
