#pragma once

// A parsed PSD file (version 1): header fields, pixel layers and groups,
// the stored composite and the slices resources. Channel bytes stay as
// stored (raw or PackBits-packed); the renderer turns them into pixels.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zv::psd {

enum class ChannelKind : int8_t {
  RealUserSuppliedLayerMask = -3,
  UserSuppliedLayerMask = -2,
  TransparencyMask = -1,
  Red = 0,
  Green = 1,
  Blue = 2,
  CmykKey = 3,
};
const char* channel_kind_name(ChannelKind kind);

enum class ChannelCompression : uint16_t { Raw = 0, Rle = 1, Zip = 2, ZipWithPrediction = 3 };

struct ChannelData {
  ChannelCompression compression = ChannelCompression::Raw;
  std::vector<uint8_t> bytes;  // raw samples, or packed rows without their length table
};

// Index = the mode's number; keys as in the file.
enum class LayerBlendMode : uint8_t {
  PassThrough, Normal, Dissolve, Darken, Multiply, ColorBurn, LinearBurn, DarkerColor, Lighten, Screen,
  ColorDodge, LinearDodge, LighterColor, Overlay, SoftLight, HardLight, VividLight, LinearLight, PinLight,
  HardMix, Difference, Exclusion, Subtract, Divide, Hue, Saturation, Color, Luminosity,
};
inline constexpr int kBlendModeCount = 28;
std::optional<LayerBlendMode> blend_mode_from_key(const uint8_t key[4]);

// Shared by pixel layers and groups (a group's come from its closing divider).
struct LayerProperties {
  std::string name;
  std::optional<uint32_t> parent_group_id;
  int32_t top = 0;
  int32_t left = 0;
  int32_t bottom = 0;  // inclusive: stored value minus one, a stored 0 stays 0
  int32_t right = 0;
  uint32_t document_width = 0;
  uint32_t document_height = 0;
  bool visible = true;
  bool clipping_base = true;
  LayerBlendMode blend_mode = LayerBlendMode::Normal;
  uint8_t opacity = 255;
};

struct DocumentLayer : LayerProperties {
  std::map<ChannelKind, ChannelData> channels;
};

struct LayerGroup : LayerProperties {
  uint32_t id = 0;
  size_t first_layer = 0;
  size_t end_layer = 0;  // one past the last layer it holds
};

struct LayerSection {
  std::vector<DocumentLayer> layers;  // top-most first
  std::unordered_map<std::string, size_t> layer_index;  // name -> last position
  std::vector<uint32_t> group_order;  // inner groups before outer ones
  std::unordered_map<uint32_t, LayerGroup> groups;
};

struct CompositeImage {
  ChannelCompression compression = ChannelCompression::Raw;
  ChannelData red;
  std::optional<ChannelData> green;
  std::optional<ChannelData> blue;
  std::optional<ChannelData> alpha;
};

struct Descriptor;

struct DescriptorValue {
  std::string type_key;  // the four-character type in front of the value
  std::string text;
  double number = 0;
  int64_t integer = 0;
  std::vector<uint8_t> bytes;
  std::vector<DescriptorValue> list;
  std::shared_ptr<Descriptor> object;
};

struct Descriptor {
  std::string name;
  std::vector<uint8_t> class_id;
  std::map<std::string, DescriptorValue> items;
};

struct SlicesResource {
  uint32_t version = 0;
  std::string group_name;  // version 6 only
  std::vector<Descriptor> descriptors;  // version 6: per slice that has one; 7 and 8: exactly one
};

enum class PsdColorMode : uint8_t {
  Bitmap = 0, Grayscale = 1, Indexed = 2, Rgb = 3, Cmyk = 4, Multichannel = 7, Duotone = 8, Lab = 9,
};

struct PsdDocument {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t channel_count = 0;
  uint8_t depth = 8;
  PsdColorMode color_mode = PsdColorMode::Rgb;
  LayerSection layer_section;
  CompositeImage composite;
  std::vector<SlicesResource> slices;
};

}  // namespace zv::psd
