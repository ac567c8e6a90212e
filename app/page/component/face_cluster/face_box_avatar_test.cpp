#include "page/component/face_cluster/face_avatar_geometry.h"
#include "page/component/face_cluster/face_box_avatar.h"
#include "page/component/face_cluster/image_detail_sidebar.h"
#include "widget_probe.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPromise>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace zv {
namespace {

using testing_support::awaitCondition;
using testing_support::saveScreenshot;

AvatarFace boxOnly(QRectF box) {
  AvatarFace f;
  f.box = box;
  return f;
}

AvatarFace withPoints(QRectF box, QPointF le, QPointF re, QPointF nose, std::optional<QPointF> lm = {},
                      std::optional<QPointF> rm = {}) {
  AvatarFace f = boxOnly(box);
  f.points = {le, re, nose, lm, rm};
  return f;
}

void expectInside(const CropSquare& c, double w, double h) {
  EXPECT_GE(c.left, 0);
  EXPECT_GE(c.top, 0);
  EXPECT_LE(c.left + c.size, w + 1e-9);
  EXPECT_LE(c.top + c.size, h + 1e-9);
}

TEST(FaceAvatarGeometry, KeyPointFramingFromEyesNoseAndMouth) {
  // Eyes 100 apart at y 500, nose at 550: without mouth corners the mouth line
  // is 550 + 35; with them, their mean.
  const QRectF box(400, 420, 200, 240);
  const AvatarFace noMouth = withPoints(box, {450, 500}, {550, 500}, {500, 550});
  const CropSquare a = computeIdPhotoCropSquareLogical(noMouth, 2000, 2000);
  // top 500 - 250 = 250, bottom 585 + 150 = 735, width 400: side 485 centred
  // on the eyes (x 500) and on (250 + 735) / 2 vertically.
  EXPECT_DOUBLE_EQ(a.size, 485);
  EXPECT_DOUBLE_EQ(a.left, 500 - 242.5);
  EXPECT_DOUBLE_EQ(a.top, (250 + 735) / 2.0 - 242.5);
  const AvatarFace mouth = withPoints(box, {450, 500}, {550, 500}, {500, 550}, QPointF(470, 620), QPointF(530, 640));
  const CropSquare b = computeIdPhotoCropSquareLogical(mouth, 2000, 2000);
  EXPECT_DOUBLE_EQ(b.size, 630 + 150 - 250);  // bottom from the mouth line 630
}

TEST(FaceAvatarGeometry, SquaresStayInsideThePhotoAtItsEdges) {
  const double W = 1000, H = 800;
  // Near the left edge: the square starts at 0 and keeps its side.
  const CropSquare left = computeIdPhotoCropSquareLogical(withPoints({10, 300, 100, 120}, {30, 340}, {80, 340}, {55, 370}), W, H);
  EXPECT_DOUBLE_EQ(left.left, 0);
  expectInside(left, W, H);
  const CropSquare centred = computeIdPhotoCropSquareLogical(withPoints({410, 300, 100, 120}, {430, 340}, {480, 340}, {455, 370}), W, H);
  EXPECT_DOUBLE_EQ(left.size, centred.size);
  // Near the right edge: cut there, so a smaller square ending at the edge.
  const CropSquare right = computeIdPhotoCropSquareLogical(withPoints({890, 300, 100, 120}, {910, 340}, {960, 340}, {935, 370}), W, H);
  EXPECT_LT(right.size, centred.size);
  EXPECT_DOUBLE_EQ(right.left + right.size, W);
  expectInside(right, W, H);
}

TEST(FaceAvatarGeometry, BoxFramingAndFallback) {
  // No key points: framed from the box, m = 130 / 1.3 = 100.
  const CropSquare box = computeIdPhotoCropSquareLogical(boxOnly({400, 400, 100, 130}), 2000, 2000);
  // top 452 - 250 = 202, bottom 491 + 150 = 641, width 400: side 439.
  EXPECT_DOUBLE_EQ(box.size, 641 - 202);
  EXPECT_DOUBLE_EQ(box.left, 450 - 439 / 2.0);
  // A zero box collapses the framing: the fallback keeps a side of 0 centred
  // on the box, inside the photo.
  const CropSquare degenerate = computeIdPhotoCropSquareLogical(boxOnly({50, 60, 0, 0}), 100, 100);
  EXPECT_DOUBLE_EQ(degenerate.size, 0);
  EXPECT_DOUBLE_EQ(degenerate.left, 50);
  // An eye at the very top left makes the key-point side 0 (d = 0): fallback
  // on the box, moved inside the photo.
  const CropSquare collapsed =
      computeIdPhotoCropSquareLogical(withPoints({-20, -20, 60, 60}, {0, 0}, {0, 0}, {0, 0}), 500, 400);
  EXPECT_DOUBLE_EQ(collapsed.size, 60);
  EXPECT_DOUBLE_EQ(collapsed.left, 0);
  EXPECT_DOUBLE_EQ(collapsed.top, 0);
}

TEST(FaceAvatarGeometry, DecodeWidthsSnapToSharedTiers) {
  struct Case {
    int width, imageWidth, expected;
  };
  for (const Case& k : {Case{300, 6000, 384}, Case{1100, 6000, 1536}, Case{700, 600, 600}, Case{0, 6000, 256},
                        Case{9000, 10000, 8192}, Case{256, 6000, 256}, Case{257, 300, 300}}) {
    SCOPED_TRACE(::testing::Message() << k.width << " on " << k.imageWidth);
    EXPECT_EQ(snapDecodeWidthForImageCacheShareTier(k.width, k.imageWidth), k.expected);
  }
}

TEST(FaceAvatarGeometry, DecodePlanFollowsTheDisplayedSize) {
  const CropSquare crop{1000, 600, 800};
  // 1.5 x 80 x 6000 / 600 x 1.45 = 1740, snapped to 2048; ratio 1.0 counts as 1.5.
  const auto plan = planAvatarDecode(crop, {6000, 4000}, 80, 400, 1.0);
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->decoded, QSize(2048, 1365));
  EXPECT_EQ(planAvatarDecode(crop, {6000, 4000}, 80, 400, 1.5)->decoded, plan->decoded);
  EXPECT_EQ(planAvatarDecode(crop, {6000, 4000}, 80, 400, 2.0)->decoded.width(), 3072);
  // A 600-wide photo is never decoded wider, whatever the avatar size.
  EXPECT_EQ(planAvatarDecode({0, 100, 0}, {600, 400}, 300, 560, 2.0)->decoded, QSize(600, 400));
  EXPECT_FALSE(planAvatarDecode({0, 0, 0}, {600, 400}, 80, 400, 1.0).has_value());
}

