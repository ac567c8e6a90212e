// Bridge entries of the two font operations; neither can fail.

#include "api/operation_registry.hpp"
#include "utils/system_fonts.hpp"

namespace {

using zv::bridge::ArgReader;
using zv::bridge::Work;

Work decode_list_families(ArgReader&) {
  return [] { return zv::bridge_codec::encode_list_string_outcome(zv::system_fonts::list_system_font_families()); };
}

Work decode_load_font(ArgReader& in) {
  std::string family = in.string();
  const uint32_t weight = in.u32();
  return [family = std::move(family), weight] {
    return zv::bridge_codec::encode_optional_bytes_outcome(zv::system_fonts::load_system_font_bytes(family, weight));
  };
}

}  // namespace

ZV_REGISTER_OPERATION(list_system_font_families, decode_list_families);
ZV_REGISTER_OPERATION(load_system_font_bytes, decode_load_font);
