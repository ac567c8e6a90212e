/*
 * Turns a model id, a path and an optional bundle key into registered sessions. The api entry
 * cleans the id and key and calls model_registry::load_model, which skips what is already loaded,
 * prefers bundled bytes over the file, and branches by model kind. The loaders here build their
 * sessions first and register the handle last, because a present handle is what marks a model as
 * loaded. The two session builders outside the unnamed namespace register nothing and leave that
 * to their caller.
 */
#include "common/inference/model_loader.hpp"

#include <algorithm>
#include <fstream>

#include "common/inference/ai_engine_error.hpp"
#include "common/inference/embedded_models.hpp"
#include "common/inference/model_registry.hpp"
#include "common/inference/model_table.hpp"
#include "common/inference/ner_model.hpp"
#include "common/inference/onnx_ep_policy.hpp"
#include "common/inference/onnx_runtime.hpp"
#include "common/inference/super_resolution_key.hpp"
#include "common/inference/text_trim.hpp"
#include "common/log/log.hpp"
#include "common/system/working_set.hpp"

namespace zv {
namespace fs = std::filesystem;

namespace model_registry {
namespace {

constexpr std::string_view kTokenizerEntry = "chinese_ner/tokenizer.json";

using Bytes = std::optional<std::vector<uint8_t>>;

// Bytes win whenever they are there, and model_path is then not opened, so it may name a file that
// does not exist.
Result<std::unique_ptr<OnnxSession>> build(std::string_view model_id, std::string_view model_path, const Bytes& bytes) {
  if (bytes) return onnx_runtime::create_session_from_memory(model_id, *bytes);
  return onnx_runtime::create_session_from_file(model_id, model_path);
}

bool exists(std::string_view path) {
  std::error_code ec;
  // The error_code overload keeps a failed lookup from throwing; such a path counts as absent.
  return fs::exists(fs::path(std::string(path)), ec);
}

// What lies in the landmark network's place: a model, nothing, or a text
// that says the set has none (a protobuf model opens with a binary field
// tag; a note is all printable text).
enum class LandmarkFile { Model, Absent, Note };

// Looks only for control bytes, so UTF-8 text passes, since its bytes of 0x80 and above are not
// below 0x20. A model whose first byte is the field tag 0x08 fails at once. Empty input is not
// text, which makes callers treat it as a model and leave the verdict to its load.
bool reads_as_text(const std::vector<uint8_t>& head) {
  if (head.empty()) return false;
  for (uint8_t c : head) {
    if (c < 0x20 && c != '\n' && c != '\r' && c != '\t') return false;
  }
  return true;
}

// The bundle is asked before the folder, in the same order as load_live_portrait_part, so the file
// judged here is the one that would be loaded.
LandmarkFile landmark_file(const fs::path& folder) {
  constexpr std::size_t kHead = 64;
  const std::string key = "live_portrait/landmark.onnx";
  if (embedded_models::embedded_model_exists(key)) {
    auto bytes = embedded_models::read_entry(key);
    if (!bytes) return LandmarkFile::Model;  // its load reports why
    // The min matters for short entries: resizing a 20-byte note to 64 would pad it with zeros,
    // and a zero byte makes it read as a model.
    bytes->resize(std::min(bytes->size(), kHead));
    return reads_as_text(*bytes) ? LandmarkFile::Note : LandmarkFile::Model;
  }
  const fs::path path = folder / "landmark.onnx";
  if (!exists(path.string())) return LandmarkFile::Absent;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> head(kHead);
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  // Cuts the buffer to what was really read, for the same reason. A file that cannot be opened
  // leaves zero bytes and so counts as a model.
  head.resize(std::size_t(std::max<std::streamsize>(in.gcount(), 0)));
  return reads_as_text(head) ? LandmarkFile::Note : LandmarkFile::Model;
}

// Only the folder of model_path is used; the networks are found in it by their fixed names. The
// six parts are all required, and nothing is registered until they have loaded, so a failure
// leaves the registry as it was.
Status load_live_portrait(std::string_view model_path) {
  const fs::path folder = fs::path(std::string(model_path)).parent_path();
  if (folder.empty()) return make_error("live_portrait 路径无父目录");
  auto models = std::make_shared<LivePortraitModels>();
  for (size_t i = 0; i < LivePortraitModels::kParts.size(); ++i) {
    auto part = load_live_portrait_part(folder, LivePortraitModels::kParts[i]);
    if (!part.ok()) return part.error();  // the sessions built so far go with `models`
    models->parts[i] = std::make_shared<SessionSlot>(std::move(part).value());
  }
  const LandmarkFile there = landmark_file(folder);
  // The landmark network is optional: when it is absent, a note or fails to load, the load still
  // succeeds and models->landmark stays null. The "absent" error only makes the result not ok; its
  // text is not shown.
  auto landmark = there == LandmarkFile::Model ? load_live_portrait_part(folder, "landmark.onnx")
                                               : Result<std::unique_ptr<OnnxSession>>(make_error("absent"));
  if (landmark.ok()) {
    log::info(kLogTarget, "加载 live_portrait landmark.onnx");
    models->landmark = std::make_shared<SessionSlot>(std::move(landmark).value());
  } else if (there == LandmarkFile::Note) {
    log::info(kLogTarget, "live_portrait/landmark.onnx 是一段说明而非模型：表情模型组没有 landmark 网络，"
                          "智能替换与表情编辑裁切使用 2d106 点");
  } else {
    log::info(kLogTarget, "未找到 live_portrait/landmark.onnx，智能替换裁切使用 2d106 点（可放入模型目录）");
  }
  // Records the folder rather than model_path, as each part is looked up by file name within it.
  record_model_source("live_portrait", source::LivePortrait{folder.string()});
  ModelHandle handle;
  handle.kind = ModelKind::LivePortrait;
  handle.live_portrait = std::move(models);
  register_model_handle("live_portrait", std::move(handle));
  return ok_status();
}

// The tokenizer is located before the session is built, so a missing one fails early. A
// tokenizer.json beside the model wins; the bundled one is used only when the model itself came
// from the bundle.
Status load_chinese_ner(std::string_view model_path, std::string_view relative_key, const Bytes& bytes) {
  log::info(kLogTarget, "加载中文 NER: " + std::string(model_path));
  const fs::path parent = fs::path(std::string(model_path)).parent_path();
  std::string tokenizer_path;
  Bytes tokenizer_bytes;
  if (!parent.empty() && exists((parent / "tokenizer.json").string())) {
    tokenizer_path = (parent / "tokenizer.json").string();
  } else if (bytes) {
    // Read from memory: the decrypted tokenizer never lands in a shared folder.
    tokenizer_bytes = embedded_models::read_entry(kTokenizerEntry);
    // Not a path that can be opened: it records where the tokenizer came from and gets past the
    // empty check below. The engine is then made from tokenizer_bytes.
    if (tokenizer_bytes) tokenizer_path = "bundle:" + std::string(kTokenizerEntry);
  }
  if (tokenizer_path.empty()) return make_error("中文 NER tokenizer 不存在");
  auto session = build("chinese_ner", model_path, bytes);
  if (!session.ok()) return session.error();
  // Registered before the engine is made, because the engine is built on this shared slot.
  SlotPtr slot = register_session_slot("chinese_ner", std::move(session).value());
  record_model_source("chinese_ner",
                      source::ChineseNer{std::string(model_path), std::string(relative_key), tokenizer_path});
  auto engine = tokenizer_bytes ? ner_chinese::load_ner_model_from_bytes(slot, *tokenizer_bytes)
                                : ner_chinese::load_ner_model(slot, tokenizer_path);
  if (!engine.ok()) return engine.error();
  ModelHandle handle;
  handle.kind = ModelKind::ChineseNer;
  handle.ner = std::move(engine).value();
  register_model_handle("chinese_ner", std::move(handle));
  return ok_status();
}

Status load_super_resolution(std::string_view model_path, std::string_view relative_key, const Bytes& bytes) {
  log::info(kLogTarget, "加载超分模型: " + std::string(model_path));
  auto session = build("super_resolution", model_path, bytes);
  if (!session.ok()) return session.error();
  // The scale comes from the key, even when the session was built from the file. It is settled
  // before anything is registered, so a key that yields no scale leaves no slot or source behind.
  auto scale = super_resolution::sr_scale_from_model_key(relative_key);
  if (!scale.ok()) return scale.error();
  SlotPtr slot = register_session_slot("super_resolution", std::move(session).value());
  record_model_source("super_resolution",
                      source::SuperResolution{std::string(model_path), std::string(relative_key)});
  ModelHandle handle = slot_handle(ModelKind::SuperResolution, slot);
  handle.scale = *scale;
  register_model_handle("super_resolution", std::move(handle));
  return ok_status();
}

// True when the same super-resolution source is loaded; unloads another one.
bool super_resolution_loaded_as(std::string_view model_path, std::string_view relative_key) {
  if (!get_model_handle("super_resolution")) return false;
  const auto src = model_source("super_resolution");
  // One id serves both scales, so a handle alone does not prove the wanted model is loaded. Path
  // and key must both match: the same path under another key counts as a different model.
  if (src) {
    if (const auto* sr = std::get_if<source::SuperResolution>(&*src);
        sr && sr->model_path == model_path && sr->relative_key == relative_key) {
      return true;
    }
  }
  // From here the old model is out of the registry whatever becomes of the new load, and the new
  // session is built only afterwards.
  if (get_model_handle("super_resolution")) {
    remove_model_handle("super_resolution");
    forget_super_resolution();
  }
  return false;
}

}  // namespace

// An empty key, or one the bundle does not yield, falls back to model_path. The bytes last only
// for this call.
Result<std::unique_ptr<OnnxSession>> build_session_from_source(std::string_view model_id, std::string_view model_path,
                                                               std::string_view relative_key) {
  Bytes bytes = relative_key.empty() ? std::nullopt : embedded_models::read_entry(relative_key);
  return build(model_id, model_path, bytes);
}

Result<std::unique_ptr<OnnxSession>> load_live_portrait_part(const fs::path& folder, std::string_view file) {
  const std::string key = "live_portrait/" + std::string(file);
  Bytes bytes = embedded_models::read_entry(key);
  if (bytes) {
    log::info(kLogTarget, "加载 live_portrait " + std::string(file) + ": embedded");
    // Each part is built under the id live_portrait, not under its file name.
    return onnx_runtime::create_session_from_memory("live_portrait", *bytes);
  }
  const std::string path = (folder / std::string(file)).string();
  log::info(kLogTarget, "加载 live_portrait " + std::string(file) + ": " + path);
  return onnx_runtime::create_session_from_file("live_portrait", path);
}

Status load_model(std::string_view model_id, std::string_view model_path, std::string_view relative_key) {
  if (model_id == "super_resolution") {
    if (super_resolution_loaded_as(model_path, relative_key)) {
      log::info(kLogTarget, "模型 " + std::string(model_id) + " 已加载，跳过: " + std::string(model_path));
      return ok_status();
    }
  } else if (get_model_handle(model_id)) {
    // Unlike super_resolution, a loaded id is skipped even when the path or key differs; it has to
    // be released before another file can take its place.
    log::info(kLogTarget, "模型 " + std::string(model_id) + " 已加载，跳过: " + std::string(model_path));
    return ok_status();
  }

  // Held only for the build; released when this load ends.
  Bytes bytes = relative_key.empty() ? std::nullopt : embedded_models::read_entry(relative_key);
  // The path must exist only when the bundle gave no bytes. This runs before the id is looked up,
  // so an unknown id with a missing file is reported as a missing file.
  if (!bytes && !exists(model_path)) {
    return ai_engine_error::model_load_failed_text(model_id, "模型文件不存在: " + std::string(model_path), false);
  }
  const auto spec = find_model_spec(model_id);
  if (!spec) return make_error("不支持的模型 id: " + std::string(model_id));

  // These three need more than one session and a size: several networks, a tokenizer or a scale.
  // The other kinds share the code below.
  switch (spec->kind) {
    case ModelKind::LivePortrait: return load_live_portrait(model_path);
    case ModelKind::ChineseNer: return load_chinese_ner(model_path, relative_key, bytes);
    case ModelKind::SuperResolution: return load_super_resolution(model_path, relative_key, bytes);
    default: break;
  }
  log::info(kLogTarget, std::string(spec->load_log) + std::string(model_path));
  auto session = build(model_id, model_path, bytes);
  if (!session.ok()) return session.error();
  // Has to return here, since the session has been moved away and the slot registration below
  // would receive an empty pointer.
  if (spec->kind == ModelKind::PlainSession) {
    register_single_model(model_id, model_path, relative_key, std::move(session).value());
    return ok_status();
  }
  SlotPtr slot = register_session_slot(model_id, std::move(session).value());
  record_model_source(model_id, source::Single{std::string(model_path), std::string(relative_key)});
  // The handle shares the slot registered above and takes its input size from the model table.
  register_model_handle(model_id, slot_handle(spec->kind, slot, spec->width, spec->height));
  return ok_status();
}

}  // namespace model_registry

namespace api {

// Id and key are trimmed, but the path is used exactly as given.
Status load_model(std::string_view raw_id, std::string_view model_path, std::string_view raw_key) {
  const std::string model_id = text::trim_unicode(raw_id);
  const std::string relative_key = text::trim_unicode(raw_key);
  Status loaded = model_registry::load_model(model_id, model_path, relative_key);
  if (loaded.ok()) {
    // Also runs when the model was already loaded, as that counts as success.
    system::trim_working_set();
    return loaded;
  }
  // An error that already carries a code passes through unchanged, so it is not wrapped a second
  // time; others gain the model id and the preferred provider.
  if (ai_engine_error::carries_code(loaded.message())) return loaded;
  return ai_engine_error::model_load_failed(model_id, loaded.error(), false, onnx_ep_policy::preferred_ep(model_id));
}

}  // namespace api
}  // namespace zv
