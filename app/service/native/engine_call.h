#pragma once

// The typed call of every engine operation, derived from the operation list:
//
//   QFuture<zv::bridge::ImageDimensions> f =
//       engineCall<EngineOp::image_utils_get_image_dimensions>(std::string(path));
//
// Arguments are the operation's listed types in order, without its progress
// sink; the future carries the result (void for Unit), or for an operation
// with a progress sink the stream of its items. Adding an operation to the
// list adds its call; nothing here changes. Throws EngineStateError at once
// while the engine is not bound; engine failures fail the future
// (EngineException, EnginePanic, EngineProtocolError).

#include <QByteArray>
#include <QByteArrayView>
#include <QFuture>

#include <cstddef>
#include <functional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine_lib.h"
#include "engine_operations.h"
#include "engine_wire_writer.h"

namespace engine_call_detail {

using zv::bridge::kIsSink;

template <typename Args>
struct CallArgsOf;
template <typename... T>
struct CallArgsOf<std::tuple<T...>> {
  using type = decltype(std::tuple_cat(
      std::declval<std::conditional_t<kIsSink<T>, std::tuple<>, std::tuple<T>>>()...));
};

// Position among the caller's arguments of listed argument I.
template <typename Args, std::size_t I>
constexpr std::size_t callIndex() {
  return []<std::size_t... K>(std::index_sequence<K...>) {
    return (std::size_t{0} + ... + (kIsSink<std::tuple_element_t<K, Args>> ? 0 : 1));
  }(std::make_index_sequence<I>{});
}

template <typename Args, typename CallArgs, std::size_t... I>
void writeArgs(EngineWireWriter& w, const CallArgs& call, EngineStreamSinkBase* sink, std::index_sequence<I...>) {
  auto one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
    using T = std::tuple_element_t<J, Args>;
    if constexpr (kIsSink<T>) {
      w.writeSink(*sink);
    } else if constexpr (std::is_same_v<std::remove_cvref_t<decltype(std::get<callIndex<Args, J>()>(call))>,
                                        std::string_view>) {
      w.bytes(std::get<callIndex<Args, J>()>(call));
    } else {
      w.write<T>(std::get<callIndex<Args, J>()>(call));
    }
  };
  (one(std::integral_constant<std::size_t, I>{}), ...);
  (void)one;  // an operation without arguments leaves it unused
}

template <typename T>
using ValueOf = std::conditional_t<std::is_same_v<T, zv::bridge::Unit>, void, T>;

// An argument of the listed type is held by reference until it is written
// (a 16 MB blob would otherwise be copied once more before its encoding), as
// is a view given for bytes; one of another type is converted into a value of
// the listed type.
template <typename T, typename A>
using HeldArg = std::conditional_t<
    std::is_same_v<std::remove_cvref_t<A>, T>, const T&,
    std::conditional_t<std::is_same_v<T, zv::bridge::Bytes> && std::is_same_v<std::remove_cvref_t<A>, std::string_view>,
                       std::string_view, T>>;

template <typename CallArgs, std::size_t... I, typename... A>
auto holdArgs(std::index_sequence<I...>, A&&... a) {
  return std::tuple<HeldArg<std::tuple_element_t<I, CallArgs>, A>...>(std::forward<A>(a)...);
}

}  // namespace engine_call_detail

template <EngineOp Op>
struct EngineCallTypes {
  using Operation = zv::bridge::Operation<Op>;
  using Args = typename Operation::Args;
  using CallArgs = typename engine_call_detail::CallArgsOf<Args>::type;
  using Item = typename zv::bridge::SinkItemOf<Args>::type;
  using Result = engine_call_detail::ValueOf<typename Operation::Result>;
  // What the future carries: the items of a progress stream, else the result.
  using Value = std::conditional_t<std::is_void_v<Item>, Result, Item>;
};

template <EngineOp Op, typename... A>
QFuture<typename EngineCallTypes<Op>::Value> engineCall(A&&... a) {
  using Types = EngineCallTypes<Op>;
  using Args = typename Types::Args;
  static_assert(sizeof...(A) == std::tuple_size_v<typename Types::CallArgs>, "wrong number of arguments");
  // Lives until the writer below has run; that happens before the call returns.
  const auto call = engine_call_detail::holdArgs<typename Types::CallArgs>(std::index_sequence_for<A...>{},
                                                                           std::forward<A>(a)...);
  constexpr auto kAll = std::make_index_sequence<std::tuple_size_v<Args>>{};
  if constexpr (std::is_void_v<typename Types::Item>) {
    using R = typename Types::Result;
    EngineApiImpl::ValueReader<R> read;
    if constexpr (!std::is_void_v<R>) read = [](EngineWireReader& r) { return r.read<R>(); };
    return engineApi().call<R>(
        Op, [&](EngineWireWriter& w) { engine_call_detail::writeArgs<Args>(w, call, nullptr, kAll); },
        std::move(read));
  } else {
    using Item = typename Types::Item;
    return engineApi().stream<Item>(
        Op,
        [&](EngineWireWriter& w, EngineStreamSinkBase& sink) {
          engine_call_detail::writeArgs<Args>(w, call, &sink, kAll);
        },
        [](EngineWireReader& r) { return r.read<Item>(); });
  }
}

// The call of an operation whose result is bytes, given to `read` where they
// lie in the engine's reply, on the engine's thread (a copy or conversion of
// a 24 MB picture into fresh pages is a frame's time): the future carries
// what it makes of them.
template <EngineOp Op, typename T, typename... A>
QFuture<T> engineCallReadingBytes(std::function<T(QByteArrayView)> read, A&&... a) {
  using Types = EngineCallTypes<Op>;
  using Args = typename Types::Args;
  static_assert(std::is_same_v<typename Types::Value, zv::bridge::Bytes>, "the operation's result is not bytes");
  static_assert(sizeof...(A) == std::tuple_size_v<typename Types::CallArgs>, "wrong number of arguments");
  const auto call = engine_call_detail::holdArgs<typename Types::CallArgs>(std::index_sequence_for<A...>{},
                                                                           std::forward<A>(a)...);
  constexpr auto kAll = std::make_index_sequence<std::tuple_size_v<Args>>{};
  return engineApi().callReadingReply<T>(
      Op, [&](EngineWireWriter& w) { engine_call_detail::writeArgs<Args>(w, call, nullptr, kAll); },
      [read = std::move(read)](EngineWireReader& r, const EngineMessage& m) { return read(readEngineBytesView(r, m)); },
      EngineApiImpl::ReadOn::poster);
}

// The same as one QByteArray copied once out of the reply (the typed call
// would read them into a vector first: twice the copying).
template <EngineOp Op, typename... A>
QFuture<QByteArray> engineCallBytes(A&&... a) {
  return engineCallReadingBytes<Op, QByteArray>([](QByteArrayView bytes) { return bytes.toByteArray(); },
                                                std::forward<A>(a)...);
}
