/*
 * Pins the exact text of face keys and file stamps, and the arithmetic that moves face records.
 * The face tests share one sample whose landmarks can be left out, while the stamp test works on
 * real files in a temporary folder.
 */
#include "optimal_group_photo/composition_records.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "common/testing/process_tmp_dir.hpp"

namespace zv::optimal_group_photo {
namespace {

// `dense` has an effect only together with `five`, because the dense points live inside the
// landmark record.
bridge::FaceDetection sample_face(bool five, bool dense) {
  bridge::FaceDetection f;
  f.box = {120.3f, 80.0f, 64.5f, 70.0f};
  f.score = 0.98765f;
  if (five) {
    f.landmarks = bridge::FaceLandmark{{140, 100}, {170, 100}, {155, 115}, {142, 130}, {168, 130}, std::nullopt};
    if (dense) f.landmarks->densePoints = std::vector<bridge::F32Pair>{{1, 2}, {3, 4}};
  }
  return f;
}

TEST(FaceCacheKey, BoxScoreFivePointsAndDensePoints) {
  // The score 0.98765 is rounded, not cut, to 0.988.
  const std::string base = "120.3,80.0,64.5,70.0,0.988";
  const std::string five = "|140.0,100.0|170.0,100.0|155.0,115.0|142.0,130.0|168.0,130.0";
  EXPECT_EQ(face_cache_key(sample_face(false, false)), base);
  EXPECT_EQ(face_cache_key(sample_face(true, false)), base + five);
  EXPECT_EQ(face_cache_key(sample_face(true, true)), base + five + ",1.0,2.0,3.0,4.0");
}

TEST(FileStamp, MissingFilesAreEqualAndTouchingChangesTheStamp) {
  const std::string dir = testing_tmp::process_tmp_dir("file_stamp");
  EXPECT_EQ(file_stamp(dir + "/none_a"), FileStamp{});
  EXPECT_EQ(stamp_text(file_stamp(dir + "/none_b")), "(0, 0)");
  const std::string path = dir + "/a.bin";
  std::ofstream(path) << "12345";
  const FileStamp first = file_stamp(path);
  EXPECT_EQ(first.size, 5u);
  // The first entry sets the access time and the second the modification time, which is the one
  // the stamp reads.
  const timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  // The size is still 5 bytes, so only the time can make the two stamps differ.
  const FileStamp touched = file_stamp(path);
  EXPECT_EQ(stamp_text(touched), "(5, 1700000000123456789)");
  EXPECT_NE(touched, first);
}

TEST(FaceCoordinates, ScaleAndOffsetMoveBoxAndEveryPoint) {
  const bridge::FaceDetection f = sample_face(true, true);
  const auto s = scale_face(f, 0.5f, 2.0f);
  EXPECT_FLOAT_EQ(s.box.x, 60.15f);
  EXPECT_FLOAT_EQ(s.box.width, 32.25f);
  EXPECT_FLOAT_EQ(s.box.y, 160.0f);
  EXPECT_FLOAT_EQ(s.box.height, 140.0f);
  // The nose at (155, 115) becomes (155 × 0.5, 115 × 2).
  EXPECT_EQ(s.landmarks->nose, (bridge::F32Pair{77.5f, 230.0f}));
  EXPECT_EQ(s.landmarks->densePoints->back(), (bridge::F32Pair{1.5f, 8.0f}));
  EXPECT_FLOAT_EQ(s.score, f.score);
  const auto o = offset_face(f, 100.0f, 50.0f);
  EXPECT_FLOAT_EQ(o.box.x, 120.3f - 100.0f);
  EXPECT_FLOAT_EQ(o.box.y, 30.0f);
  EXPECT_FLOAT_EQ(o.box.width, 64.5f);
  EXPECT_EQ(o.landmarks->leftEye, (bridge::F32Pair{40.0f, 50.0f}));
  // Points left of or above the new origin stay negative, not clamped: 1 − 100 and 2 − 50.
  EXPECT_EQ(o.landmarks->densePoints->front(), (bridge::F32Pair{-99.0f, -48.0f}));
}

}  // namespace
}  // namespace zv::optimal_group_photo