TEST(FileSizeText, OneDecimalFromOneKilobyte) {
  struct Case {
    qint64 bytes;
    const char* text;
  };
  for (const Case& k : {Case{512, "512 B"}, Case{1023, "1023 B"}, Case{1024, "1.0 KB"}, Case{1536, "1.5 KB"},
                        Case{1048575, "1024.0 KB"}, Case{1048576, "1.0 MB"}}) {
    EXPECT_EQ(fc::formatFileSize(k.bytes), QString::fromUtf8(k.text));
  }
}

fc::FaceModel faceOn(const QString& path, std::optional<int> w, std::optional<int> h, qint64 id = 1) {
  fc::ImageModel image;
  image.id = 10;
  image.path = path;
  image.width = w;
  image.height = h;
  fc::FaceModel face;
  face.id = id;
  face.x = 120;
  face.y = 80;
  face.width = 120;
  face.height = 150;
  face.leftEyeX = 150, face.leftEyeY = 140, face.rightEyeX = 210, face.rightEyeY = 140;
  face.noseX = 180, face.noseY = 175;
  face.image = image;
  return face;
}

TEST(FaceBoxAvatar, AsksTheEngineForTheSizeOnlyWhenTheRecordLacksIt) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("p.jpg"));
  QImage photo(400, 300, QImage::Format_RGB32);
  photo.fill(QColor(0x4A, 0x6F, 0x8C));
  QPainter(&photo).fillRect(QRect(140, 110, 80, 100), QColor(0xE8, 0xC0, 0x9A));
  ASSERT_TRUE(photo.save(path, "JPG"));
  int queries = 0;
  QPromise<QSize> answer;
  auto resolver = [&](const QString&) {
    ++queries;
    return answer.future();
  };

  FaceBoxAvatarWidget stored(faceOn(path, 400, 300), 80, 400, std::nullopt, resolver);
  EXPECT_EQ(queries, 0);
  EXPECT_FALSE(stored.showsPlaceholder());

  answer.start();
  FaceBoxAvatarWidget missing(faceOn(path, std::nullopt, std::nullopt), 80, 400, 6.0, resolver);
  EXPECT_EQ(queries, 1);
  EXPECT_TRUE(missing.showsPlaceholder());
  answer.addResult(QSize(400, 300));
  answer.finish();
  ASSERT_TRUE(awaitCondition([&] { return !missing.showsPlaceholder(); }, "resolved size"));
  EXPECT_EQ(missing.photoSize(), QSize(400, 300));
  // The same face keeps its size; another face asks again.
  missing.setFace(faceOn(path, std::nullopt, std::nullopt));
  EXPECT_EQ(queries, 1);
  missing.setFace(faceOn(path, std::nullopt, std::nullopt, 2));
  EXPECT_EQ(queries, 2);
  EXPECT_TRUE(missing.showsPlaceholder());

  // Without a path or with an empty box: the placeholder, no query.
  FaceBoxAvatarWidget noPath(faceOn(QString(), std::nullopt, std::nullopt), 60, 400, std::nullopt, resolver);
  EXPECT_EQ(queries, 2);
  EXPECT_TRUE(noPath.showsPlaceholder());
  fc::FaceModel flat = faceOn(path, 400, 300);
  flat.width = 0;
  EXPECT_TRUE(FaceBoxAvatarWidget(flat, 60, 400, std::nullopt, resolver).showsPlaceholder());

  // An unreadable file shows the error mark, as does one cut short, whose
  // missing rows the lenient reader would fill with grey.
  FaceBoxAvatarWidget unreadable(faceOn(dir.filePath(QStringLiteral("gone.jpg")), 400, 300), 60, 400, std::nullopt, resolver);
  const QString cutPath = dir.filePath(QStringLiteral("cut.jpg"));
  {
    QFile whole(path);
    QFile cutFile(cutPath);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && cutFile.open(QIODevice::WriteOnly));
    cutFile.write(whole.readAll().left(int(whole.size() / 2)));
  }
  FaceBoxAvatarWidget cut(faceOn(cutPath, 400, 300), 60, 400, std::nullopt, resolver);
  // Each is cut on a worker once painted.
  unreadable.grab();
  stored.grab();
  cut.grab();
  ASSERT_TRUE(awaitCondition([&] { return unreadable.pictureReady() && stored.pictureReady() && cut.pictureReady(); },
                             "avatars cut"));
  EXPECT_TRUE(unreadable.decodeFailed());
  EXPECT_TRUE(cut.decodeFailed());
  EXPECT_FALSE(stored.decodeFailed());
  saveScreenshot(&stored, QStringLiteral("face_cluster/avatar_circular"));
}

}  // namespace
}  // namespace zv

