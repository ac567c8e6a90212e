#pragma once

// A settings text read strictly against a table of fields: exact keys, each
// at most once, integers only in integer fields, nothing after the value.
// The same values are also taken as an array in the table's order.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace zv::pick_watermark {

enum class JsonFieldKind { Bool, I32, U32, U8, Text, Real };

struct JsonFieldSpec {
  std::string_view key;
  JsonFieldKind kind;
  bool required;  // optional fields also take null
};

struct JsonFieldValue {
  bool present = false;  // given and not null
  int64_t integer = 0;   // Bool, I32, U32, U8
  double real = 0.0;     // Real
  std::string text;      // Text
};

// One value per field, in the table's order. Error: a Chinese text naming
// what was refused (the field's key where there is one).
Result<std::vector<JsonFieldValue>> read_strict_json_fields(std::string_view text,
                                                            std::span<const JsonFieldSpec> fields);

}  // namespace zv::pick_watermark
