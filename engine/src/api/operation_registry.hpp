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
// out when the work returns. A Bytes argument arrives as a
// zv::bridge::ArgBytes: a view of the call's buffer, which converts to a
// vector (a copy) for work that keeps the bytes. It returns the result type (Unit: void), or a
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
// Bytes are a view of the call's buffer (a work taking a vector gets a copy
// on its job thread).
template <>
struct EngineArg<Bytes> {
  using type = ArgBytes;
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
    } else if constexpr (std::is_same_v<U, Bytes>) {
      return in.arg_bytes();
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

template <typename F>
struct WorkParams;
template <typename R, typename... P>
struct WorkParams<R (*)(P...)> {
  using type = std::tuple<P...>;
};
template <typename R, typename... P>
struct WorkParams<R (*)(P...) noexcept> {
  using type = std::tuple<P...>;
};

// One decoded argument as the work's parameter takes it. A work that wants
// its bytes as a vector gets a copy, and the view goes at once: the call's
// buffer is then freed before the work runs, not held beside the copy.
template <typename P, typename A>
decltype(auto) hand_over(A& arg) {
  if constexpr (std::is_same_v<A, ArgBytes> && !std::is_same_v<std::remove_cvref_t<P>, ArgBytes>) {
    Bytes copy = arg;
    arg.reset();
    return copy;
  } else {
    return std::move(arg);
  }
}

template <auto Fn, typename Args, std::size_t... I>
decltype(auto) call_work(Args& args, std::index_sequence<I...>) {
  using Params = typename WorkParams<decltype(Fn)>::type;
  return Fn(hand_over<std::tuple_element_t<I, Params>>(std::get<I>(args))...);
}

template <auto Fn, typename Args>
decltype(auto) call_work(Args& args) {
  return call_work<Fn>(args, std::make_index_sequence<std::tuple_size_v<Args>>{});
}

// Runs the work with the decoded arguments and encodes its outcome.
template <OperationId Id, auto Fn>
Message run_work(EngineArgs<Id>& args) {
  using Out = decltype(call_work<Fn>(args));
  if constexpr (std::is_void_v<Out>) {
    static_assert(std::is_same_v<typename Operation<Id>::Result, Unit>, "only a unit operation returns nothing");
    call_work<Fn>(args);
    return bridge_codec::wire_message_ok_unit();
  } else if constexpr (kIsResult<Out>) {
    static_assert(Operation<Id>::fallible, "an operation without an error reply cannot return an error");
    Out outcome = call_work<Fn>(args);
    if (!outcome.ok()) return bridge_codec::wire_message_err_text(outcome.error());
    return ok_reply<Id>(outcome.value());
  } else {
    return ok_reply<Id>(call_work<Fn>(args));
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
