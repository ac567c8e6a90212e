/*
 * With the model registry emptied first, these tests check through log lines and returned errors
 * that warm-up and landmark filling still behave when no model is loaded.
 */
#include "optimal_group_photo/import_warm_up.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "common/inference/testing/inference_fixtures.hpp"
#include "common/inference/model_registry.hpp"
#include "common/log/log_capture.hpp"
#include "optimal_group_photo/face_result_landmarks.hpp"

namespace zv::optimal_group_photo {
namespace {

TEST(ImportWarmUp, EachGroupWarmsOncePerProcessEvenWithoutModels) {
  inference_testing::reset_registry();
  testing_forget_warm_ups();  // an import earlier in this process warms them too
  log::testing::ScopedCapture capture;
  // Two threads make the first call at once and a third call follows the join, so the single log
  // line covers both a race and a later repeat.
  std::thread other([] { warm_face_models(); });
  warm_face_models();
  other.join();
  warm_face_models();
  EXPECT_EQ(capture.count(log::Level::Info, "[ogp 导入] 逐脸模型预热完成 "), 1u);
  EXPECT_EQ(capture.count("闭眼模型预热完成"), 0u);
  warm_eye_models();
  warm_eye_models();
  EXPECT_EQ(capture.count(log::Level::Info, "[ogp 导入] 闭眼模型预热完成 "), 1u);
}

TEST(ImportWarmUp, LandmarksOfAStoredResultNeedTheirModel) {
  inference_testing::reset_registry();
  bridge::ImageFaceResult none;
  none.path = "/nowhere/a.jpg";
  auto unchanged = enrich_image_face_result_landmarks(none);  // no faces: nothing is read
  ASSERT_TRUE(unchanged.ok());
  EXPECT_EQ(unchanged->path, none.path);
  bridge::ImageFaceResult one = none;
  // One default face is enough to get past the early return for an empty list, so the lacking
  // model shows up as an error.
  one.faces.resize(1);
  auto missing = enrich_image_face_result_landmarks(one);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "106关键点模型未加载");
}

}  // namespace
}  // namespace zv::optimal_group_photo
