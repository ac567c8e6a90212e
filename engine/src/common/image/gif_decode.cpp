/*
 * Decodes a GIF from memory by feeding giflib through a read callback. Both public functions open
 * the file the same way, and the dimensions call stops once the screen size is known. The decoder
 * walks the records up to the first image, remembering the transparent index seen on the way, then
 * fills the screen with the background and draws the frame over it. Any giflib error on the way,
 * even in the last row, returns an error instead of a partial picture.
 */
#include "common/image/gif_decode.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/image/decode_budget.hpp"

namespace zv::image_utils {

namespace {

// Read position over borrowed bytes; at never passes bytes.size(), which keeps the subtraction in
// read_memory from wrapping.
struct MemoryReader {
  std::span<const uint8_t> bytes;
  size_t at = 0;
};

int read_memory(GifFileType* gif, GifByteType* out, int wanted) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  // Near the end fewer bytes than wanted are copied, and the short count tells giflib that the
  // data ran out.
  const size_t n = std::min(size_t(std::max(wanted, 0)), reader->bytes.size() - reader->at);
  std::memcpy(out, reader->bytes.data() + reader->at, n);
  reader->at += n;
  return int(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

Error gif_error(int code) {
  const char* text = GifErrorString(code);
  return make_error(std::string("GIF: ") + (text ? text : "解码失败"));
}

// giflib keeps the reader's address for its callbacks, so the reader must outlive the returned
// handle; both callers declare it first.
Result<GifHandle> open_gif(MemoryReader& reader) {
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, read_memory, &error);
  if (!gif) return gif_error(error);
  // Owned from here on, so the size check below can return without leaking the giflib state.
  GifHandle handle(gif);
  if (gif->SWidth <= 0 || gif->SHeight <= 0) return make_error("GIF: 尺寸无效");
  return handle;
}

// The transparent index of a graphic control extension, -1 for none.
int transparent_index(int code, const GifByteType* block) {
  if (code != GRAPHICS_EXT_FUNC_CODE || block == nullptr) return -1;
  GraphicsControlBlock gcb;
  // The first byte of the block is its length; the control data starts after it.
  if (DGifExtensionToGCB(block[0], block + 1, &gcb) != GIF_OK) return -1;
  return gcb.TransparentColor;
}

// Rows of an interlaced frame arrive in four passes.
std::vector<int> row_order(int height, bool interlaced) {
  std::vector<int> rows;
  rows.reserve(size_t(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
  return rows;
}

}  // namespace

Result<std::pair<uint32_t, uint32_t>> gif_dimensions(std::span<const uint8_t> bytes) {
  MemoryReader reader{bytes};
  auto gif = open_gif(reader);
  if (!gif) return gif.error();
  return std::pair<uint32_t, uint32_t>{uint32_t((*gif)->SWidth), uint32_t((*gif)->SHeight)};
}

Result<DecodedImage> decode_gif(std::span<const uint8_t> bytes) {
  MemoryReader reader{bytes};
  auto opened = open_gif(reader);
  if (!opened) return opened.error();
  GifFileType* gif = opened->get();
  int transparent = -1;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) != GIF_OK) return gif_error(gif->Error);
    if (record == TERMINATE_RECORD_TYPE) return make_error("GIF: 没有图像帧");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) return gif_error(gif->Error);
      // The latest control block before the image wins, and one without transparency sets the
      // index back to -1.
      if (code == GRAPHICS_EXT_FUNC_CODE) transparent = transparent_index(code, block);
      // The remaining sub-blocks must be consumed before the next record type can be read.
      while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return gif_error(gif->Error);
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) != GIF_OK) return gif_error(gif->Error);
    break;
  }

  const GifImageDesc& frame = gif->Image;
  // A frame's own palette takes precedence over the global one.
  const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (colours == nullptr || colours->Colors == nullptr) return make_error("GIF: 缺少调色板");
  if (frame.Width <= 0 || frame.Height <= 0) return make_error("GIF: 帧尺寸无效");

  DecodedImage out;
  out.width = uint32_t(gif->SWidth);
  out.height = uint32_t(gif->SHeight);
  out.layout = transparent >= 0 ? PixelLayout::Rgba8 : PixelLayout::Rgb8;
  // Checked before the resize below, since the screen size comes straight from the file and need
  // not match the amount of data.
  if (auto budget = check_decode_budget(out.width, out.height, out.bytes_per_pixel()); !budget) return budget.error();
  const size_t channels = out.channels();
  const int colour_count = colours->ColorCount;
  // Writes one pixel from a palette index. Without transparency the index to match is -1, which no
  // frame pixel can equal, so the zero fill happens only in RGBA output.
  auto put = [&](uint8_t* px, int index) {
    if (index == transparent) {
      std::memset(px, 0, channels);
      return;
    }
    // Indices beyond the palette take its last colour: with 4 colours, index 9 becomes 3.
    const GifColorType c = colours->Colors[std::clamp(index, 0, colour_count - 1)];
    px[0] = c.Red, px[1] = c.Green, px[2] = c.Blue;
    if (channels == 4) px[3] = 255;
  };

  out.bytes.resize(out.row_bytes() * out.height);
  const int background = transparent >= 0 ? transparent : gif->SBackGroundColor;
  for (size_t i = 0; i < size_t(out.width) * out.height; ++i) put(&out.bytes[i * channels], background);

  // The frame may reach past the screen; only its part on the screen is kept.
  std::vector<GifPixelType> line(size_t(frame.Width));
  for (const int y : row_order(frame.Height, frame.Interlace)) {
    // Rows off the screen are decoded too, because the compressed data is one stream and a skipped
    // row would shift all that follow.
    if (DGifGetLine(gif, line.data(), frame.Width) != GIF_OK) return gif_error(gif->Error);
    const long screen_y = long(frame.Top) + y;
    if (screen_y < 0 || screen_y >= long(out.height)) continue;
    for (int x = 0; x < frame.Width; ++x) {
      const long screen_x = long(frame.Left) + x;
      if (screen_x < 0 || screen_x >= long(out.width)) continue;
      // On a screen 10 wide, a frame at Left 3, Top 2 puts its pixel x = 1, y = 0 at index 2 * 10
      // + 4 = 24, which is byte 72 in RGB.
      put(&out.bytes[(size_t(screen_y) * out.width + size_t(screen_x)) * channels], line[size_t(x)]);
    }
  }
  return out;
}

}  // namespace zv::image_utils
