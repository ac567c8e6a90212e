#include "api/engine_exports.hpp"

#include "api/operation_id.hpp"

#include <atomic>
#include <chrono>
#include <string>

#include "bridge/bridge_log.hpp"
#include "bridge/byte_buffer.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/float_array_pool.hpp"
#include "bridge/job_pool.hpp"
#include "bridge/message_post.hpp"
#include "common/system/system_flags.hpp"
#include "common/system/working_set.hpp"

namespace {

// At the library's load, before any thread of the engine has allocated.
__attribute__((constructor)) void bound_heap_at_load() { zv::system::bound_allocator_arenas(); }

std::atomic<void*> g_host_api{nullptr};
std::atomic<int> g_live_instances{0};

// Long enough for a photo's analysis to reach its next model step.
constexpr std::chrono::seconds kJobsEndWait{30};

// After the last instance the process exits and destroys the engine's static
// state: jobs still running must end first. Their model steps fail from now
// on, queued jobs never start, and nobody hears their replies.
void on_application_shutdown(void* /*unused*/) {
  if (g_live_instances.fetch_sub(1) != 1) return;
  zv::bridge::silence_posting();
  zv::system::set_engine_stopping(true);
  if (zv::bridge::JobPool* pool = zv::bridge::JobPool::existing()) pool->close(kJobsEndWait);
}

}  // namespace

void engine_dispatch(int32_t id, int64_t port, uint8_t* buffer, int32_t capacity, int32_t written) {
  zv::bridge::dispatch(id, port, buffer, capacity, written);
}

void engine_dispatch_sync(void) { zv::bridge::log_warning("engine_dispatch_sync serves no operation"); }

int32_t engine_content_hash(void) { return ZV_BRIDGE_CONTENT_HASH; }

uint32_t engine_operation_list_digest(void) { return zv::bridge::operation_list_digest(); }

void engine_handle_retain(uintptr_t object_id) {
  if (!zv::bridge::FloatArrayPool::instance().retain(object_id)) {
    zv::bridge::log_warning("retain of unknown float array handle " + std::to_string(object_id) + " ignored");
  }
}

void engine_handle_release(uintptr_t object_id) {
  if (!zv::bridge::FloatArrayPool::instance().release(object_id)) {
    zv::bridge::log_warning("release of unknown float array handle " + std::to_string(object_id) + " ignored");
  }
}

uint8_t* engine_vec_new(int32_t length) { return zv::bridge::byte_buffer_new(length); }

uint8_t* engine_vec_resize(uint8_t* data, int32_t old_length, int32_t new_length) {
  return zv::bridge::byte_buffer_resize(data, old_length, new_length);
}

void engine_vec_free(uint8_t* data, int32_t length) { zv::bridge::byte_buffer_free(data, length); }

#define ZV_ZERO_COPY_FREE(suffix)                                            \
  void engine_free_zero_copy_buffer_##suffix(void* context, void* holder) { \
    zv::bridge::release_posted_message(context, holder);                    \
  }
ZV_ZERO_COPY_FREE(u8)
ZV_ZERO_COPY_FREE(i8)
ZV_ZERO_COPY_FREE(u16)
ZV_ZERO_COPY_FREE(i16)
ZV_ZERO_COPY_FREE(u32)
ZV_ZERO_COPY_FREE(i32)
ZV_ZERO_COPY_FREE(u64)
ZV_ZERO_COPY_FREE(i64)
ZV_ZERO_COPY_FREE(f32)
ZV_ZERO_COPY_FREE(f64)
#undef ZV_ZERO_COPY_FREE

void engine_register_post_function(ZvPostFunction fn) { zv::bridge::set_post_function(fn); }

intptr_t engine_init_host_api(void* data) {
  zv::system::bound_allocator_arenas();
  g_host_api.store(data);
  return 0;
}

ZvShutdownCallback engine_create_shutdown_callback(void) {
  g_live_instances.fetch_add(1);
  return &on_application_shutdown;
}
