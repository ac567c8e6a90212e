/*
 * Walks a SPIR-V module once, collecting types, decorations, variables and workgroup sizes by id,
 * then resolves them into a list of buffer bindings. The second phase starts after the whole
 * stream has been read, because a binding's kind depends on its variable, its pointer type and the
 * struct behind it. Any structural problem or unsupported binding ends the walk with an error
 * instead of a partial result.
 */
#include "portrait_retouching/gpu/compute/spirv_reflect.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>

namespace zv::gpu {
namespace {

constexpr uint32_t kSpirvMagic = 0x07230203;
constexpr uint32_t kOpEntryPoint = 15;
constexpr uint32_t kOpExecutionMode = 16;
constexpr uint32_t kOpTypeStruct = 30;
constexpr uint32_t kOpTypePointer = 32;
constexpr uint32_t kOpVariable = 59;
constexpr uint32_t kOpDecorate = 71;
constexpr uint32_t kOpMemberDecorate = 72;

constexpr uint32_t kModelGLCompute = 5;
constexpr uint32_t kModeLocalSize = 17;

constexpr uint32_t kDecBlock = 2;
constexpr uint32_t kDecBufferBlock = 3;
constexpr uint32_t kDecNonWritable = 24;
constexpr uint32_t kDecBinding = 33;
constexpr uint32_t kDecDescriptorSet = 34;

constexpr uint32_t kClassUniformConstant = 0;
constexpr uint32_t kClassUniform = 2;
constexpr uint32_t kClassStorageBuffer = 12;

// A literal string packed into words, NUL-terminated inside `words`.
bool literal_equals(std::span<const uint32_t> words, const char* text) {
  std::string s;
  for (uint32_t w : words) {
    for (int b = 0; b < 4; ++b) {
      // Characters are packed lowest byte first: 0x6e69616d yields 'm', 'a', 'i', 'n', and the NUL
      // then comes from the next word.
      const char c = static_cast<char>((w >> (8 * b)) & 0xff);
      if (c == '\0') return s == text;
      s.push_back(c);
    }
  }
  // Running out of words without a NUL counts as no match, even if the characters agree.
  return false;
}

// Facts gathered during the walk, keyed by SPIR-V id. Decorations come before the types and
// variables they describe, so they are stored by target id and looked up later.
struct Ids {
  std::set<uint32_t> block, buffer_block, non_writable;
  std::map<uint32_t, uint32_t> binding, set;
  std::map<uint32_t, uint32_t> struct_members;           // struct id -> member count
  std::map<uint32_t, std::set<uint32_t>> non_writable_members;
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> pointer;  // id -> (class, pointee)
  std::vector<std::pair<uint32_t, uint32_t>> variables;       // (pointer type, id)
};

}  // namespace

Result<SpirvModuleInfo> reflect_spirv(std::span<const uint32_t> words) {
  // The header takes five words, which is why the walk below starts at index 5.
  if (words.size() < 5 || words[0] != kSpirvMagic) return make_error("SPIR-V 魔数无效");
  Ids ids;
  SpirvModuleInfo info;
  uint32_t main_id = 0;
  std::map<uint32_t, std::array<uint32_t, 3>> local_sizes;
  size_t at = 5;
  while (at < words.size()) {
    // The first word of an instruction holds its length in the high half and the opcode in the low
    // half: 0x00040047 is a four-word instruction with opcode 71, OpDecorate.
    const uint32_t count = words[at] >> 16;
    const uint32_t op = words[at] & 0xffff;
    // A zero length would keep the loop on the same word forever, and one past the end would make
    // the subspan invalid.
    if (count == 0 || at + count > words.size()) return make_error("SPIR-V 指令长度无效");
    std::span<const uint32_t> in = words.subspan(at, count);
    switch (op) {
      case kOpEntryPoint:
        // The name starts at the fourth word and may be followed by interface ids, so the
        // comparison has to stop at the NUL. Zero is not a valid id, so main_id can use it for
        // "not found".
        if (count >= 4 && in[1] == kModelGLCompute && literal_equals(in.subspan(3), "main")) main_id = in[2];
        break;
      case kOpExecutionMode:
        // Stored per entry point, since a module may hold several and only the size belonging to
        // main is wanted.
        if (count >= 6 && in[2] == kModeLocalSize) local_sizes[in[1]] = {in[3], in[4], in[5]};
        break;
      case kOpTypeStruct:
        // Two words are the opcode and the result id, the rest one member type each: a length of 4
        // means two members.
        if (count >= 2) ids.struct_members[in[1]] = count - 2;
        break;
      case kOpTypePointer:
        if (count >= 4) ids.pointer[in[1]] = {in[2], in[3]};
        break;
      case kOpVariable:
        if (count >= 4) ids.variables.emplace_back(in[1], in[2]);
        break;
      case kOpDecorate:
        if (count >= 3) {
          const uint32_t target = in[1];
          const uint32_t dec = in[2];
          if (dec == kDecBlock) ids.block.insert(target);
          if (dec == kDecBufferBlock) ids.buffer_block.insert(target);
          if (dec == kDecNonWritable) ids.non_writable.insert(target);
          if (dec == kDecBinding && count >= 4) ids.binding[target] = in[3];
          if (dec == kDecDescriptorSet && count >= 4) ids.set[target] = in[3];
        }
        break;
      case kOpMemberDecorate:
        if (count >= 4 && in[3] == kDecNonWritable) ids.non_writable_members[in[1]].insert(in[2]);
        break;
      default:
        break;
    }
    at += count;
  }
  if (main_id == 0) return make_error("缺少 GLCompute 入口 main");
  auto ls = local_sizes.find(main_id);
  if (ls == local_sizes.end()) return make_error("入口 main 缺少工作组大小");
  std::copy(ls->second.begin(), ls->second.end(), info.local_size);

  for (const auto& [type_id, var_id] : ids.variables) {
    auto ptr = ids.pointer.find(type_id);
    if (ptr == ids.pointer.end()) continue;
    const auto [storage_class, pointee] = ptr->second;
    const bool bound = ids.binding.count(var_id) > 0;
    // This class holds images and samplers rather than buffers, so a bound one is refused; an
    // unbound one is skipped by the next check.
    if (storage_class == kClassUniformConstant && bound) return make_error("内核只能绑定缓冲");
    if (storage_class != kClassUniform && storage_class != kClassStorageBuffer) continue;
    if (!bound) return make_error("缓冲变量缺少 binding");
    SpirvBinding b;
    b.binding = ids.binding[var_id];
    // A variable without a DescriptorSet decoration is treated as belonging to set 0.
    b.set = ids.set.count(var_id) ? ids.set[var_id] : 0;
    // Storage buffers come in two forms: the StorageBuffer class, or the older Uniform class with
    // a struct decorated BufferBlock.
    const bool storage = storage_class == kClassStorageBuffer || ids.buffer_block.count(pointee) > 0;
    if (!storage && ids.block.count(pointee) == 0) return make_error("uniform 变量不是 Block");
    if (storage) {
      bool read_only = ids.non_writable.count(var_id) > 0;
      auto members = ids.struct_members.find(pointee);
      auto nw = ids.non_writable_members.find(pointee);
      // Without the decoration on the variable itself, read-only requires it on every member: one
      // marked member out of two still gives StorageReadWrite. The set counts a repeated
      // decoration once, and empty structs are left out.
      if (!read_only && members != ids.struct_members.end() && members->second > 0 &&
          nw != ids.non_writable_members.end())
        read_only = nw->second.size() == members->second;
      b.kind = read_only ? BindingKind::StorageReadOnly : BindingKind::StorageReadWrite;
    } else {
      b.kind = BindingKind::Uniform;
    }
    info.bindings.push_back(b);
  }
  // Besides giving callers a fixed order, sorting puts equal set and binding pairs next to each
  // other, which the duplicate check below relies on.
  std::sort(info.bindings.begin(), info.bindings.end(), [](const SpirvBinding& a, const SpirvBinding& b) {
    return a.set != b.set ? a.set < b.set : a.binding < b.binding;
  });
  for (size_t i = 1; i < info.bindings.size(); ++i) {
    // The same binding number in two different sets is fine; both numbers must match to be a
    // duplicate.
    if (info.bindings[i].set == info.bindings[i - 1].set && info.bindings[i].binding == info.bindings[i - 1].binding)
      return make_error("重复的 binding " + std::to_string(info.bindings[i].binding));
  }
  return info;
}

}  // namespace zv::gpu
