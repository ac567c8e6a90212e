#include "data/group_photo_roster/gpr_models.h"

#include <gtest/gtest.h>

#include <QtEndian>
#include <bit>
#include <cstring>

#include "utils/data_errors.h"

namespace zv {
namespace {

double gprLeDoubleAt(const QByteArray& blob, int offset) {
  quint64 bits = 0;
  std::memcpy(&bits, blob.constData() + offset, 8);
  return std::bit_cast<double>(qFromLittleEndian(bits));
}

TEST(GprModels, LandmarkBlobLayout) {
  const FaceLandmark points{{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
  const QByteArray blob = gprEncodeLandmarkBlob(points);
  ASSERT_EQ(blob.size(), 80);
  // Little-endian 1.0 and 10.0, whatever the machine's order.
  EXPECT_EQ(blob.left(8), QByteArray::fromHex("000000000000f03f"));
  EXPECT_EQ(blob.right(8), QByteArray::fromHex("0000000000002440"));
  for (int k = 0; k < 10; ++k) EXPECT_EQ(gprLeDoubleAt(blob, 8 * k), k + 1.0);
  EXPECT_TRUE(gprEncodeLandmarkBlob(std::nullopt).isEmpty());

  const auto back = gprDecodeLandmarkBlob(blob + QByteArray(8, '\x7f'));  // bytes past 80 are ignored
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->nose.x, 5);
  EXPECT_EQ(back->rightMouth.y, 10);
  EXPECT_FALSE(gprDecodeLandmarkBlob(blob.left(79)).has_value());
  EXPECT_FALSE(gprDecodeLandmarkBlob({}).has_value());
}

TEST(GprModels, FeatureBlobs) {
  const QByteArray blob = gprFeatureBlob({1.0f, -2.5f});
  EXPECT_EQ(blob, QByteArray::fromHex("0000803f000020c0"));
  EXPECT_EQ(gprFeatureFromBlob(blob), (std::vector<float>{1.0f, -2.5f}));
  EXPECT_TRUE(gprFeatureFromBlob(QByteArray(6, '\1')).empty());
  EXPECT_TRUE(gprFeatureFromBlob(QByteArray(3, '\1')).empty());
  EXPECT_EQ(gprFeatureFromBlob(gprFeaturePlaceholder()), std::vector<float>(512, 0.0f));
}

TEST(GprModels, RecordsReadStrictly) {
  QVariantMap project{{"id", 3},
                      {"name", "班"},
                      {"path", "/p"},
                      {"created_at", 1},
                      {"updated_at", 2},
                      {"id_photo_count", QVariant()},
                      {"group_face_count", QVariant()},
                      {"description", QVariant()}};
  const GprProject p = GprProject::fromMap(project);
  EXPECT_EQ(p.idPhotoCount, 0);
  EXPECT_EQ(p.groupFaceCount, 0);
  EXPECT_EQ(p.copyWith(), p);
  const GprProject later = p.copyWith(std::nullopt, std::nullopt, 9);
  EXPECT_EQ(later.updatedAt, 9);
  EXPECT_EQ(later.copyWith(std::nullopt, std::nullopt, 2), p);
  EXPECT_EQ(p.toMap().size(), 8);

  project.remove("name");
  EXPECT_THROW(GprProject::fromMap(project), StateError);

  QVariantMap face{{"id", 1},
                   {"project_id", 3},
                   {"x", 10},
                   {"y", 2.5},
                   {"width", 4},
                   {"height", 4},
                   {"feature", QByteArray(4, '\0')},
                   {"updated_at", 7}};
  const GprGroupFace f = GprGroupFace::fromMap(face);
  EXPECT_EQ(f.x, 10.0);
  EXPECT_FALSE(f.gridRow.has_value());
  face["x"] = QStringLiteral("ten");
  EXPECT_THROW(GprGroupFace::fromMap(face), StateError);
}

}  // namespace
}  // namespace zv
