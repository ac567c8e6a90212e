/*
 * Checks the exact texts of the no-face explanation and the step numbers shown while clustering.
 * Two small builders make analysis results with just the fields the explanation reads, and a table
 * pairs lists of photos with the expected message. The texts are compared whole, so a change of
 * wording or punctuation in the code has to be made here too.
 */
#include <gtest/gtest.h>

#include "service/optimal_group_photo/import/ogp_import_cluster_step.h"
#include "service/optimal_group_photo/import/ogp_import_no_faces.h"
#include "service/optimal_group_photo/ogp_recluster_service.h"

namespace zv::ogp {
namespace {

// The height is fixed at 600, so `width` alone decides whether a photo reaches the 3000 pixel
// limit.
bridge::ImageFaceResult faceResult(std::optional<std::string> error, std::optional<bridge::OgpImportDetectDiag> diag,
                               uint32_t width = 800, int faces = 0, std::string path = {}) {
  bridge::ImageFaceResult r;
  r.path = std::move(path);
  r.error = std::move(error);
  r.detectDiag = diag;
  r.imageWidth = width;
  r.imageHeight = 600;
  r.faces.resize(std::size_t(faces));
  return r;
}

bridge::OgpImportDetectDiag diagOf(uint32_t detected, uint32_t kept, bool tiled = false) {
  return {detected, kept, tiled, 1.0f};
}

TEST(OgpImportNoFaces, TheExplanationNamesWhatWentWrongWithEachPhoto) {
  // 90 characters after the prefix: the expected text has 80 of them and an ellipsis, which shows
  // that the prefix is removed before the cut.
  const std::string longError = "打开照片失败: " + std::string(90, 'x');
  struct Case {
    std::vector<bridge::ImageFaceResult> results;
    QString text;
  };
  // The table covers the empty list, each single-group sentence and the mixed ones. In the first
  // mixed case two 6000 pixel photos give both the total of 2 and the 2 in the brackets. In the
  // later one a photo without a diagnosis and a small one with nothing detected add up to 2
  // without a face, and no bracket appears.
  const std::vector<Case> cases = {
      {{}, QStringLiteral("没有检测到人脸，请使用含清晰正脸的照片")},
      {{faceResult(longError, {}), faceResult(std::string("打开照片失败: 坏"), {})},
       QStringLiteral("照片处理失败：") + QString(80, QLatin1Char('x')) + QStringLiteral("…。请检查照片是否损坏，或可用运行内存是否足够")},
      {{faceResult({}, diagOf(2, 0))}, QStringLiteral("已检测到人脸，但均未达到清晰度要求，请换用更清晰、正面的照片")},
      {{faceResult({}, diagOf(0, 0), 6000)},
       QStringLiteral("照片中未检测到人脸。照片分辨率较高，若人脸在画面中占比过小可能未能检出，请换用人脸更大、更清晰的照片")},
      {{faceResult({}, diagOf(0, 0), 6000), faceResult({}, diagOf(0, 0), 6000), faceResult({}, diagOf(1, 0))},
       QStringLiteral("导入的 3 张照片中：1 张人脸不够清晰，2 张未检测到人脸（其中 2 张分辨率较高，人脸可能过小）。请换用人脸更大、更清晰的照片")},
      // The decoder's text names the whole path: the reason goes first, the file name after it.
      {{faceResult("打开照片失败: 无法创建解码器 /home/摄影师/2024/婚礼/第一天/连拍/很长的文件夹名字/IMG_0001.jpg: 无法识别的图片格式",
                   {}, 800, 0, "/home/摄影师/2024/婚礼/第一天/连拍/很长的文件夹名字/IMG_0001.jpg")},
       QStringLiteral("照片处理失败：无法创建解码器: 无法识别的图片格式（IMG_0001.jpg）。请检查照片是否损坏，或可用运行内存是否足够")},
      {{faceResult({}, diagOf(0, 0, true), 6000)}, QStringLiteral("照片中未检测到人脸，请使用含清晰正脸的照片")},
      {{faceResult(std::string("处理异常: 内存"), {}), faceResult({}, {}), faceResult({}, diagOf(0, 0))},
       QStringLiteral("导入的 3 张照片中：1 张处理异常，2 张未检测到人脸。请换用人脸更大、更清晰的照片")},
      {{faceResult({}, {}, 800, 2)}, QStringLiteral("没有检测到人脸，请使用含清晰正脸的照片")},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(explainOgpImportNoFaces(cases[i].results), cases[i].text);
  }
  EXPECT_EQ(ogpShortProcessError(QString()), QStringLiteral("未知错误"));
  // Just the outer prefix goes, although the remaining text starts with another known one.
  EXPECT_EQ(ogpShortProcessError(QStringLiteral("找人脸失败: 处理异常: x")), QStringLiteral("处理异常: x"));
}

TEST(OgpImportNoFaces, ClusteringStepsShowTheNextItemWithinTheTotal) {
  EXPECT_EQ(ogpClusterShownStep(3, 10), 4u);
  // current + 1 would be 11 here, so the clamp to the total is what is tested.
  EXPECT_EQ(ogpClusterShownStep(10, 10), 10u);
  // The fraction is computed from the shown step, 4 of 10, not from the raw 3.
  EXPECT_DOUBLE_EQ(ogpReclusterStepFraction(ogpClusterShownStep(3, 10), 10), 0.352);
}

}  // namespace
}  // namespace zv::ogp
