#pragma once

// Plugging an operation's work into the bridge.
//
// Every operation id (operation_list.def) answers "not available in this
// build" until a module registers its handler from its own .cpp file:
//
//   #include "api/operation_registry.hpp"
//
//   namespace {
//   // Runs on the caller's thread: decode the arguments in wire order and
//   // return the job. Throwing (a short read, bad UTF-8) ends the call with a
//   // fault reply; the dispatcher checks that every written byte was read.
//   zv::bridge::Work decode_get_image_dimensions(zv::bridge::ArgReader& in) {
//     std::string path = in.string();
//     return [path = std::move(path)] {
//       // Runs on a job thread; return exactly one reply message.
//       zv::Result<zv::bridge::ImageDimensions> dims = get_image_dimensions(path);
//       return zv::bridge_codec::encode_result_image_dimensions(dims);
//     };
//   }
//   }  // namespace
//   ZV_REGISTER_OPERATION(image_utils_get_image_dimensions, decode_get_image_dimensions);
//
// Arguments: ArgReader reads primitives (u8, boolean, i32, u32, i64, u64, f32,
// f64), string, bytes, list_f32/list_i32/list_u64/list_string, and composite
// forms through list(read) and optional(read). Results: the outcome encoders
// (bridge/outcome_encoders.hpp: encode_result_unit, encode_result_string,
// encode_outcome(result, builder), ...) or the ok builders of
// bridge/result_messages.hpp; an ordinary failure is a zv::Error in the
// Result, never an exception.
//
// Progress: read the sink at its place (`zv::bridge::StreamSink sink =
// in.sink();`), capture it in the job and post items with
// `sink.add(zv::bridge_codec::wire_message_ok_cluster_progress(item))` or the
// builders of bridge/progress.hpp, from any thread. The end-of-stream message
// is posted when the job's last copy of the sink is dropped (right after the
// work returns, before the reply), so do not keep copies beyond the work.

#include <cstdint>

#include "api/operation_id.hpp"
#include "bridge/arg_reader.hpp"
#include "bridge/outcome_encoders.hpp"
#include "bridge/result_messages.hpp"
#include "bridge/stream_sink.hpp"
#include "bridge/unique_function.hpp"
#include "bridge/wire_writer.hpp"

namespace zv::bridge {

// The job of one call: runs once on a job thread and returns its reply.
using Work = UniqueFunction<Message()>;

// The wire entry of one operation: decodes the arguments, returns the job.
using Decoder = Work (*)(ArgReader&);

// Installs the handler of `id`. A second handler for the same id is refused
// (false, logged); the first one stays.
bool register_operation(OperationId id, Decoder decoder);

// Null when no handler is registered (or the id is outside 1 to 127).
Decoder find_operation(std::int32_t id);

// Number of refused second registrations, for tests.
int registration_conflicts();

// Tests only: swaps the handler of `id` (null removes it) and returns the
// previous one so the test can put it back.
Decoder testing_replace_operation(OperationId id, Decoder decoder);

struct OperationRegistrar {
  OperationRegistrar(OperationId id, Decoder decoder) { register_operation(id, decoder); }
};

}  // namespace zv::bridge

#define ZV_REGISTER_OPERATION(name, decoder)                                                          \
  static const ::zv::bridge::OperationRegistrar zv_operation_registrar_##name(::zv::bridge::OperationId::name, \
                                                                            decoder)