#include "page/component/face_cluster/target_person_avatar.h"

namespace zv {
namespace {

TEST(TargetPersonAvatar, ShowsTheReferenceFaceOrThePlaceholder) {
  auto never = [](const QString&) { return QtFuture::makeReadyFuture(QSize()); };
  fc::TargetPersonModel none;
  none.id = 1;
  TargetPersonAvatarWidget placeholder(none, 140, 300, never);
  EXPECT_EQ(placeholder.avatar(), nullptr);
  EXPECT_FALSE(targetPersonFace(none).has_value());

  fc::TargetPersonModel person;
  person.id = 2;
  person.clusterId = 7;
  person.image = fc::TargetPersonImageModel{5, 3, QStringLiteral("/ref/a.jpg"), 400, 300, 1000, 1};
  fc::TargetPersonFaceModel face;
  face.id = 9;
  face.x = 100, face.y = 80, face.width = 120, face.height = 150;
  person.face = face;  // no feature bytes
  const std::optional<fc::FaceModel> shown = targetPersonFace(person);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->feature, QByteArray());
  EXPECT_EQ(shown->clusterId, 7);
  EXPECT_EQ(shown->imageId, 5);
  EXPECT_EQ(shown->image->path, QStringLiteral("/ref/a.jpg"));
  TargetPersonAvatarWidget avatar(person, 140, 300, never);
  ASSERT_NE(avatar.avatar(), nullptr);
  EXPECT_FALSE(avatar.avatar()->showsPlaceholder());

  person.image->path.clear();
  EXPECT_FALSE(targetPersonFace(person).has_value());
}

}  // namespace
}  // namespace zv
