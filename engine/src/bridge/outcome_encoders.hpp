/*
 * Turns operation results into reply messages through one template, encode_outcome, which makes
 * the choice between error and value. The named wrappers below fix the result type and pair it
 * with the builder for that type, so a caller picks a wrapper and never handles the error branch
 * itself. The last two take plain values and have no error branch.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/result_messages.hpp"
#include "common/result.hpp"

// Outcome encoders: an operation's value or error becomes one reply message.
namespace zv::bridge_codec {

// A value goes through `ok_builder`, an error becomes its error message.
template <typename T, typename OkBuilder>
Message encode_outcome(const zv::Result<T>& outcome, OkBuilder&& ok_builder) {
  // The error goes first: value() is read only once ok() holds, and the error reply is built the
  // same way for every T.
  if (!outcome.ok()) return wire_message_err_text(outcome.error());
  return ok_builder(outcome.value());
}

inline Message encode_result_unit(const zv::Status& s) {
  // The unit value carries nothing, so the lambda drops it and calls a builder without arguments.
  return encode_outcome(s, [](const zv::Unit&) { return wire_message_ok_unit(); });
}
inline Message encode_result_bool(const zv::Result<bool>& r) { return encode_outcome(r, wire_message_ok_bool); }
inline Message encode_result_u64(const zv::Result<std::uint64_t>& r) { return encode_outcome(r, wire_message_ok_u64); }
inline Message encode_result_f32(const zv::Result<float>& r) { return encode_outcome(r, wire_message_ok_f32); }
inline Message encode_result_f64(const zv::Result<double>& r) { return encode_outcome(r, wire_message_ok_f64); }
inline Message encode_result_string(const zv::Result<std::string>& r) {
  // The same builder name serves text here and bytes in the next overload; the lambda fixes the
  // argument type, which an overloaded or template name passed by itself would leave open.
  return encode_outcome(r, [](const std::string& s) { return wire_message_ok_string_or_bytes(s); });
}
inline Message encode_result_string(const zv::Result<std::vector<std::uint8_t>>& r) {
  return encode_outcome(r, [](const std::vector<std::uint8_t>& b) { return wire_message_ok_string_or_bytes(b); });
}
inline Message encode_result_list_string(const zv::Result<std::vector<std::string>>& r) {
  return encode_outcome(r, wire_message_ok_list_string);
}
inline Message encode_result_list_f32(const zv::Result<std::vector<float>>& r) {
  return encode_outcome(r, wire_message_ok_list_f32);
}
inline Message encode_result_list_i32(const zv::Result<std::vector<std::int32_t>>& r) {
  return encode_outcome(r, wire_message_ok_list_i32);
}
inline Message encode_result_list_bytes(const zv::Result<std::vector<std::vector<std::uint8_t>>>& r) {
  return encode_outcome(r, wire_message_ok_list_bytes);
}
inline Message encode_result_image_dimensions(const zv::Result<bridge::ImageDimensions>& r) {
  return encode_outcome(r, wire_message_ok_image_dimensions);
}
inline Message encode_result_gpr_crop_region_jpeg_result(const zv::Result<bridge::GprCropRegionJpegResult>& r) {
  return encode_outcome(r, wire_message_ok_gpr_crop_region_jpeg_result);
}

// Operations that cannot fail hand over their value directly.
inline Message encode_list_string_outcome(const std::vector<std::string>& v) { return wire_message_ok_list_string(v); }
// An empty optional is a value like any other here and goes to the builder, not into an error
// message.
inline Message encode_optional_bytes_outcome(const std::optional<std::vector<std::uint8_t>>& v) {
  return wire_message_ok_opt_bytes(v);
}

}  // namespace zv::bridge_codec
