#pragma once

// The six group photos the set-up fetches and the import's models it makes
// from real weights, for the import's real-face tests and benchmarks.

#include <algorithm>
#include <filesystem>
#include <string>

#include "common/image/image_decode.hpp"
#include "common/inference/model_loader.hpp"
#include "optimal_group_photo/photo_face_detection.hpp"

namespace zv::group_photo_testing {

inline const std::filesystem::path kMadeModels = ZV_REAL_MODELS_DIR;
// The expression set the set-up makes.
inline const std::filesystem::path kMadeExpressionSet = kMadeModels / "live_portrait";
inline constexpr const char* kNoRealModels =
    "the set-up made no real face models or fetched no group photos (offline?): run scripts/deps.sh";
// The models the import reads, by their ids (each in <id>.onnx).
inline constexpr const char* kImportModels[] = {"face_detection", "face_recognition", "face_quality", "landmark_106"};

inline std::filesystem::path group_photo_path(int n) {
  return kMadeModels / "photos" / ("sample" + std::to_string(n) + ".jpg");
}

// The group photos and the import's made models are there.
inline bool have_import_models() {
  return std::filesystem::exists(group_photo_path(6)) &&
         std::all_of(std::begin(kImportModels), std::end(kImportModels), [](const char* id) {
           return std::filesystem::exists(kMadeModels / (std::string(id) + ".onnx"));
         });
}

// Registers the import's made models; the first failure.
inline Status load_import_models() {
  for (const char* id : kImportModels) {
    Status loaded = model_registry::load_model(id, (kMadeModels / (std::string(id) + ".onnx")).string(), "");
    if (!loaded.ok()) return make_error(std::string(id) + ": " + loaded.message());
  }
  return ok_status();
}

// One photo through the import's detection and face stages, as the
// application imports it.
inline Result<optimal_group_photo::PhotoFaceResult> import_photo(const std::filesystem::path& file) {
  auto decoded = image_utils::open_image(file.string());
  if (!decoded.ok()) return decoded.error();
  optimal_group_photo::PhotoFacesInput in;
  in.photo = DecodedImage::from_rgb8(to_rgb8(*decoded));
  in.path = file.string();
  return optimal_group_photo::process_photo_faces(std::move(in));
}

}  // namespace zv::group_photo_testing
