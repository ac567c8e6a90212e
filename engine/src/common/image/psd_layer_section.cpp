// The layer and mask information section: layer records, their channel
// bytes and the group tree that folder and divider records describe.

#include <algorithm>
#include <array>

#include "common/image/psd_cursor.hpp"
#include "common/image/psd_reader.hpp"

namespace zv::psd {

namespace {

// The order must match LayerBlendMode, since blend_mode_from_key casts the matching index straight
// to the enum. "smud" at index 21, for instance, is Exclusion.
constexpr std::array<const char*, kBlendModeCount> kBlendKeys = {
    "pass", "norm", "diss", "dark", "mul ", "idiv", "lbrn", "dkCl", "lite", "scrn",
    "div ", "lddg", "lgCl", "over", "sLit", "hLit", "vLit", "lLit", "pLit", "hMix",
    "diff", "smud", "fsub", "fdiv", "hue ", "sat ", "colr", "lum "};

[[noreturn]] void layer_fail(const std::string& inner) { fail(family_text(kLayerError, inner)); }

// What one layer record yields before the group tree is built. The channels map stays empty until
// read_channels runs, because the channel bytes are stored after the last record. The divider is
// empty unless an lsct block gave a type from 0 to 3.
struct Record {
  LayerProperties props;
  std::vector<std::pair<ChannelKind, uint32_t>> entries;  // id, length less the code
  std::map<ChannelKind, ChannelData> channels;
  std::optional<uint32_t> divider;
};

// The subtraction is done unsigned, so the lowest int32 wraps to the highest instead of
// overflowing, which would be undefined for signed values.
int32_t inclusive_edge(int32_t stored) { return stored == 0 ? 0 : int32_t(uint32_t(stored) - 1u); }

Record read_record(ByteCursor& c, uint32_t width, uint32_t height) {
  Record r;
  r.props.top = c.read_i32();
  r.props.left = c.read_i32();
  r.props.bottom = inclusive_edge(c.read_i32());
  r.props.right = inclusive_edge(c.read_i32());
  r.props.document_width = width;
  r.props.document_height = height;
  const uint16_t channel_count = c.read_u16();
  for (uint16_t i = 0; i < channel_count; ++i) {
    const int16_t id = c.read_i16();
    const uint32_t length = c.read_u32();
    if (id < -3 || id > 3)
      layer_fail(std::to_string(id) + " is an invalid channel id, must be 0, 1, 2, -1, -2, or -3.");
    // The stored length counts the two-byte compression code that read_channels takes separately,
    // so a stored 10 means 8 bytes of data.
    r.entries.emplace_back(ChannelKind(id), uint32_t(length - 2u));
  }
  c.skip(4);  // blend signature, not compared
  auto key = c.read(4);
  auto mode = blend_mode_from_key(key.data());
  if (!mode)
    layer_fail("Unknown blending mode: [" + std::to_string(key[0]) + ", " + std::to_string(key[1]) + ", " +
               std::to_string(key[2]) + ", " + std::to_string(key[3]) + "]");
  r.props.blend_mode = *mode;
  r.props.opacity = c.read_u8();
  r.props.clipping_base = c.read_u8() == 0;
  // Bit 1 set marks a hidden layer, as writers and other readers have it.
  r.props.visible = (c.read_u8() & 2) == 0;
  c.skip(1);
  c.skip(4);  // extra data length: blocks are walked instead
  c.skip(c.read_u32());  // layer mask data
  c.skip(c.read_u32());  // blending ranges
  const uint8_t name_length = c.read_u8();
  r.props.name = utf8_lossy(c.read(name_length));
  // The length byte and the name together fill a multiple of four: a name of 5 bytes takes 6, so 2
  // are skipped, and a name of 3 needs none.
  c.skip(3 - name_length % 4);
  for (;;) {
    // No count of blocks is used. The walk ends at the first four bytes that are not a block
    // signature, and peek leaves them unread because they belong to the next record or to the
    // channel data.
    auto sig = c.peek(4);
    if (sig.size() < 4 || sig[0] != '8' || sig[1] != 'B' || !((sig[2] == 'I' && sig[3] == 'M') || (sig[2] == '6' && sig[3] == '4')))
      break;
    c.skip(4);
    auto block_key = c.read(4);
    const uint32_t length = c.read_u32();
    const size_t data = c.position();
    const std::string k(block_key.begin(), block_key.end());
    if (k == "lsct") {
      const uint32_t type = c.read_u32();
      // Type 0 is kept too but opens and closes nothing, so such a record becomes an ordinary
      // layer.
      if (type < 4) r.divider = type;
      c.seek(data + (length < 12 ? 4 : length < 16 ? 12 : 16));
    } else if (k == "luni") {
      // Replaces the byte-string name read above, so the Unicode name wins when both exist. The
      // seek below goes by the block length and so also passes any padding after the string.
      r.props.name = read_unicode_string(c, 1);
      c.seek(uint64_t(data) + length);
    } else {
      c.seek(uint64_t(data) + length);
    }
  }
  return r;
}

// Channel data carries no offsets, so this must run once per record, in the order the records were
// read, with the cursor directly after the last record.
void read_channels(ByteCursor& c, Record& r) {
  for (const auto& [kind, len] : r.entries) {
    const uint16_t code = c.read_u16();
    if (code >= 4) layer_fail(std::to_string(code) + " is an invalid layer channel compression. Must be 0, 1, 2 or 3");
    ChannelData data;
    // A channel without data still gets an entry, marked Raw and empty whatever its code says, so
    // an empty channel with a Zip code is accepted.
    if (len != 0) {
      if (code >= 2) fail("not implemented: Zip compression currently unsupported");
      auto bytes = c.read(len);  // checked against the section before anything is copied
      if (code == 1) {
        // The bottom edge is inclusive, hence the + 1: top 10 and bottom 19 make 10 rows and a
        // table of 20 bytes, two for each row. The table is dropped, so unpacking later relies on
        // the run headers alone.
        const int64_t rows = int64_t(r.props.bottom) - r.props.top + 1;
        const uint64_t table = rows > 0 ? uint64_t(rows) * 2 : 0;
        if (len < table) fail("PSD 图层通道数据短于其行长度表");
        data.compression = ChannelCompression::Rle;
        bytes = bytes.subspan(size_t(table));
      }
      data.bytes.assign(bytes.begin(), bytes.end());
    }
    r.channels[kind] = std::move(data);
  }
}

}  // namespace

const char* channel_kind_name(ChannelKind kind) {
  switch (kind) {
    case ChannelKind::RealUserSuppliedLayerMask: return "RealUserSuppliedLayerMask";
    case ChannelKind::UserSuppliedLayerMask: return "UserSuppliedLayerMask";
    case ChannelKind::TransparencyMask: return "TransparencyMask";
    case ChannelKind::Red: return "Red";
    case ChannelKind::Green: return "Green";
    case ChannelKind::Blue: return "Blue";
    case ChannelKind::CmykKey: return "CmykKey";
  }
  return "";
}

std::optional<LayerBlendMode> blend_mode_from_key(const uint8_t key[4]) {
  for (int i = 0; i < kBlendModeCount; ++i)
    if (std::equal(key, key + 4, reinterpret_cast<const uint8_t*>(kBlendKeys[size_t(i)]))) return LayerBlendMode(i);
  return std::nullopt;
}

std::string family_text(const char* prefix, const std::string& inner) { return prefix + inner + "'."; }

// Reads the records first, then their channels, then walks the records backwards to build the
// layers and groups. Types 1 and 2 open a folder, type 3 closes the innermost one, and other
// records become layers of whichever folder is open. A PsdFailure from any step becomes the
// returned error, so a partly built section is not handed out.
Result<LayerSection> read_layer_and_mask_section(std::span<const uint8_t> section, uint32_t width, uint32_t height) {
  try {
    ByteCursor c(section);
    LayerSection out;
    // A zero length means there is no layer data, which is a valid, empty result.
    if (c.read_u32() == 0) return out;
    c.skip(4);
    const int16_t signed_count = c.read_i16();
    // A negative count stands for its absolute value. Widening to int first keeps -32768 from
    // overflowing.
    const int count = signed_count < 0 ? -int(signed_count) : signed_count;
    std::vector<Record> records;
    for (int i = 0; i < count; ++i) records.push_back(read_record(c, width, height));
    for (auto& r : records) read_channels(c, r);

    struct Frame {
      std::string name;
      uint32_t id, parent;
      size_t start;
    };
    // Id 0 is reserved for the root and means no parent. Real groups start at 1 because the
    // counter is raised before use.
    std::vector<Frame> frames{{"root", 0, 0, 0}};
    uint32_t counter = 0;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
      Record& r = *it;
      if (r.divider == 1u || r.divider == 2u) {
        ++counter;
        frames.push_back({r.props.name, counter, frames.empty() ? 0 : frames.back().id, out.layers.size()});
      } else if (r.divider == 3u) {
        // A divider with no folder open closes the implicit root; later
        // records are then top-level.
        if (frames.empty()) continue;
        Frame f = frames.back();
        frames.pop_back();
        LayerGroup g;
        // The divider supplies the group's properties, but the name and the id come from the
        // folder record that opened the frame.
        static_cast<LayerProperties&>(g) = r.props;
        g.name = f.name;
        g.parent_group_id = f.parent == 0 ? std::nullopt : std::optional<uint32_t>(f.parent);
        g.id = f.id;
        g.first_layer = f.start;
        // The range is half open and includes layers of nested groups: with a start of 2 and five
        // layers so far, the group holds layers 2, 3 and 4.
        g.end_layer = out.layers.size();
        out.group_order.push_back(g.id);
        out.groups[g.id] = std::move(g);
      } else {
        DocumentLayer layer;
        static_cast<LayerProperties&>(layer) = std::move(r.props);
        const uint32_t parent = frames.empty() ? 0 : frames.back().id;
        if (parent != 0) layer.parent_group_id = parent;
        layer.channels = std::move(r.channels);
        // The index is taken before the push, so it equals the new layer's position. A repeated
        // name overwrites the earlier entry.
        out.layer_index[layer.name] = out.layers.size();
        out.layers.push_back(std::move(layer));
      }
    }
    return out;
  } catch (const PsdFailure& f) {
    return make_error(f.text);
  }
}

