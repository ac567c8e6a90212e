#pragma once

// What the registry hands to model users: the model's kind and its shared
// model object. Copies share the object; the sessions live until the last
// holder lets go, even after the registry released the model.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "common/inference/session_slot.hpp"

namespace zv {

enum class ModelKind : uint8_t {
  FaceDetection = 0,
  FaceRecognition = 1,
  FaceQuality = 2,
  Landmark106 = 3,
  Saliency = 4,
  OcrLite = 5,
  PlainSession = 6,
  FaceMesh = 7,
  RtmPose = 8,
  FaceRestoration = 9,
  SuperResolution = 10,
  PortraitMatting = 11,
  EyeClassifier = 12,
  LamaInpaint = 13,
  LivePortrait = 14,
  ChineseNer = 15,
};

// Seven networks of expression editing; the landmark network is optional.
struct LivePortraitModels {
  static constexpr std::array<const char*, 6> kParts = {
      "appearance_feature_extractor.onnx", "motion_extractor.onnx", "generator_fix_grid.onnx",
      "stitching.onnx",                    "stitching_eye.onnx",    "stitching_lip.onnx"};
  std::array<SlotPtr, 6> parts;
  SlotPtr landmark;
  // Whether the chain gives every face back as it was handed in: -1 not yet
  // probed, 0 it changes faces, 1 it keeps them (live_portrait::chain_keeps_pixels).
  std::atomic<int> keeps_pixels{-1};
};

namespace ner_chinese {
class Tokenizer;
}

// The named-entity engine of `chinese_ner`: its tokenizer beside the shared
// slot, which a rebuild swaps without touching the tokenizer.
struct NerEngine {
  SlotPtr slot;
  std::shared_ptr<const ner_chinese::Tokenizer> tokenizer;
};

struct OcrLite;
struct LockedOcrLite {
  std::mutex mu;
  std::shared_ptr<OcrLite> engine;
};

struct ModelHandle {
  ModelKind kind = ModelKind::PlainSession;
  SlotPtr slot;              // every single-session kind
  uint32_t input_width = 0;  // landmark 192, restoration 512, matting 1024, rtmpose 192
  uint32_t input_height = 0;  // rtmpose 256; others equal to the width
  uint8_t scale = 0;          // super-resolution: 0 two times, 1 four times
  std::shared_ptr<LivePortraitModels> live_portrait;
  std::shared_ptr<NerEngine> ner;
  std::shared_ptr<LockedOcrLite> ocr_lite;
};

inline ModelHandle slot_handle(ModelKind kind, SlotPtr slot, uint32_t width = 0, uint32_t height = 0) {
  ModelHandle h;
  h.kind = kind;
  h.slot = std::move(slot);
  h.input_width = width;
  h.input_height = height;
  return h;
}

}  // namespace zv
