// Bridge entries of the two font operations; neither can fail.
#include "api/operation_registry.hpp"
#include "utils/system_fonts.hpp"

namespace {

std::optional<std::vector<uint8_t>> load_font(std::string family, uint32_t weight) {
  return zv::system_fonts::load_system_font_bytes(family, weight);
}

}  // namespace

ZV_OPERATION_WORK(list_system_font_families, zv::system_fonts::list_system_font_families);
ZV_OPERATION_WORK(load_system_font_bytes, load_font);
