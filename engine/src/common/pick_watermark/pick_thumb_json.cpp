#include "common/pick_watermark/pick_thumb_json.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <bitset>
#include <limits>
#include <set>

namespace zv::pick_watermark {

namespace {

enum class Kind { Bool, I32, U32, Text, Real };

struct Field {
  std::string_view key;
  Kind kind;
  bool required;
};

constexpr std::array<Field, 12> kFields = {{
    {"enabled", Kind::Bool, true},
    {"wmType", Kind::I32, true},
    {"wmLayout", Kind::I32, true},
    {"wmGridIndex", Kind::I32, true},
    {"wmOpacity", Kind::I32, true},
    {"wmText", Kind::Text, false},
    {"wmTextColor", Kind::U32, true},
    {"wmImagePath", Kind::Text, false},
    {"wmThumbGridShortSideFrac", Kind::Real, false},
    {"wmThumbTiledShortSideFrac", Kind::Real, false},
    {"wmThumbGridUnitCap", Kind::Real, false},
    {"wmThumbTiledUnitCap", Kind::Real, false},
}};

// A SAX reader, since the DOM readers keep the last of two equal keys.
class Reader : public nlohmann::json_sax<nlohmann::json> {
 public:
  PickThumbWmJson out;
  std::string error;

  bool null() override { return scalar(Value::Null, 0, 0.0, nullptr); }
  bool boolean(bool v) override { return scalar(Value::Bool, v ? 1 : 0, 0.0, nullptr); }
  bool number_integer(number_integer_t v) override { return scalar(Value::Integer, v, double(v), nullptr); }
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
    if (depth_ != 1) return true;
    current_ = -1;
    if (!keys_seen_.insert(k).second) return fail("键重复: " + k);
    for (size_t i = 0; i < kFields.size(); ++i)
      if (kFields[i].key == k) current_ = int(i);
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
    if (depth_ == 0 && form_ == Form::Array && index_ != kFields.size())
      return fail("数组须恰有 12 个值，实有 " + std::to_string(index_));
    if (depth_ == 1 && form_ == Form::Array) ++index_;
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::json::exception&) override {
    if (error.empty()) error = "第 " + std::to_string(position) + " 字节处语法错误";
    return false;
  }

  bool finish() {
    if (form_ == Form::None) return fail("须为对象或数组");
    for (size_t i = 0; i < kFields.size(); ++i)
      if (kFields[i].required && !present_[i]) return fail(std::string("缺少 ") + std::string(kFields[i].key));
    return true;
  }

 private:
  enum class Form { None, Object, Array };
  enum class Value { Null, Bool, Integer, Real, Text };

  bool fail(std::string text) {
    if (error.empty()) error = std::move(text);
    return false;
  }

  // The field a value at the current position fills; -1 for one ignored.
  int field_here() const {
    if (form_ == Form::Object) return depth_ == 1 ? current_ : -1;
    return depth_ == 1 ? int(index_) : -1;
  }

  bool nested_value_allowed() {
    if (form_ == Form::Array && depth_ == 1) {
      if (index_ >= kFields.size()) return fail("数组须恰有 12 个值");
      return fail(std::string(kFields[index_].key) + " 类型不符");
    }
    if (form_ == Form::Object && depth_ == 1 && current_ >= 0)
      return fail(std::string(kFields[size_t(current_)].key) + " 类型不符");
    return true;
  }

  bool scalar(Value type, int64_t integer, double real, string_t* text) {
    if (depth_ == 0) return fail("须为对象或数组");
    const int at = field_here();
    if (form_ == Form::Array && depth_ == 1) {
      if (index_ >= kFields.size()) return fail("数组须恰有 12 个值");
      ++index_;
    }
    if (at < 0) return true;
    const Field& f = kFields[size_t(at)];
    const std::string name(f.key);
    if (type == Value::Null) {
      if (f.required) return fail(name + " 不能为 null");
      return true;
    }
    present_[size_t(at)] = true;
    switch (f.kind) {
      case Kind::Bool:
        if (type != Value::Bool) return fail(name + " 须为 true 或 false");
        out.enabled = integer != 0;
        return true;
      case Kind::I32: {
        if (type != Value::Integer) return fail(name + " 须为整数");
        if (integer < std::numeric_limits<int32_t>::min() || integer > std::numeric_limits<int32_t>::max())
          return fail(name + " 超出范围");
        const auto v = int32_t(integer);
        if (at == 1) out.wm_type = v;
        if (at == 2) out.wm_layout = v;
        if (at == 3) out.wm_grid_index = v;
        if (at == 4) out.wm_opacity = v;
        return true;
      }
      case Kind::U32:
        if (type != Value::Integer) return fail(name + " 须为整数");
        if (integer < 0 || integer > int64_t(std::numeric_limits<uint32_t>::max())) return fail(name + " 超出范围");
        out.wm_text_color = uint32_t(integer);
        return true;
      case Kind::Text:
        if (type != Value::Text) return fail(name + " 须为字符串");
        (at == 5 ? out.wm_text : out.wm_image_path.emplace()) = std::move(*text);
        return true;
      case Kind::Real: {
        if (type != Value::Integer && type != Value::Real) return fail(name + " 须为数字");
        std::optional<float>* targets[] = {&out.grid_short_side_frac, &out.tiled_short_side_frac,
                                           &out.grid_unit_cap, &out.tiled_unit_cap};
        *targets[at - 8] = float(real);
        return true;
      }
    }
    return true;
  }

  Form form_ = Form::None;
  size_t depth_ = 0;
  int current_ = -1;
  size_t index_ = 0;
  std::set<std::string> keys_seen_;
  std::bitset<12> present_;
};

}  // namespace

Result<PickThumbWmJson> parse_pick_thumb_wm_json(std::string_view text) {
  Reader reader;
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json,
                                            /*strict=*/true) &&
                  reader.finish();
  if (!ok) return make_error("水印设置无效: " + (reader.error.empty() ? std::string("无法解析") : reader.error));
  return std::move(reader.out);
}

}  // namespace zv::pick_watermark
