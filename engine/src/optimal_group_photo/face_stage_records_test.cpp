// The face-progress label and fraction, and finishing a face.

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "optimal_group_photo/face_stage_records.hpp"

namespace zv::optimal_group_photo {
namespace {

// The counter is padded with spaces to the width of the total, so the label keeps its length while
// a photo advances: 5 of 100 gets two spaces, 3 of 12 gets one, and 0 of 0 gets none.
TEST(FaceCountLabel, PadsBothNumbersToTheDigitsOfTheTotal) {
  const struct {
    uint64_t done, total;
    const char* label;
  } cases[] = {
      {3, 12, "已处理 3/12张人脸"},   {5, 100, "已处理  5/100张人脸"}, {0, 0, "已处理0/0张人脸"},
      {12, 12, "已处理12/12张人脸"}, {7, 9, "已处理7/9张人脸"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(face_count_label(c.done, c.total), c.label);
  }
}

TEST(FacesFraction, FollowsTheRangeAndNeverPassesPoint99) {
  const ProgressRange range{0.1, 0.15, 0.75};
  // The first two range fields sum to 0.25 and the third is weighted by the done share: 0.99 *
  // (0.25 + 0.75 * 2/4) = 0.61875.
  EXPECT_DOUBLE_EQ(faces_fraction(range, 2, 4), 0.61875);
  // A total of zero counts as no progress instead of dividing by zero.
  EXPECT_DOUBLE_EQ(faces_fraction(range, 0, 0), 0.99 * 0.25);
  EXPECT_DOUBLE_EQ(faces_fraction(range, 4, 4), 0.99);
  // Here the raw value would be 0.99 * 1.5 = 1.485, so the upper clamp decides; the next case does
  // the same for the lower bound.
  EXPECT_DOUBLE_EQ(faces_fraction({0.5, 0.5, 0.5}, 4, 4), 0.99);
  EXPECT_DOUBLE_EQ(faces_fraction({-1, 0, 0}, 1, 1), 0.0);
}

TEST(FinishFace, CountsReportsReturnsThePermitThenSends) {
  PhotoStageShared shared;
  shared.range = {0.1, 0.15, 0.75};
  shared.face_count = 4;
  std::vector<std::pair<std::string, double>> reports;
  shared.reporter = [&](std::string_view stage, std::string_view message, double fraction) {
    EXPECT_EQ(stage, "faces");
    reports.emplace_back(std::string(message), fraction);
  };
  auto outcomes = face_cluster::make_channel<FaceOutcome>(4);
  auto permits = face_cluster::make_channel<Permit>(12);
  // No permit sender is passed here, so the single token found below must come from the second
  // call.
  finish_face(shared, outcomes.sender, FaceOutcome{7, std::nullopt});
  finish_face(shared, outcomes.sender, FaceOutcome{2, DoneFace{}}, &permits.sender);
  EXPECT_EQ(shared.faces_done.load(), 2u);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].first, "已处理2/4张人脸");
  EXPECT_DOUBLE_EQ(reports[1].second, 0.61875);
  std::optional<Permit> token;
  EXPECT_EQ(permits.receiver.try_receive(token), face_cluster::ReceiveState::Ready);
  EXPECT_EQ(permits.receiver.try_receive(token), face_cluster::ReceiveState::Empty);
  // Outcomes arrive in sending order, so index 7 comes first although 2 is smaller.
  EXPECT_EQ(outcomes.receiver.receive()->index, 7u);
  EXPECT_TRUE(outcomes.receiver.receive()->done.has_value());

  // A collector that has gone only drops the outcome.
  {
    // Moving the receiver into an inner scope destroys it there and closes the channel; the face
    // must still be counted, which brings faces_done to 3.
    auto gone = face_cluster::make_channel<FaceOutcome>(1);
    { auto receiver = std::move(gone.receiver); }
    finish_face(shared, gone.sender, FaceOutcome{3, std::nullopt});
  }
  EXPECT_EQ(shared.faces_done.load(), 3u);
}

TEST(PhotoStageShared, KeepsTheFirstEyeWarning) {
  PhotoStageShared shared;
  EXPECT_FALSE(shared.eye_warning());
  shared.warn_eyes_once("闭眼检测模型未加载");
  shared.warn_eyes_once("later");
  EXPECT_EQ(shared.eye_warning(), "闭眼检测模型未加载");
}

}  // namespace
}  // namespace zv::optimal_group_photo
