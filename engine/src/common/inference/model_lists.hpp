#pragma once

// The fixed lists of basic models (loaded at start, resident) and deferred
// models (loaded with their feature pack), and taking models out again.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zv::model_registry {

inline constexpr std::array<std::string_view, 9> kBasicModelIds = {
    "face_detection", "face_recognition", "face_quality", "landmark_106", "saliency",
    "face_parsing",   "face_mesh",        "dinov2_scene", "eye_classifier"};
inline constexpr std::array<std::string_view, 10> kDeferredModelIds = {
    "ocr",      "chinese_ner",    "live_portrait", "portrait_generator", "skin_seg",
    "flaw_detection", "flaw_inpainting", "rtmpose", "fbbr", "lama_inpaint"};

std::vector<std::string> basic_model_ids();
std::vector<std::string> deferred_model_ids();

// Handle, slot and source of one id (each absent one is skipped).
void release_entries(std::string_view model_id);
// Every basic and deferred model, with their provider pins.
void clear_basic_models();
// One deferred id (others are ignored) with its pins; logs the release.
void release_deferred(std::string_view model_id);
// face_restoration, super_resolution or portrait_matting; pins remain.
void release_optional(std::string_view model_id);

}  // namespace zv::model_registry

namespace zv::api {
// Operation `release_deferred_model`: trims the id, releases, trims the
// working set.
void release_deferred_model(std::string_view model_id);
std::string release_eye_detection();
std::string release_face_restoration();
std::string release_inpaint();
std::string release_portrait_matting();
std::string release_super_resolution();
}  // namespace zv::api
