#pragma once

// The bridge's exported entry points, called by the application only.

#include <stdint.h>

#include "zorvik/bridge/bridge_abi.h"
#include "api/engine_export.hpp"

// Starts operation `id` (1 to 127). Takes over `buffer` (allocated by
// engine_vec_new, `capacity` bytes, `written` of them filled) and returns at
// once; the one reply arrives on `port`.
ZV_EXPORT void engine_dispatch(int32_t id, int64_t port, uint8_t* buffer, int32_t capacity, int32_t written);

// Serves no operation; every call is logged and ignored.
ZV_EXPORT void engine_dispatch_sync(void);

// The bridge description's hash, 0x84DD7018.
ZV_EXPORT int32_t engine_content_hash(void);
// Digest of the operation list this library was built from; the application
// refuses to bind when its own differs.
ZV_EXPORT uint32_t engine_operation_list_digest(void);

// Reference counts of FloatArrayHandle object ids; an unknown id is logged
// and ignored.
ZV_EXPORT void engine_handle_retain(uintptr_t object_id);
ZV_EXPORT void engine_handle_release(uintptr_t object_id);

// Argument buffers in the engine's heap.
ZV_EXPORT uint8_t* engine_vec_new(int32_t length);
ZV_EXPORT uint8_t* engine_vec_resize(uint8_t* data, int32_t old_length, int32_t new_length);
ZV_EXPORT void engine_vec_free(uint8_t* data, int32_t length);

// Release routines of posted messages, one per element type, all the same.
ZV_EXPORT void engine_free_zero_copy_buffer_u8(void* context, void* holder);
ZV_EXPORT void engine_free_zero_copy_buffer_i8(void* context, void* holder);
ZV_EXPORT void engine_free_zero_copy_buffer_u16(void* context, void* holder);
ZV_EXPORT void engine_free_zero_copy_buffer_i16(void* context, void* holder);
ZV_EXPORT void engine_free_zero_copy_buffer_u32(void* context, void* holder);
ZV_EXPORT void engine_free_zero_copy_buffer_i32(void* context, void* holder);
ZV_EXPORT void engine_free_zero_copy_buffer_u64(void* context, void* holder);
ZV_EXPORT void engine_free_zero_copy_buffer_i64(void* context, void* holder);
ZV_EXPORT void engine_free_zero_copy_buffer_f32(void* context, void* holder);
ZV_EXPORT void engine_free_zero_copy_buffer_f64(void* context, void* holder);

// Installs the application's posting function; a later call replaces it.
ZV_EXPORT void engine_register_post_function(ZvPostFunction fn);

// Records the application runtime's initialisation data; returns 0.
ZV_EXPORT intptr_t engine_init_host_api(void* data);

// Counts one application instance and returns the function it runs at its
// shutdown; when every counted instance has run it, posting goes silent.
ZV_EXPORT ZvShutdownCallback engine_create_shutdown_callback(void);
