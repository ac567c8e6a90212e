/*
 * Reads a JSON object or array into one value slot per field of a caller's table, refusing input
 * that does not match. The nlohmann parser calls the reader's handlers in document order; a
 * handler returning false stops the parse, with the reason kept in error. Handlers track depth and
 * the current key or array index, and scalar() checks and stores the value. finish() must follow a
 * successful parse, since missing fields show up only at the end.
 */
#include "common/pick_watermark/strict_json_fields.hpp"

#include <nlohmann/json.hpp>

#include <limits>
#include <set>

namespace zv::pick_watermark {

namespace {

// A SAX reader, since the DOM readers keep the last of two equal keys.
class StrictFieldReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit StrictFieldReader(std::span<const JsonFieldSpec> fields) : fields_(fields), values(fields.size()) {}

  std::string error;

  bool null() override { return scalar(Value::Null, 0, 0.0, nullptr); }
  bool boolean(bool v) override { return scalar(Value::Bool, v ? 1 : 0, 0.0, nullptr); }
  bool number_integer(number_integer_t v) override { return scalar(Value::Integer, v, double(v), nullptr); }
  // Values above the int64 maximum, such as 9223372036854775808, are passed on as Real. Integer
  // fields then refuse them, while Real fields still accept them.
  bool number_unsigned(number_unsigned_t v) override {
    if (v > uint64_t(std::numeric_limits<int64_t>::max())) return scalar(Value::Real, 0, double(v), nullptr);
    return scalar(Value::Integer, int64_t(v), double(v), nullptr);
  }
  bool number_float(number_float_t v, const string_t&) override { return scalar(Value::Real, 0, v, nullptr); }
  bool string(string_t& v) override { return scalar(Value::Text, 0, 0.0, &v); }
  bool binary(binary_t&) override { return fail("不支持的值"); }

