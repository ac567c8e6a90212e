#pragma once

// The operations as both halves see them, expanded from the one list
// (operation_list.def): ids, names, and for each id its result and argument
// types. The engine derives its argument decoders from them, the application
// its typed calls.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "zorvik/bridge/records.hpp"

namespace zv::bridge {

// The names the list is written in.
using u8 = std::uint8_t;
using i32 = std::int32_t;
using u32 = std::uint32_t;
using i64 = std::int64_t;
using u64 = std::uint64_t;
using f32 = float;
using f64 = double;
using Text = std::string;
using Unit = wire::Unit;
template <typename T>
using List = std::vector<T>;
template <typename T>
using Opt = std::optional<T>;

// Where a progress sink stands among the arguments, and the items it takes.
template <typename Item>
struct Sink {
  using ItemType = Item;
};

template <typename T>
inline constexpr bool kIsSink = false;
template <typename Item>
inline constexpr bool kIsSink<Sink<Item>> = true;

enum class OperationId : std::int32_t {
#define ZV_OPERATION(id, name, ...) name = id,
#include "zorvik/bridge/operation_list.def"
#undef ZV_OPERATION
};

inline constexpr std::int32_t kOperationCount = 127;

// What the dispatcher and the reply reader need at run time.
struct OperationInfo {
  std::int32_t id;
  std::string_view name;
  bool fallible;          // false: no error reply exists
  std::string_view types; // result, then the arguments, as listed
};

inline constexpr OperationInfo kOperations[] = {
#define ZV_OPERATION(id, name, fallible, ...) {id, #name, fallible, #__VA_ARGS__},
#include "zorvik/bridge/operation_list.def"
#undef ZV_OPERATION
};

static_assert(std::size(kOperations) == kOperationCount, "the list holds every operation once");
static_assert(
    [] {
      for (std::int32_t i = 0; i < kOperationCount; ++i) {
        if (kOperations[i].id != i + 1) return false;
      }
      return true;
    }(),
    "ids run from 1 without gaps, in list order");

// Null for an id outside 1 to 127.
constexpr const OperationInfo* operation_info(std::int32_t id) {
  if (id < 1 || id > kOperationCount) return nullptr;
  return &kOperations[id - 1];
}

// The types of one operation.
template <OperationId Id>
struct Operation;

#define ZV_OPERATION(id_, name_, fallible_, Result_, ...)         \
  template <>                                                      \
  struct Operation<OperationId::name_> {                           \
    static constexpr std::int32_t id = id_;                        \
    static constexpr std::string_view name = #name_;               \
    static constexpr bool fallible = fallible_;                    \
    using Result = Result_;                                        \
    using Args = std::tuple<__VA_ARGS__>;                          \
  };
#include "zorvik/bridge/operation_list.def"
#undef ZV_OPERATION

template <typename T>
struct SinkItem {
  using type = void;
};
template <typename Item>
struct SinkItem<Sink<Item>> {
  using type = Item;
};

// The item type of an argument list's progress sink, void when it has none.
template <typename Args>
struct SinkItemOf;
template <>
struct SinkItemOf<std::tuple<>> {
  using type = void;
};
template <typename First, typename... Rest>
struct SinkItemOf<std::tuple<First, Rest...>> {
  using type = std::conditional_t<kIsSink<First>, typename SinkItem<First>::type,
                                  typename SinkItemOf<std::tuple<Rest...>>::type>;
};

// FNV-1a over every line of the list: the halves compare it when they bind.
constexpr std::uint32_t operation_list_digest() {
  std::uint32_t h = 2166136261u;
  auto mix = [&](std::string_view s) {
    for (char c : s) {
      h ^= static_cast<unsigned char>(c);
      h *= 16777619u;
    }
    h ^= 0xFF;
    h *= 16777619u;
  };
  for (const auto& op : kOperations) {
    char digits[4] = {static_cast<char>('0' + op.id / 100), static_cast<char>('0' + op.id / 10 % 10),
                      static_cast<char>('0' + op.id % 10), 0};
    mix(std::string_view(digits, 3));
    mix(op.name);
    mix(op.fallible ? "1" : "0");
    mix(op.types);
  }
  return h;
}

}  // namespace zv::bridge
