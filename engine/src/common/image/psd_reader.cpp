// The PSD document: header checks, the split into sections, the composite
// image and the image resources (slices kept, the rest skipped).

#include "common/image/psd_reader.hpp"

#include "common/image/psd_cursor.hpp"

namespace zv::psd {

namespace {

// Objects nest inside objects; a hostile file must not exhaust the stack.
constexpr int kMaxDescriptorDepth = 64;

[[noreturn]] void header_fail(const std::string& inner) { fail(family_text(kHeaderError, inner)); }
[[noreturn]] void data_fail(const std::string& inner) { fail(family_text(kDataError, inner)); }
[[noreturn]] void resource_fail(const std::string& inner) { fail(family_text(kResourceError, inner)); }

// A stored length of 0 means a four-byte id follows; any other value is the id's real length.
std::vector<uint8_t> read_id(ByteCursor& c) {
  uint32_t length = c.read_u32();
  if (length == 0) length = 4;
  auto b = c.read(length);
  return {b.begin(), b.end()};
}

std::string four(ByteCursor& c) {
  auto b = c.read(4);
  return {b.begin(), b.end()};
}

Descriptor read_descriptor(ByteCursor& c, int depth);

// Values carry no overall length, so each branch must consume exactly the bytes of its type or
// everything after it is misread. That is also why an unknown type fails instead of being skipped.
// Which fields of the result are filled depends on type_key.
DescriptorValue read_value(ByteCursor& c, const std::string& type, int depth) {
  DescriptorValue v;
  v.type_key = type;
  if (type == "obj ") {
    // References are parsed only to move the cursor past them; nothing but the type key is kept.
    const uint32_t count = c.read_u32();
    for (uint32_t i = 0; i < count; ++i) {
      read_id(c);
      const std::string ref = four(c);
      if (ref == "prop") { read_unicode_string(c, 4); read_id(c); read_id(c); }
      else if (ref == "Clss") { read_unicode_string(c, 4); read_id(c); }
      else if (ref == "Enmr") { read_unicode_string(c, 4); read_id(c); read_id(c); read_id(c); }
      else if (ref == "rele") { read_unicode_string(c, 4); read_id(c); c.read_u32(); }
      else if (ref == "Idnt" || ref == "indx") { c.read_u32(); }
      else if (ref == "name") { read_unicode_string(c, 4); read_id(c); read_unicode_string(c, 4); }
      else resource_fail("Invalid resource descriptor: Invalid TypeOS field.");
    }
  } else if (type == "Objc" || type == "GlbO") {
    // The deeper level is checked on entry to read_descriptor, before any of the nested object is
    // read.
    v.object = std::make_shared<Descriptor>(read_descriptor(c, depth + 1));
  } else if (type == "VlLs") {
    const uint32_t count = c.read_u32();
    for (uint32_t i = 0; i < count; ++i) {
      if (c.remaining() < 4) c.read(4);  // fails before a huge list is reserved
      const std::string t = four(c);
      v.list.push_back(read_value(c, t, depth + 1));
    }
  } else if (type == "doub") {
    v.number = c.read_f64();
  } else if (type == "UntF") {
    const std::string unit = four(c);
    if (unit != "#Ang" && unit != "#Rsl" && unit != "#Rlt" && unit != "#Nne" && unit != "#Prc" && unit != "#Pxl")
      resource_fail("Invalid resource descriptor: Invalid unit name.");
    v.text = unit;
    v.number = c.read_f64();
  } else if (type == "TEXT") {
    v.text = read_unicode_string(c, 1);
  } else if (type == "enum") {
    // Both ids go into one string, type first, with a dot between them.
    auto t = read_id(c);
    auto e = read_id(c);
    v.text = std::string(t.begin(), t.end()) + "." + std::string(e.begin(), e.end());
  } else if (type == "long") {
    v.integer = c.read_i32();
  } else if (type == "comp") {
    v.integer = int64_t(c.read_u64());
  } else if (type == "bool") {
    v.integer = c.read_u8() != 0;
  } else if (type == "type" || type == "GlbC") {
    v.text = read_unicode_string(c, 4);
    v.bytes = read_id(c);
  } else if (type == "alis" || type == "tdta") {
    auto b = c.read(c.read_u32());
    v.bytes.assign(b.begin(), b.end());
  } else {
    resource_fail("Invalid resource descriptor: Invalid TypeOS field.");
  }
  return v;
}

// Depth 0 is the outermost descriptor, and 64 is the deepest accepted. Items are read one after
// another with the same depth, and a key that occurs twice keeps its last value.
Descriptor read_descriptor(ByteCursor& c, int depth) {
  if (depth > kMaxDescriptorDepth) fail("PSD 资源描述嵌套过深");
  Descriptor d;
  d.name = read_unicode_string(c, 1);
  d.class_id = read_id(c);
  const uint32_t count = c.read_u32();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t key_length = c.read_u32();
    if (key_length == 0) key_length = 4;
    const std::string key = utf8_lossy(c.read(key_length));
    const std::string type = four(c);
    d.items[key] = read_value(c, type, depth);
  }
  return d;
}

// Version 6 stores a list of slices with fixed fields, each of which may have a descriptor.
// Versions 7 and 8 hold a single descriptor after its format number. Any other version fails the
// whole document, as the exception is not caught here.
SlicesResource read_slices(std::span<const uint8_t> data) {
  ByteCursor c(data);
  SlicesResource s;
  s.version = c.read_u32();
  if (s.version == 6) {
    c.skip(16);
    s.group_name = read_unicode_string(c, 1);
    const uint32_t count = c.read_u32();
    for (uint32_t i = 0; i < count; ++i) {
      c.skip(8);
      const uint32_t origin = c.read_u32();
      // These four bytes are present only when the origin is 1, so skipping them in other cases
      // would shift every later field.
      if (origin == 1) c.skip(4);
      read_unicode_string(c, 1);
      c.skip(20);
      // The strings are discarded, but they must still be read, since their lengths decide where
      // the next field starts.
      for (int t = 0; t < 4; ++t) read_unicode_string(c, 1);
      c.skip(1);
      read_unicode_string(c, 1);
      c.skip(12);
      auto next = c.peek(4);
      // With fewer than four bytes left this read throws, so the indexing below stays in range.
      if (next.size() < 4) c.read(4);
      // The descriptor is optional and is recognised by its format number 16. Other bytes stay
      // unread, as they start the next slice.
      if (next[0] == 0 && next[1] == 0 && next[2] == 0 && next[3] == 16) {
        c.skip(4);
        s.descriptors.push_back(read_descriptor(c, 0));
      }
    }
  } else if (s.version == 7 || s.version == 8) {
    if (c.read_u32() != 16)
      fail("not implemented: Only the version 16 (descriptors) resource format for slices is currently supported");
    s.descriptors.push_back(read_descriptor(c, 0));
  } else {
    fail("not implemented: Slices resource format " + std::to_string(s.version) + " is currently not supported");
  }
  return s;
}

// Walks the resource blocks to the end of the section. Lengths are checked by the cursor, and a
// wrong signature stops the reading, because there is no way to find the next block.
std::vector<SlicesResource> read_resources(std::span<const uint8_t> section) {
  ByteCursor c(section);
  std::vector<SlicesResource> out;
  while (c.remaining() > 0) {
    auto sig = c.read(4);
    if (!(sig[0] == '8' && sig[1] == 'B' && sig[2] == 'I' && sig[3] == 'M'))
      resource_fail("The first four bytes (indices 0-3) must always equal [56, 66, 73, 77],\n         which in string form is '8BIM'.");
    const uint16_t id = c.read_u16();
    const uint8_t name_length = c.read_u8();
    c.skip(name_length);
    // The length byte and the name together take an even number of bytes: an empty name takes 2,
    // while a name of 3 already fills 4.
    if (name_length % 2 == 0) c.skip(1);
    const uint32_t size = c.read_u32();
    auto data = c.read(size);
    // The stored size leaves out the padding byte that follows data of odd length.
    if (size % 2 == 1) c.skip(1);
    if (id == 1050) out.push_back(read_slices(data));
  }
  return out;
}

// Splits the merged image into at most four planes, leaving packed rows packed. The channel count
// and height in doc must already be checked as non-zero, since both are used as divisors. Depth
// must be set as well, because it decides whether raw samples are accepted and reduced.
CompositeImage read_image_data(std::span<const uint8_t> data, const PsdDocument& doc) {
  ByteCursor c(data);
  const uint16_t code = c.read_u16();
  if (code == 2)
    fail("not implemented: Zip without prediction compression is currently unsupported.\n                Please open an issue");
  if (code == 3)
    fail("not implemented: Zip with prediction compression is currently unsupported.\n                Please open an issue");
  if (code >= 4) data_fail(std::to_string(code) + " is an invalid layer channel compression. Must be 0, 1, 2 or 3");
  CompositeImage image;
  image.compression = ChannelCompression(code);
  const size_t channels = doc.channel_count;
  // Offsets count from the start of data, so they include the two-byte compression code.
  auto plane = [&](size_t offset, size_t length) {
    ChannelData d;
    d.compression = image.compression;
    auto b = data.subspan(offset, length);
    d.bytes.assign(b.begin(), b.end());
    return d;
  };
  std::vector<std::pair<size_t, size_t>> spans;  // offset, length
  if (code == 0) {
    if (doc.depth != 8 && doc.depth != 16)
      data_fail("Only 8 and 16 bit depths are supported at the moment.\n    If you'd like to see 1 and 32 bit depths supported - please open an issue.");
    // The planes share the bytes after the code equally, and a remainder is ignored. With 302
    // bytes and 3 channels each plane has 100, at offsets 2, 102 and 202.
    const size_t p = (data.size() - 2) / channels;
    for (size_t i = 0; i < channels && i < 4; ++i) spans.emplace_back(2 + i * p, p);
  } else {
    // The table lists the row lengths channel by channel: at height 10, entry 25 belongs to
    // channel 2. Entries of channels beyond the fourth are read as well, because the packed data
    // starts only after the whole table.
    const uint64_t table_entries = uint64_t(channels) * doc.height;
    std::vector<uint64_t> sums(channels < 4 ? channels : 4, 0);
    for (uint64_t e = 0; e < table_entries; ++e) {
      const uint16_t len = c.read_u16();
      const uint64_t ch = e / doc.height;
      if (ch < sums.size()) sums[size_t(ch)] += len;
    }
    uint64_t offset = c.position();
    for (uint64_t s : sums) {
      // This seek is there to throw the usual error about incomplete data, before plane takes a
      // subspan that would pass the end.
      if (offset + s > data.size()) c.seek(offset + s);  // out of bounds
      spans.emplace_back(size_t(offset), size_t(s));
      offset += s;
    }
  }
  image.red = plane(spans[0].first, spans[0].second);
  if (spans.size() >= 2) image.green = plane(spans[1].first, spans[1].second);
  if (spans.size() >= 3) image.blue = plane(spans[2].first, spans[2].second);
  // The fourth plane counts as alpha only in a file with exactly four channels. With five or more
  // it is left out.
  if (channels == 4) image.alpha = plane(spans[3].first, spans[3].second);
  if (code == 0 && doc.depth == 16) {
    for (auto* d : {&image.red, image.green ? &*image.green : nullptr, image.blue ? &*image.blue : nullptr,
                    image.alpha ? &*image.alpha : nullptr}) {
      if (!d) continue;
      std::vector<uint8_t> high(d->bytes.size() / 2);
      // Samples are big-endian, so the even byte is the high one: 0x12 0x34 becomes 0x12.
      for (size_t i = 0; i < high.size(); ++i) high[i] = d->bytes[2 * i];
      d->bytes = std::move(high);
    }
  }
  return image;
}

// Finds the sections by their lengths first, then checks the header, then parses. A file cut off
// within its sections therefore reports missing data even if its header is wrong too. The image
// resources are stored before the layers but parsed last, so an error in the layers or the
// composite is the one reported.
PsdDocument read_all(std::span<const uint8_t> bytes) {
  // This check is what allows the header bytes, up to index 25, to be indexed directly below.
  if (bytes.size() < 26)
    header_fail("A file section header is comprised of 26 bytes, you provided " + std::to_string(bytes.size()) + " bytes.");
  if (!(bytes[0] == '8' && bytes[1] == 'B' && bytes[2] == 'P' && bytes[3] == 'S'))
    header_fail("The first four bytes (indices 0-3) of a PSD must always equal [56, 66, 80, 83],\n         which in string form is '8BPS'.");
  ByteCursor c(bytes);
  c.seek(26);
  c.skip(c.read_u32());
  const uint32_t r = c.read_u32();
  auto resources = c.read(r);
  const size_t layer_start = c.position();
  const uint32_t s = c.read_u32();
  c.skip(s);
  // The span starts at the section's own length field, because read_layer_and_mask_section reads
  // that length itself. The skip above has already proved that the range exists.
  auto layer_section = bytes.subspan(layer_start, 4 + size_t(s));
  auto image_data = bytes.subspan(c.position());

  if (!(bytes[4] == 0 && bytes[5] == 1))
    header_fail("Bytes 5 and 6 (indices 4-5) must always be [0, 1], Representing a PSD version of 1.");
  for (size_t i = 6; i < 12; ++i)
    if (bytes[i] != 0) header_fail("Bytes 7-12 (indices 6-11) must be zeroes");
  PsdDocument doc;
  doc.channel_count = bytes[13];
  if (doc.channel_count < 1 || doc.channel_count > 56)
    header_fail("Invalid channel count: " + std::to_string(doc.channel_count) + ". Must be 1 <= channel count <= 56");
  // A second cursor is used because the first has already moved on to the image data. The height
  // is stored before the width.
  ByteCursor h(bytes);
  h.seek(14);
  doc.height = h.read_u32();
  doc.width = h.read_u32();
  if (doc.height < 1 || doc.height > 30000)
    header_fail("Invalid height: " + std::to_string(doc.height) + ". Must be 1 <= height <= 30,000");
  if (doc.width < 1 || doc.width > 30000)
    header_fail("Invalid width: " + std::to_string(doc.width) + ". Must be 1 <= width <= 30,000");
  doc.depth = bytes[23];
  if (doc.depth != 1 && doc.depth != 8 && doc.depth != 16 && doc.depth != 32)
    header_fail("Depth " + std::to_string(doc.depth) + " is invalid. Must be 1, 8, 16 or 32");
  const uint8_t mode = bytes[25];
  if (mode > 9 || mode == 5 || mode == 6)
    header_fail("Invalid color mode " + std::to_string(mode) + ". Must be 0, 1, 2, 3, 4, 7, 8 or 9");
  // The cast comes after the check, so only numbers that PsdColorMode names can get here.
  doc.color_mode = PsdColorMode(mode);

  auto layers = read_layer_and_mask_section(layer_section, doc.width, doc.height);
  // Throwing the message again gives layer errors the same way out through read_document as all
  // other failures.
  if (!layers) fail(layers.message());
  doc.layer_section = std::move(*layers);
  doc.composite = read_image_data(image_data, doc);
  doc.slices = read_resources(resources);
  return doc;
}

}  // namespace

Result<PsdDocument> read_document(std::span<const uint8_t> bytes) {
  try {
    return read_all(bytes);
  } catch (const PsdFailure& f) {
    return make_error(f.text);
  }
}

}  // namespace zv::psd
