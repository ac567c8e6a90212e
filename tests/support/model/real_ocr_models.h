#pragma once

// Tests only: the real text-recognition models the set-up unpacks
// (scripts/deps.sh), with a copy of the recognition model that carries the
// dictionary in its metadata, written once per test process. Standard
// library only, so engine and application tests share it.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace zv::testing_models {

struct RealOcrModels {
  std::string detector;
  std::string classifier;
  std::string recogniser;  // with the "character" metadata
  std::string dictionary;
};

// None when the set-up could not download the package (offline).
inline const std::optional<RealOcrModels>& real_ocr_models() {
  static const std::optional<RealOcrModels> models = []() -> std::optional<RealOcrModels> {
    const std::filesystem::path assets = std::filesystem::path(ZV_OCR_MODELS_DIR) / "assets";
    RealOcrModels m;
    m.detector = (assets / "ch_PP-OCRv4_det_infer.onnx").string();
    m.classifier = (assets / "ch_ppocr_mobile_v2.0_cls_infer.onnx").string();
    m.dictionary = (assets / "ppocr_keys_v1.txt").string();
    const std::string plain_rec = (assets / "ch_PP-OCRv4_rec_infer.onnx").string();
    for (const auto& f : {m.detector, m.classifier, m.dictionary, plain_rec}) {
      if (!std::filesystem::exists(f)) return std::nullopt;
    }
    const std::filesystem::path dir = std::filesystem::path(ZV_TEST_TMP_DIR) / "real_ocr_models";
    std::filesystem::create_directories(dir);
    m.recogniser = (dir / "rec_with_characters.onnx").string();
    const std::string cmd = std::string("/usr/bin/python3 '") + ZV_SOURCE_DIR +
                            "/tests/support/model/write_ocr_character_table.py' '" + plain_rec + "' '" +
                            m.dictionary + "' '" + m.recogniser + "'";
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
    return m;
  }();
  return models;
}

inline constexpr const char* kRealOcrModelsMissing =
    "the text-recognition model package was not downloaded by the set-up (offline?): run scripts/deps.sh";

}  // namespace zv::testing_models