// Adds up run lengths from the headers without checking that the data is there, so for truncated
// input it is only an estimate for reserving. A header of 4 stands for 5 literal bytes, -3 for 4
// copies of the next byte, and -128 for nothing.
size_t rle_unpacked_length(std::span<const uint8_t> packed, size_t limit) {
  size_t n = 0, i = 0;
  while (i < packed.size() && n < limit) {
    const int8_t h = int8_t(packed[i++]);
    if (h == -128) continue;
    if (h >= 0) {
      n += size_t(h) + 1;
      i += size_t(h) + 1;
    } else {
      n += size_t(1 - h);
      ++i;
    }
  }
  return std::min(n, limit);
}

// Stops at the limit or at the end of the input, whichever comes first. A run cut short is an
// error, but input that ends cleanly below the limit is not, so the caller must check the length
// if it needs an exact size.
Result<std::vector<uint8_t>> rle_unpack(std::span<const uint8_t> packed, size_t limit) {
  std::vector<uint8_t> out;
  // The headers alone give the length, so the output grows once.
  out.reserve(rle_unpacked_length(packed, limit));
  size_t i = 0;
  while (i < packed.size() && out.size() < limit) {
    const int8_t h = int8_t(packed[i++]);
    if (h == -128) continue;
    if (h >= 0) {
      const size_t n = size_t(h) + 1;
      if (n > packed.size() - i) return make_error("PSD 通道的 RLE 数据不完整");
      out.insert(out.end(), packed.begin() + std::ptrdiff_t(i), packed.begin() + std::ptrdiff_t(i + n));
      i += n;
    } else {
      if (i >= packed.size()) return make_error("PSD 通道的 RLE 数据不完整");
      out.insert(out.end(), size_t(1 - h), packed[i++]);
    }
  }
  // The loop tests the limit only between runs, so the last run can overshoot it.
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace zv::psd