  bool start_object(std::size_t) override {
    if (depth_ == 0) {
      form_ = Form::Object;
    } else if (!nested_value_allowed()) {
      return false;
    }
    ++depth_;
    return true;
  }
  bool key(string_t& k) override {
    // Keys inside a nested object are neither matched nor checked for repeats, so they cannot
    // disturb the current top-level field.
    if (depth_ != 1) return true;
    current_ = -1;
    // Unknown keys are recorded too, so repeating one is refused even though its value is ignored.
    if (!keys_seen_.insert(k).second) return fail("键重复: " + k);
    for (size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].key == k) current_ = int(i);
    return true;
  }
  bool end_object() override {
    --depth_;
    if (depth_ == 1 && form_ == Form::Array) ++index_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 0) {
      form_ = Form::Array;
    } else if (!nested_value_allowed()) {
      return false;
    }
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    // Catches arrays that are too short; a surplus element is refused earlier, when it is reached.
    if (depth_ == 0 && form_ == Form::Array && index_ != fields_.size())
      return fail(count_text() + "，实有 " + std::to_string(index_));
    if (depth_ == 1 && form_ == Form::Array) ++index_;
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::json::exception&) override {
    if (error.empty()) error = "第 " + std::to_string(position) + " 字节处语法错误";
    return false;
  }

  bool finish() {
    if (form_ == Form::None) return fail("须为对象或数组");
    // A required null has already been refused by scalar(), so an absent required slot here means
    // the key was not given.
    for (size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].required && !values[i].present) return fail("缺少 " + std::string(fields_[i].key));
    return true;
  }

 private:
  enum class Form { None, Object, Array };
  enum class Value { Null, Bool, Integer, Real, Text };

  std::span<const JsonFieldSpec> fields_;

 public:
  // Parallel to fields_: slot i belongs to field i, whatever order an object lists its keys in.
  std::vector<JsonFieldValue> values;

 private:
  std::string count_text() const { return "数组须恰有 " + std::to_string(fields_.size()) + " 个值"; }

  bool fail(std::string text) {
    // The first reason is kept; returning false lets handlers pass the result straight back to the
    // parser.
    if (error.empty()) error = std::move(text);
    return false;
  }

  // The field a value at the current position fills; -1 for one ignored.
  int field_here() const {
    if (form_ == Form::Object) return depth_ == 1 ? current_ : -1;
    return depth_ == 1 ? int(index_) : -1;
  }

  // No field kind holds an object or array, so one is refused in array form or under a known key.
  // Under an unknown key it is let through, and its contents are ignored because their depth is
  // above 1.
  bool nested_value_allowed() {
    if (form_ == Form::Array && depth_ == 1) {
      if (index_ >= fields_.size()) return fail(count_text());
      return fail(std::string(fields_[index_].key) + " 类型不符");
    }
    if (form_ == Form::Object && depth_ == 1 && current_ >= 0)
      return fail(std::string(fields_[size_t(current_)].key) + " 类型不符");
    return true;
  }

  bool integer_in(const std::string& name, Value type, int64_t v, int64_t least, int64_t most) {
    if (type != Value::Integer) return fail(name + " 须为整数");
    if (v < least || v > most) return fail(name + " 超出范围");
    return true;
  }

  bool scalar(Value type, int64_t integer, double real, string_t* text) {
    if (depth_ == 0) return fail("须为对象或数组");
    // Taken before index_ moves on, otherwise an array element would fill the next field's slot.
    const int at = field_here();
    if (form_ == Form::Array && depth_ == 1) {
      if (index_ >= fields_.size()) return fail(count_text());
      ++index_;
    }
    if (at < 0) return true;
    const JsonFieldSpec& f = fields_[size_t(at)];
    JsonFieldValue& out = values[size_t(at)];
    const std::string name(f.key);
    // Null in an optional field leaves present false, the same as leaving the key out.
    if (type == Value::Null) {
      if (f.required) return fail(name + " 不能为 null");
      return true;
    }
    out.present = true;
    switch (f.kind) {
      case JsonFieldKind::Bool:
        if (type != Value::Bool) return fail(name + " 须为 true 或 false");
        out.integer = integer;
        return true;
      case JsonFieldKind::I32:
        // Stored before the range check, which is harmless because a refusal discards all values.
        out.integer = integer;
        return integer_in(name, type, integer, std::numeric_limits<int32_t>::min(),
                          std::numeric_limits<int32_t>::max());
      case JsonFieldKind::U32:
        out.integer = integer;
        return integer_in(name, type, integer, 0, std::numeric_limits<uint32_t>::max());
      case JsonFieldKind::U8:
        out.integer = integer;
        return integer_in(name, type, integer, 0, 255);
      case JsonFieldKind::Text:
        if (type != Value::Text) return fail(name + " 须为字符串");
        out.text = std::move(*text);
        return true;
      case JsonFieldKind::Real:
        // Whole numbers are accepted for Real fields, so 0 and 0.0 both work. The reverse does not
        // hold: 1.0 in an integer field arrives as Real and is refused.
        if (type != Value::Integer && type != Value::Real) return fail(name + " 须为数字");
        out.real = real;
        return true;
    }
    return true;
  }

  Form form_ = Form::None;
  size_t depth_ = 0;
  int current_ = -1;
  size_t index_ = 0;
  std::set<std::string> keys_seen_;
};

}  // namespace

Result<std::vector<JsonFieldValue>> read_strict_json_fields(std::string_view text,
                                                            std::span<const JsonFieldSpec> fields) {
  StrictFieldReader reader(fields);
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json,
                                            /*strict=*/true) &&
                  reader.finish();
  // finish() runs after a complete parse only, so a syntax error is not replaced by a
  // missing-field message.
  if (!ok) return make_error(reader.error.empty() ? std::string("无法解析") : reader.error);
  return std::move(reader.values);
}

}  // namespace zv::pick_watermark
