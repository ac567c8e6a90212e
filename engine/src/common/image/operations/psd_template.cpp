// Template parsing: slots in layer order, each masked by its clipping run.

#include "common/image/operations/psd_template.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/image/file_bytes.hpp"
#include "common/image/png_encode.hpp"
#include "common/image/psd_reader.hpp"
#include "common/image/psd_render.hpp"
#include "common/parallel/parallel_rows.hpp"

namespace zv::psd_template {

namespace {

// Matched as UTF-8 bytes anywhere in a layer's name: "照片1" and "圆形照片" are slots, "相片" is not.
constexpr const char* kSlotMark = "照片";

// Positions s..e around the slot at p: up to the nearest clipping base
// above, and down over the layers clipped onto it.
std::vector<size_t> clipping_run(const std::vector<psd::DocumentLayer>& layers, size_t p) {
  // The loop stops before position 0, so when it finds no base the run starts at the top layer.
  // With bases at 0, 2 and 3, p = 1 gives {0, 1}, and p = 3 gives {3} plus the non-bases directly
  // after it.
  size_t s = 0;
  for (size_t i = p; i >= 1; --i)
    if (layers[i].clipping_base) {
      s = i;
      break;
    }
  size_t e = p;
  while (e + 1 < layers.size() && !layers[e + 1].clipping_base) ++e;
  std::vector<size_t> run;
  for (size_t i = s; i <= e; ++i) run.push_back(i);
  return run;
}

Result<SlotPixels> shape_slot(const psd::PsdDocument& doc, size_t p) {
  const auto& layer = doc.layer_section.layers[p];
  const auto run = clipping_run(doc.layer_section.layers, p);
  auto rendered = psd::flatten_layers_boxed(doc, run);
  if (!rendered) return rendered.error();
  const psd::FlatBox& box = *rendered;
  // Inclusive bounds, in document pixels, of everything with alpha, gathered from each row's first
  // and last such column. x1 stays -1 when the rendered run is fully transparent.
  int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = -1, y1 = -1;
  for (uint32_t r = 0; r < box.height; ++r) {
    const uint8_t* row = box.rgba.data() + size_t(r) * box.width * 4;
    int64_t first = -1, last = -1;
    for (uint32_t c = 0; c < box.width; ++c)
      if (row[c * 4 + 3] != 0) {
        if (first < 0) first = c;
        last = c;
      }
    if (first < 0) continue;
    x0 = std::min<int64_t>(x0, box.x + first);
    x1 = std::max<int64_t>(x1, box.x + last);
    y0 = std::min<int64_t>(y0, box.y + r);
    y1 = std::max<int64_t>(y1, box.y + r);
  }
  int64_t x, y, w, h;
  if (x1 < 0) {
    // Nothing shows, so the layer's own rectangle stands in; right and bottom are inclusive. Left
    // -5 and right 24 give x = 0 and w = 24 + 5 + 1 = 30. The unsigned arithmetic wraps instead of
    // overflowing, and the floor of 1 keeps the mask from being empty.
    x = std::max<int64_t>(layer.left, 0);
    y = std::max<int64_t>(layer.top, 0);
    w = std::max<int64_t>((uint32_t(layer.right) - uint32_t(layer.left) + 1u) % 65536u, 1);
    h = std::max<int64_t>((uint32_t(layer.bottom) - uint32_t(layer.top) + 1u) % 65536u, 1);
  } else {
    x = x0, y = y0, w = x1 - x0 + 1, h = y1 - y0 + 1;
  }
  // White, with the rendered alpha where the box holds it (0 elsewhere): as
  // grey and alpha, which decodes as the same RGBA at half the bytes.
  std::vector<uint8_t> mask(size_t(w) * size_t(h) * 2, 255);
  for (int64_t r = 0; r < h; ++r) {
    uint8_t* out = mask.data() + size_t(r) * size_t(w) * 2;
    const int64_t dy = y + r;
    const bool row_in = dy >= box.y && dy < int64_t(box.y) + box.height;
    // Columns c0 up to but not including c1 are those the box covers. For x = 10, w = 30 and a box
    // at 12 of width 20, c0 = 2 and c1 = 22, so columns 0..1 and 22..29 become transparent. A row
    // outside the box has c0 = c1 = w, and the first loop clears all of it.
    const int64_t c0 = row_in ? std::clamp<int64_t>(int64_t(box.x) - x, 0, w) : w;
    const int64_t c1 = row_in ? std::clamp<int64_t>(int64_t(box.x) + box.width - x, c0, w) : w;
    for (int64_t c = 0; c < c0; ++c) out[c * 2 + 1] = 0;
    if (c1 > c0) {
      const uint8_t* src = box.rgba.data() + (size_t(dy - box.y) * box.width + size_t(x + c0 - box.x)) * 4 + 3;
      for (int64_t c = c0; c < c1; ++c, src += 4) out[c * 2 + 1] = *src;
    }
    for (int64_t c = c1; c < w; ++c) out[c * 2 + 1] = 0;
  }
  return SlotPixels{float(x), float(y), float(w), float(h), std::move(mask)};
}

// May run beside calls for other slots on the same doc, so it only reads doc and copies the
// layer's name out.
Result<Slot> make_slot(const psd::PsdDocument& doc, size_t p, uint32_t index) {
  auto shape = shape_slot(doc, p);
  if (!shape) return shape.error();
  auto png = image_utils::encode_png_gray_alpha8(shape->mask_gray_alpha, uint32_t(shape->width),
                                                 uint32_t(shape->height), image_utils::PngSpeed::Fast);
  if (!png) return png.error();
  return Slot{index, doc.layer_section.layers[p].name, shape->left, shape->top, shape->width, shape->height,
              std::move(*png)};
}

// Rendering one slot holds its run's box, the mask and its PNG's filtered
// rows: about 12 bytes a pixel of the box.
constexpr uint64_t kSlotsSideBySideBytes = uint64_t(768) << 20;

// Works from layer rectangles alone, before anything is rendered: the union of each run's
// rectangles, clipped to the document, at 12 bytes a pixel. A lone 200 × 100 layer inside the
// document counts 240,000 bytes; the budget admits 67,108,864 pixels summed over the slots.
uint64_t slots_side_by_side_bytes(const psd::PsdDocument& doc, const std::vector<size_t>& slot_layers) {
  uint64_t total = 0;
  for (size_t p : slot_layers) {
    // Starts inverted, so a layer wholly outside the document adds no area on its own.
    int64_t x0 = doc.width, y0 = doc.height, x1 = 0, y1 = 0;
    for (size_t i : clipping_run(doc.layer_section.layers, p)) {
      const auto& l = doc.layer_section.layers[i];
      x0 = std::min<int64_t>(x0, std::max<int64_t>(l.left, 0));
      y0 = std::min<int64_t>(y0, std::max<int64_t>(l.top, 0));
      x1 = std::max<int64_t>(x1, std::min<int64_t>(int64_t(l.right) + 1, doc.width));
      y1 = std::max<int64_t>(y1, std::min<int64_t>(int64_t(l.bottom) + 1, doc.height));
    }
    if (x1 > x0 && y1 > y0) total += uint64_t(x1 - x0) * uint64_t(y1 - y0) * 12;
  }
  return total;
}

// slot_layers indexes doc.layer_section.layers, so the two travel together and the layers must
// stay in the order they were read.
struct LoadedTemplate {
  psd::PsdDocument doc;
  std::vector<size_t> slot_layers;  // positions of the layers named with the mark
};

Result<LoadedTemplate> load_template(const std::string& path) {
  auto bytes = image_utils::read_file_bytes(path);
  if (!bytes) return bytes.error();
  const auto& b = *bytes;
  // Checked before the reader runs, so that other kinds of file get this text. The size test comes
  // first to keep the indexing in range.
  if (b.size() < 4 || !(b[0] == '8' && b[1] == 'B' && b[2] == 'P' && b[3] == 'S'))
    return make_error("不是有效的 PSD 文件: " + path);
  auto doc = psd::read_document(b);
  if (!doc) return doc.error();
  // Frees the file's bytes before any rendering starts. b refers to this same object, so it is
  // empty from here on.
  bytes = image_utils::Bytes{};
  // Widened before multiplying, since the product of two 32-bit sides can overflow. 20000 × 20000
  // is 400,000,000 and refused; exactly 100,000,000 passes.
  if (uint64_t(doc->width) * doc->height > kMaxTemplatePixels)
    return make_error("PSD 模板尺寸过大: " + std::to_string(doc->width) + " × " + std::to_string(doc->height) +
                      " 像素, 最多支持 " + std::to_string(kMaxTemplatePixels) + " 像素");
  LoadedTemplate out{std::move(*doc), {}};
  const auto& layers = out.doc.layer_section.layers;
  // Positions are collected in ascending order, which makes a slot's index its rank from the top
  // layer down.
  for (size_t p = 0; p < layers.size(); ++p)
    if (layers[p].name.find(kSlotMark) != std::string::npos) out.slot_layers.push_back(p);
  return out;
}

// `make(doc, position, index)` for every slot, side by side when their
// boxes fit the budget, else one after another; the first failure in slot
// order is the answer.
template <typename T, typename Make>
Result<std::vector<T>> make_slots(const LoadedTemplate& t, Make make) {
  // One element per slot, so each call writes only its own and needs no lock. The collecting loop
  // dereferences every element, so all ranges given to run must have finished by then.
  std::vector<std::optional<Result<T>>> made(t.slot_layers.size());
  auto run = [&](size_t b, size_t e) {
    for (size_t i = b; i < e; ++i) made[i] = make(t.doc, t.slot_layers[i], uint32_t(i));
  };
  if (slots_side_by_side_bytes(t.doc, t.slot_layers) <= kSlotsSideBySideBytes) parallel_rows(made.size(), run);
  else run(0, made.size());
  std::vector<T> out;
  for (auto& slot : made) {
    if (!*slot) return slot->error();
    out.push_back(std::move(**slot));
  }
  return out;
}

}  // namespace

Result<ParseResult> parse_template(const std::string& path) {
  auto loaded = load_template(path);
  if (!loaded) return loaded.error();
  const psd::PsdDocument& doc = loaded->doc;
  auto slots = make_slots<Slot>(*loaded, make_slot);
  if (!slots) return slots.error();
  ParseResult out;
  out.width = doc.width;
  out.height = doc.height;
  out.slots = std::move(*slots);
  // A composite without alpha is opaque: its preview is RGB, a quarter less to compress.
  auto rgb = psd::composite_opaque_rgb(doc);
  auto preview = rgb ? image_utils::encode_png_rgb8(Rgb8Image{doc.width, doc.height, std::move(*rgb)},
                                                    image_utils::PngSpeed::Fast)
                     : image_utils::encode_png_rgba8(psd::composite_rgba(doc), doc.width, doc.height,
                                                     image_utils::PngSpeed::Fast);
  if (!preview) return preview.error();
  out.preview_png = std::move(*preview);
  return out;
}

Result<TemplatePixels> parse_template_pixels(const std::string& path) {
  auto loaded = load_template(path);
  if (!loaded) return loaded.error();
  // Both entry points go through shape_slot, so rectangles and masks match parse_template's; only
  // the PNG step is left out. The index is dropped, as the place in the vector says the same.
  auto slots = make_slots<SlotPixels>(
      *loaded, [](const psd::PsdDocument& doc, size_t p, uint32_t) { return shape_slot(doc, p); });
  if (!slots) return slots.error();
  return TemplatePixels{loaded->doc.width, loaded->doc.height, std::move(*slots), psd::composite_rgba(loaded->doc)};
}

}  // namespace zv::psd_template
