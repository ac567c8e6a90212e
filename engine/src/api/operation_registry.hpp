#pragma once

// Adding an operation to the bridge:
//
// 1. Add its line to zorvik/bridge/operation_list.def (id, name, whether it
//    can fail, result type, argument types in wire order; a new record goes
//    to zorvik/bridge/records.hpp with its ZV_WIRE_FIELDS list). The
//    application's typed call engineCall<EngineOp::name>(...) exists from then
//    on, and the engine answers "not available" until step 2.
// 2. Write the work function in the module and register it from the
//    module's .cpp file:
//
//      #include "api/operation_registry.hpp"
//
//      zv::Result<zv::bridge::ImageDimensions> get_image_dimensions(std::string path);
//      ZV_OPERATION_WORK(image_utils_get_image_dimensions, get_image_dimensions);
//
// The work function takes the listed arguments in order (by value or const
// reference); a Sink<Item> argument arrives as a zv::bridge::ProgressSink<Item>
// whose post(item) sends one item from any thread; its end-of-stream goes
// out when the work returns. It returns the result type (Unit: void), or a
// zv::Result of it when the operation can fail; an ordinary failure is a
// zv::Error, never an exception. Arguments are decoded on the caller's
// thread; the work runs on a job thread. Nothing else of the bridge changes.

#include <cstdint>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "api/operation_id.hpp"
#include "bridge/arg_reader.hpp"
#include "bridge/face_parsing_data.hpp"
#include "bridge/result_messages.hpp"
#include "bridge/stream_sink.hpp"
#include "bridge/unique_function.hpp"
#include "bridge/wire_writer.hpp"
#include "common/result.hpp"

namespace zv::bridge {

// The job of one call: runs once on a job thread and returns its reply.
using Work = UniqueFunction<Message()>;

// The wire entry of one operation: decodes the arguments, returns the job.
using Decoder = Work (*)(ArgReader&);

// How the engine holds each listed argument type.
template <typename T>
struct EngineArg {
  using type = T;
};
template <typename Item>
struct EngineArg<Sink<Item>> {
  using type = ProgressSink<Item>;
};

template <typename Args>
struct EngineArgsOf;
template <typename... T>
struct EngineArgsOf<std::tuple<T...>> {
  using type = std::tuple<typename EngineArg<T>::type...>;
  // Braced initialisation reads the arguments in wire order.
  static type decode(ArgReader& in) { return type{decode_one<T>(in)...}; }
  template <typename U>
  static typename EngineArg<U>::type decode_one(ArgReader& in) {
    if constexpr (kIsSink<U>) {
      return typename EngineArg<U>::type(in.sink());
    } else {
      return in.read<U>();
    }
  }
};

// The decoded arguments of operation `Id`.
template <OperationId Id>
using EngineArgs = typename EngineArgsOf<typename Operation<Id>::Args>::type;

template <OperationId Id>
EngineArgs<Id> decode_arguments(ArgReader& in) {
  return EngineArgsOf<typename Operation<Id>::Args>::decode(in);
}

template <typename T>
inline constexpr bool kIsResult = false;
template <typename T>
inline constexpr bool kIsResult<zv::Result<T>> = true;

// The success reply of operation `Id` for a value the work returned.
template <OperationId Id, typename V>
Message ok_reply(const V& value) {
  using R = typename Operation<Id>::Result;
  if constexpr (std::is_same_v<R, Unit>) {
    return bridge_codec::wire_message_ok_unit();
  } else {
    return bridge_codec::ok_message<R>(value);
  }
}

// Runs the work with the decoded arguments and encodes its outcome.
template <OperationId Id, auto Fn>
Message run_work(EngineArgs<Id>& args) {
  using Out = decltype(std::apply(Fn, std::move(args)));
  if constexpr (std::is_void_v<Out>) {
    static_assert(std::is_same_v<typename Operation<Id>::Result, Unit>, "only a unit operation returns nothing");
    std::apply(Fn, std::move(args));
    return bridge_codec::wire_message_ok_unit();
  } else if constexpr (kIsResult<Out>) {
    static_assert(Operation<Id>::fallible, "an operation without an error reply cannot return an error");
    Out outcome = std::apply(Fn, std::move(args));
    if (!outcome.ok()) return bridge_codec::wire_message_err_text(outcome.error());
    return ok_reply<Id>(outcome.value());
  } else {
    return ok_reply<Id>(std::apply(Fn, std::move(args)));
  }
}

// The wire entry derived for operation `Id` and its work function.
template <OperationId Id, auto Fn>
Work bind_work(ArgReader& in) {
  return [args = decode_arguments<Id>(in)]() mutable { return run_work<Id, Fn>(args); };
}

// Installs the handler of `id`. A second handler for the same id is refused
// (false, logged); the first one stays.
bool register_operation(OperationId id, Decoder decoder);

// Null when no handler is registered (or the id is outside 1 to 127).
Decoder find_operation(std::int32_t id);

// Decodes and drops the arguments of `id` (1 to 127): how an operation
// without work checks its call.
void check_arguments(std::int32_t id, ArgReader& in);

// Number of refused second registrations, for tests.
int registration_conflicts();

// Tests only: swaps the handler of `id` (null removes it) and returns the
// previous one so the test can put it back.
Decoder testing_replace_operation(OperationId id, Decoder decoder);

struct OperationRegistrar {
  OperationRegistrar(OperationId id, Decoder decoder) { register_operation(id, decoder); }
};

}  // namespace zv::bridge

#define ZV_OPERATION_WORK(name, work)                                                  \
  static const ::zv::bridge::OperationRegistrar zv_operation_registrar_##name(         \
      ::zv::bridge::OperationId::name, &::zv::bridge::bind_work<::zv::bridge::OperationId::name, work>)

// A hand-written wire entry: only for tests that need to see the raw reader.
#define ZV_REGISTER_OPERATION(name, decoder)                                                          \
  static const ::zv::bridge::OperationRegistrar zv_operation_registrar_##name(::zv::bridge::OperationId::name, \
                                                                            decoder)
