// Bridge entries of the PSD jigsaw template operations.

#include "api/operation_registry.hpp"
#include "common/image/operations/psd_template.hpp"

namespace {

using zv::bridge::PsdJigsawPhotoItem;
using zv::bridge::PsdTemplateParseResult;
using zv::bridge::PsdTemplateSlot;

zv::Result<PsdTemplateParseResult> parse(std::string path) {
  auto r = zv::psd_template::parse_template(path);
  if (!r) return r.error();
  PsdTemplateParseResult out;
  out.canvasWidth = r->width;
  out.canvasHeight = r->height;
  // r belongs to this call, so names and mask PNGs are moved out instead of copied. Slots keep
  // their order, in step with the index each one carries.
  for (auto& s : r->slots)
    out.templateSlots.push_back({s.index, std::move(s.name), s.left, s.top, s.width, s.height, std::move(s.mask_png)});
  out.previewPng = std::move(r->preview_png);
  return out;
}

zv::Result<std::vector<uint8_t>> fill(std::string path, std::vector<PsdJigsawPhotoItem> items, uint32_t width,
                                      uint32_t height) {
  std::vector<zv::psd_template::Photo> photos;
  // Photo i goes into slot i, so the items must stay in the order they came in. Paths can be moved
  // out because items is this call's own vector.
  for (auto& i : items) photos.push_back({std::move(i.path), i.flipHorizontal, i.flipVertical, i.offsetX, i.offsetY});
  return zv::psd_template::export_jigsaw_png(path, photos, width, height);
}

}  // namespace

ZV_OPERATION_WORK(image_utils_parse_psd_template, parse);
ZV_OPERATION_WORK(image_utils_export_psd_jigsaw_png, fill);
