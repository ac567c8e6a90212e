#include "portrait_retouching/preview/session_lifecycle.hpp"

#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/image/image_decode.hpp"
#include "common/image/retouch_source_decode.hpp"
#include "common/log/log_capture.hpp"
#include "bridge/face_parsing_data.hpp"
#include "portrait_retouching/face_inference/testing/counted_blemish_search.hpp"
#include "portrait_retouching/pipeline/executor.hpp"
#include "portrait_retouching/preview/preview_cache_files.hpp"
#include "portrait_retouching/preview/session_store.hpp"
#include "portrait_retouching/preview/source_cache.hpp"
#include "portrait_retouching/preview/testing/preview_fixtures.hpp"
#include "dng_writer.h"

namespace zv::retouch_preview {
namespace {

using preview_testing::preview_size;
using preview_testing::write_jpeg;

class SessionLifecycle : public preview_testing::PreviewStoreTest {
 protected:
  static std::string dir() { return preview_testing::temp_dir("lifecycle"); }
  // The lock lasts for this one read, so the count is a snapshot: a test with an opening on
  // another thread joins it before it trusts the number.
  static std::size_t stored() {
    auto held = SessionStore::instance().lock();
    return SessionStore::instance().size(held);
  }
};

TEST_F(SessionLifecycle, PhotosOpenUprightAndFittedToTheLimit) {
  // One big photo, stored with and without a quarter turn.
  const auto jpeg = testing_image::make_jpeg(testing_image::pattern(6000, 4000), 85);
  testing_image::write_file(dir() + "/big.jpg", jpeg);
  testing_image::write_file(dir() + "/big_o6.jpg", testing_image::with_orientation(jpeg, 6));
  // PNG bytes under a .jpg name: the open succeeds just when the decoder goes by the content and
  // not by the extension.
  testing_image::write_file(dir() + "/png_named.jpg",
                            testing_image::make_png(40, 30, false, 8, testing_image::pattern(40, 30).data));
  write_jpeg(dir(), "line.jpg", 4000, 1);
  // The limit applies to the long side, and 0 means no limit. 6000 x 4000 at 2000 is scaled by a
  // third, and 4000 / 3 = 1333.3 gives 1333 rows; with orientation 6 the sides swap to 1333 x
  // 2000. A picture under the limit, such as 40 x 30, is not enlarged.
  struct Case {
    const char* file;
    uint32_t max_side;
    uint32_t width, height;
    bool turned;
  } cases[] = {
      {"big.jpg", 2000, 2000, 1333, false},
      {"big_o6.jpg", 2000, 1333, 2000, true},
      {"png_named.jpg", 2000, 40, 30, false},
      {"png_named.jpg", 0, 40, 30, false},
      {"big.jpg", 0, 6000, 4000, false},
      // 1 × 0.5 truncates to 0: kept at one row.
      {"line.jpg", 2000, 2000, 1, false},
  };
  int64_t id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " max " + std::to_string(c.max_side));
    log::testing::ScopedCapture logs;
    // Colour-only, so no model has to be loaded. The id is raised before use (101, 102, ...), so
    // no case can be answered from another case's session.
    auto bytes = init_preview_session(dir() + "/" + c.file, ++id, c.max_side, true);
    ASSERT_TRUE(bytes.ok()) << bytes.message();
    const auto size = preview_size(*bytes);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
    // The reply is an 8-byte header followed by RGBA pixels, so the first alpha byte is at 8 + 3 =
    // 11. A stride of 4 * 997 stays on alpha and samples one pixel in 997, which keeps the
    // 24-megapixel case quick.
    for (size_t i = 8 + 3; i < bytes->size(); i += 4 * 997) EXPECT_EQ((*bytes)[i], 255);
    // Checked both ways: the turned photo logs its orientation, and the upright ones must not.
    EXPECT_EQ(logs.contains("[session] EXIF orientation=6 已应用"), c.turned);
    release_all_preview_sessions();
  }
}

TEST_F(SessionLifecycle, UnreadableAndUndecodableFilesStoreNothing) {
  testing_image::write_file(dir() + "/notes.jpg", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'});
  testing_image::write_file(dir() + "/empty.png", {});
  // A PNG header announcing 30000 × 30000 RGBA: 3.6 GB decoded.
  auto huge = testing_image::make_png(1, 1, true, 8, {1, 2, 3, 4});
  // 30000 as a big-endian 32-bit number: 0x7530 = 7 * 4096 + 5 * 256 + 3 * 16.
  const uint8_t side[4] = {0x00, 0x00, 0x75, 0x30};
  // A PNG starts with an 8-byte signature, then the header chunk's 4-byte length and 4-byte type,
  // so the width lies at offset 16 and the height at 20.
  std::copy(side, side + 4, huge.begin() + 16);
  std::copy(side, side + 4, huge.begin() + 20);
  // The checksum covers the 4 type bytes and the 13 header fields, 17 bytes from offset 12. It has
  // to match the new sides, or the file could be refused as corrupt before its size is looked at.
  const uLong crc = crc32(0, huge.data() + 12, 17);  // chunk type and header fields
  // Stored high byte first, right after the covered bytes: 12 + 17 = 29.
  for (int i = 0; i < 4; ++i) huge[29 + i] = uint8_t(crc >> (24 - 8 * i));
  testing_image::write_file(dir() + "/huge.png", huge);
  std::filesystem::create_directories(dir() + "/folder.jpg");
  // One good session is open before the failures, so the count of 1 after each case shows both
  // that the failed open stored nothing and that it cost the open session nothing.
  const auto opened = init_preview_session(write_jpeg(dir(), "ok.jpg", 64, 48), 1, 2000, true);
  ASSERT_TRUE(opened.ok()) << opened.message();

  struct Case {
    std::string file;
    std::string prefix;
    std::string detail;
  } cases[] = {
      {"missing.jpg", "无法读取图像 ", "No such file"},
      {"folder.jpg", "无法读取图像 ", "directory"},
      {"notes.jpg", "无法加载图像 ", "无法识别"},
      {"empty.png", "无法加载图像 ", "无法识别"},
      {"huge.png", "无法加载图像 ", "超过上限"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir() + "/" + c.file;
    // Id 2 can serve all the cases because none of them stores a session under it; a stored one
    // would be dropped at the next case for its other path.
    auto result = init_preview_session(path, 2, 2000, true);
    ASSERT_FALSE(result.ok());
    // rfind with position 0 matches at the start alone, so this asks that the message begin with
    // the prefix and the full path. The detail is looked for anywhere, since the rest of the text
    // may come from the system.
    EXPECT_EQ(result.message().rfind(c.prefix + path + ": ", 0), 0u) << result.message();
    EXPECT_NE(result.message().find(c.detail), std::string::npos) << result.message();
    EXPECT_EQ(stored(), 1u);
  }
}

TEST_F(SessionLifecycle, AnalysedOpeningNeedsTheGeneratorAndTheDetector) {
  const std::string photo = write_jpeg(dir(), "face.jpg", 64, 48);
  auto refused = init_preview_session(photo, 7, 2000, false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "portrait_generator 未加载");
  EXPECT_EQ(stored(), 0u);

  // The same photo opens colour-only without models. That session must go before the next step: an
  // open of the same id and path is answered from the store before the models are checked, and the
  // expected error would not appear.
  EXPECT_TRUE(init_preview_session(photo, 7, 2000, true).ok());
  release_all_preview_sessions();

  {
    // With the generator alone the model check passes and the analysis itself fails, at the
    // detector. The block ends this set before the full one is put in place.
    preview_testing::StandInRetouchModels generator_only(
        std::vector<std::pair<std::string, std::string>>{{"portrait_generator", "portrait_generator.onnx"}});
    auto no_detector = init_preview_session(photo, 7, 2000, false);
    ASSERT_FALSE(no_detector.ok());
    EXPECT_EQ(no_detector.message(), "人脸检测模型未加载");
    EXPECT_EQ(stored(), 0u);
  }

  preview_testing::StandInRetouchModels models;
  log::testing::ScopedCapture logs;
  auto opened = init_preview_session(photo, 7, 2000, false);
  ASSERT_TRUE(opened.ok()) << opened.message();
  EXPECT_TRUE(logs.contains("[cache] 人脸检测: "));
  EXPECT_FALSE(logs.contains("未接入"));
  // The pointer found below belongs to the store, so the lock is kept for as long as it is read,
  // here to the end of the test.
  auto held = SessionStore::instance().lock();
  const PreviewSession* session = SessionStore::instance().find(held, 7);
  ASSERT_NE(session, nullptr);
  // A colour-only open would leave inference_pending set and keep its 8-bit picture in
  // deferred_dyn_img; an analysed one does neither.
  EXPECT_FALSE(session->inference_pending);
  EXPECT_FALSE(session->deferred_dyn_img.has_value());
  // The per-face results run parallel to the faces, one entry for each, and this must hold for
  // zero faces too.
  EXPECT_EQ(session->state.inference.face_entries.size(), session->state.inference.faces.size());
  EXPECT_EQ(session->state.face_smoothing_outputs.size(), session->state.inference.faces.size());
  EXPECT_TRUE(session->state.inference.precompute.skin_seg.has_value());
}

TEST_F(SessionLifecycle, APhotoWithoutFacesOpensAndRendersEveryStage) {
  // Dark grey: the stand-in detector finds nothing, the skin model little.
  Rgb8Image grey{80, 60, std::vector<uint8_t>(80 * 60 * 3, 40)};
  const std::string path = dir() + "/no_faces.jpg";
  testing_image::write_file(path, testing_image::make_jpeg(grey, 90));
  preview_testing::StandInRetouchModels models;
  log::testing::ScopedCapture logs;
  auto opened = init_preview_session(path, 12, 2000, false);
  ASSERT_TRUE(opened.ok()) << opened.message();
  EXPECT_TRUE(logs.contains("[cache] 人脸检测: 0 个"));
  // The degrees ask for skin, eye and teeth work at once, so the stages that work on faces meet an
  // empty face list instead of being left out for want of a request.
  bridge::PortraitRetouchParams p;
  p.retouchDegree = 0.5f;
  p.neutralGraySkinDegree = 0.5f;
  p.skinWhiteningDegree = 0.5f;
  p.eyeBrighteningDegree = 0.5f;
  p.teethWhiteningDegree = 0.5f;
  auto rendered = pipeline::run_retouch_pipeline(12, p, false);
  ASSERT_TRUE(rendered.ok()) << rendered.message();
  EXPECT_EQ(preview_size(*rendered).width, 80u);
  // The completion lines show that both stages ran to their end without a face, where a successful
  // result alone could also come from a stage that was skipped.
  EXPECT_TRUE(logs.contains("[A] 完成: "));
  EXPECT_TRUE(logs.contains("[Skin] 完成: "));
}

// The photo shown keeps its renders while a neighbour opens ahead; a photo
// opened for the user (a jump) has them given up before its analysis.
TEST_F(SessionLifecycle, AnOpeningAheadLeavesThePhotoShownRenderedAJumpDoesNot) {
  Rgb8Image grey{80, 60, std::vector<uint8_t>(80 * 60 * 3, 40)};
  preview_testing::StandInRetouchModels models;
  std::vector<std::string> paths;
  for (const char* name : {"shown.jpg", "ahead.jpg", "jumped.jpg"}) {
    paths.push_back(dir() + "/" + name);
    testing_image::write_file(paths.back(), testing_image::make_jpeg(grey, 90));
  }
  ASSERT_TRUE(init_preview_session(paths[0], 41, 2000, false).ok());
  bridge::PortraitRetouchParams p;
  p.retouchDegree = 0.5f;
  ASSERT_TRUE(pipeline::run_retouch_pipeline(41, p, false).ok());
  // A stored colour_output is taken as the sign that the session still has its renders. A missing
  // session reads as false as well, so the count of 3 at the end is what tells renders given up
  // from a session dropped.
  const auto shown_rendered = [] {
    auto held = SessionStore::instance().lock();
    PreviewSession* s = SessionStore::instance().find(held, 41);
    return s && s->state.color_output.has_value();
  };
  // The starting point must hold, or the later check that the renders are gone would pass without
  // anything having been given up.
  ASSERT_TRUE(shown_rendered());
  // The last argument opens it ahead, which skips the call that makes the other sessions free
  // their renders.
  ASSERT_TRUE(init_preview_session(paths[1], 42, 2000, false, true).ok());
  EXPECT_TRUE(shown_rendered());
  // Opened for the user with a non-negative id: its analysis_begins call takes the renders of the
  // other sessions, 41 among them, before the analysis starts.
  ASSERT_TRUE(init_preview_session(paths[2], 43, 2000, false).ok());
  EXPECT_FALSE(shown_rendered());
  EXPECT_EQ(stored(), 3u);  // the sessions and their analyses stay
}

// The stand-in detector finds faces on saturated red only, so the real
// portrait gets a red square over its face: the analysis runs per face
// without the per-face models, and the skin and body stages render it.
TEST_F(SessionLifecycle, APhotoWithAFaceIsAnalysedAndRetouchedWithTheStandInModels) {
  const auto portrait = face_inference_testing::astronaut_with_stand_in_face();
  if (!portrait) GTEST_SKIP() << "astronaut photo missing: install python3-skimage";
  const std::string photo = dir() + "/astronaut_marked.jpg";
  testing_image::write_file(photo, testing_image::make_jpeg(*portrait, 95));
  preview_testing::StandInRetouchModels models;
  log::testing::ScopedCapture logs;
  auto opened = init_preview_session(photo, 31, 2000, false);
  ASSERT_TRUE(opened.ok()) << opened.message();
  // The photo is 512 wide, under the limit of 2000, so it comes back at its own size.
  EXPECT_EQ(preview_size(*opened).width, 512u);
  std::size_t faces = 0;
  {
    auto held = SessionStore::instance().lock();
    const PreviewSession* session = SessionStore::instance().find(held, 31);
    ASSERT_NE(session, nullptr);
    const auto& cache = session->state.inference;
    // Copied out of the block because the cache may be read under the lock alone, while the count
    // is needed for the log checks after it.
    faces = cache.faces.size();
    ASSERT_GE(faces, 1u);
    ASSERT_EQ(cache.face_entries.size(), faces);
    EXPECT_TRUE(cache.precompute.skin_seg.has_value());
  }
  EXPECT_TRUE(logs.contains("[cache] 人脸检测: " + std::to_string(faces) + " 个"));
  EXPECT_TRUE(logs.contains("[cache] 人脸 1 推理缓存: "));

  bridge::PortraitRetouchParams p;
  p.retouchBodyDegree = 0.6f;
  p.skinWhiteningDegree = 0.4f;
  p.skinClarityDegree = 0.3f;
  // Drops the opening's lines, so the stage lines found below must come from this render.
  logs.clear();
  auto rendered = pipeline::run_retouch_pipeline(31, p, false);
  ASSERT_TRUE(rendered.ok()) << rendered.message();
  // Both replies have the same layout, so a difference in the bytes means that the retouching
  // changed pixels.
  EXPECT_NE(*rendered, *opened);
  EXPECT_TRUE(logs.contains("[A] 身体磨皮完成"));
  EXPECT_TRUE(logs.contains("[Skin] 完成: "));
}

// The photo shown leaves its faces' hair for the first render that reads it
// (the hair's reshaping, the neck's lengthening); one opened ahead parses it
// at once. Either way each face gets the same hair.
TEST_F(SessionLifecycle, ThePhotoShownParsesItsHairOnlyForTheFirstRenderThatReadsIt) {
  const auto portrait = face_inference_testing::astronaut_with_stand_in_face();
  if (!portrait) GTEST_SKIP() << "astronaut photo missing: install python3-skimage";
  const std::string photo = dir() + "/astronaut_hair.jpg";
  testing_image::write_file(photo, testing_image::make_jpeg(*portrait, 95));
  // Landmarks and face parsing are added to the set, as the hair of a face is what this test
  // compares.
  preview_testing::StandInRetouchModels models({{"portrait_generator", "portrait_generator.onnx"},
                                                {"face_detection", "face_detection.onnx"},
                                                {"skin_seg", "skin_seg.onnx"},
                                                {"landmark_106", "landmark_106.onnx"},
                                                {"face_parsing", "face_parsing.onnx"}});
  // A copy of what the session holds, so it can be compared after the lock is gone and after later
  // renders have changed the session. The hair list has one entry for each face, empty while that
  // face is unparsed.
  struct Seen {
    bool pending = false, source = false;
    std::vector<std::optional<bridge::FaceParsingData>> hair;
  };
  const auto seen = [](int64_t id) {
    Seen out;
    auto held = SessionStore::instance().lock();
    const PreviewSession* s = SessionStore::instance().find(held, id);
    // A missing session gives a Seen with no hair and nothing pending; the checks on the number of
    // faces catch that case, which the flags alone would let through.
    if (!s) return out;
    out.pending = s->state.inference.hair_pending;
    out.source = s->hair_source != nullptr;
    for (const auto& face : s->state.inference.faces) out.hair.push_back(face.hairParsing);
    return out;
  };
  // Compares by content: two faces without hair are the same, one with and one without are not.
  // The class maps are held through pointers, and separate sessions have separate maps, so the
  // values behind the pointers are compared and not the pointers.
  const auto same_hair = [](const std::optional<bridge::FaceParsingData>& a,
                            const std::optional<bridge::FaceParsingData>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (a->affine != b->affine || a->classMaps.size() != b->classMaps.size()) return false;
    for (std::size_t k = 0; k < a->classMaps.size(); ++k)
      if (a->classMaps[k].first != b->classMaps[k].first ||
          a->classMaps[k].second->array.values != b->classMaps[k].second->array.values)
        return false;
    return true;
  };

  ASSERT_TRUE(init_preview_session(photo, 71, 2000, false, /*ahead=*/true).ok());
  // Serves as the reference for the rest of the test: hair parsed at opening, nothing pending and
  // no picture kept for later.
  const Seen ahead = seen(71);
  ASSERT_GE(ahead.hair.size(), 1u);
  EXPECT_FALSE(ahead.pending);
  EXPECT_FALSE(ahead.source);
  ASSERT_TRUE(ahead.hair[0].has_value()) << "the stand-in parsing finds the hair of the face";

  log::testing::ScopedCapture logs;
  // Another id gives the photo a session of its own; id 71 would answer from the one already
  // parsed.
  ASSERT_TRUE(init_preview_session(photo, 72, 2000, false).ok());
  Seen shown = seen(72);
  ASSERT_EQ(shown.hair.size(), ahead.hair.size());
  EXPECT_TRUE(shown.pending);
  // The 8-bit picture stays with the session because the parsing still to come needs it.
  EXPECT_TRUE(shown.source);
  for (const auto& hair : shown.hair) EXPECT_FALSE(hair.has_value());

  bridge::PortraitRetouchParams p;
  p.skinWhiteningDegree = 0.4f;
  ASSERT_TRUE(pipeline::run_retouch_pipeline(72, p, false).ok());
  EXPECT_TRUE(seen(72).pending) << "whitening reads no hair";
  EXPECT_FALSE(logs.contains("[cache] 头发解析: "));

  // Two settings that each read hair, tried one at a time through a pointer to the member. Session
  // 72 has already rendered without hair; 73 is opened new, since after the first case 72 has its
  // hair and could no longer show the second setting asking for it.
  const struct {
    const char* what;
    float bridge::PortraitRetouchParams::*value;
    int64_t id;
  } reads[] = {{"hair volume", &bridge::PortraitRetouchParams::hairVolumeLeft, 72},
               {"neck length", &bridge::PortraitRetouchParams::neckLengthAdjust, 73}};
  for (const auto& r : reads) {
    SCOPED_TRACE(r.what);
    if (r.id != 72) {
      ASSERT_TRUE(init_preview_session(photo, r.id, 2000, false).ok());
    }
    ASSERT_TRUE(seen(r.id).pending);
    bridge::PortraitRetouchParams q = p;
    // Sets the one member named by the case on a copy of p, so the whitening stays as before and
    // the change alone accounts for the parsing.
    q.*r.value = 0.5f;
    ASSERT_TRUE(pipeline::run_retouch_pipeline(r.id, q, false).ok());
    shown = seen(r.id);
    EXPECT_FALSE(shown.pending);
    EXPECT_FALSE(shown.source) << "the picture goes once the hair is parsed";
    ASSERT_EQ(shown.hair.size(), ahead.hair.size());
    // Parsing late from the kept picture must give each face the same hair as parsing at once.
    for (std::size_t i = 0; i < shown.hair.size(); ++i) EXPECT_TRUE(same_hair(shown.hair[i], ahead.hair[i])) << i;
  }
}

// A quick session (negative id) is analysed whole but for its blemish
// searches; the full session of the same photo searches its faces and body.
TEST_F(SessionLifecycle, AQuickSessionSearchesNoBlemishesItsFullSessionDoes) {
  const auto portrait = face_inference_testing::astronaut_with_stand_in_face();
  if (!portrait) GTEST_SKIP() << "astronaut photo missing: install python3-skimage";
  const std::string photo = dir() + "/astronaut_quick.jpg";
  testing_image::write_file(photo, testing_image::make_jpeg(*portrait, 95));
  preview_testing::StandInRetouchModels models({{"portrait_generator", "portrait_generator.onnx"},
                                                {"face_detection", "face_detection.onnx"},
                                                {"skin_seg", "skin_seg.onnx"},
                                                {"flaw_detection", "double.onnx"},
                                                {"flaw_inpainting", "double.onnx"}});
  face_inference_testing::CountedBlemishSearch counted;
  // The same file under two ids. The sign alone decides whether blemishes are searched, and as the
  // ids differ, the second open makes its own analysis instead of answering from the first.
  for (const int64_t id : {int64_t(-51), int64_t(51)}) {
    SCOPED_TRACE(id);
    // The counter runs on across opens, so it starts from zero for each session.
    counted.reset();
    auto opened = init_preview_session(photo, id, 2000, false);
    ASSERT_TRUE(opened.ok()) << opened.message();
    {
      auto held = SessionStore::instance().lock();
      const PreviewSession* session = SessionStore::instance().find(held, id);
      ASSERT_NE(session, nullptr);
      const auto& cache = session->state.inference;
      ASSERT_GE(cache.faces.size(), 1u);
      ASSERT_EQ(cache.face_entries.size(), cache.faces.size());
      // The quick session still has its face crop and skin segmentation: the searches are all this
      // test finds left out.
      EXPECT_FALSE(cache.face_entries[0].crop.data.empty());
      EXPECT_TRUE(cache.precompute.skin_seg.has_value());
    }
    if (id < 0) {
      EXPECT_EQ(counted.searches(), 0);
    } else {
      EXPECT_GE(counted.searches(), 1);  // the face's own search at least
    }
  }
}

TEST_F(SessionLifecycle, ReopeningAnswersFromTheSessionUnlessThePathChanged) {
  const std::string first = write_jpeg(dir(), "first.jpg", 80, 60);
  const std::string second = write_jpeg(dir(), "second.jpg", 50, 70);
  auto opened = init_preview_session(first, 9, 2000, true);
  ASSERT_TRUE(opened.ok());
  {
    log::testing::ScopedCapture logs;
    // Other limit and mode: the open session answers as it is.
    auto again = init_preview_session(first, 9, 10, false);
    ASSERT_TRUE(again.ok()) << again.message();
    EXPECT_EQ(*again, *opened);
    EXPECT_TRUE(logs.contains("[session] 复用已有会话: "));
    EXPECT_FALSE(logs.contains("[session] 读图+预处理: "));
  }
  auto other = init_preview_session(second, 9, 2000, true);
  ASSERT_TRUE(other.ok()) << other.message();
  EXPECT_EQ(preview_size(*other).width, 50u);
  // Still one session: the one of the old path was removed and replaced under id 9, not joined by
  // a second.
  EXPECT_EQ(stored(), 1u);
}

// A photo opened again after its session was released, or at a smaller
// side, is made from the kept decode; a rewritten file is decoded afresh.
TEST_F(SessionLifecycle, ReopeningAfterAReleaseUsesTheKeptDecodeUntilTheFileChanges) {
  const std::string path = write_jpeg(dir(), "kept.jpg", 3000, 2000);
  auto opened = init_preview_session(path, 21, 2000, true);
  ASSERT_TRUE(opened.ok()) << opened.message();
  // Drops the session but not the decoded source, so the next open goes past the store and finds
  // the kept decode.
  release_all_preview_sessions();
  {
    log::testing::ScopedCapture logs;
    auto again = init_preview_session(path, 21, 2000, true);
    ASSERT_TRUE(again.ok()) << again.message();
    EXPECT_EQ(*again, *opened);
    EXPECT_TRUE(logs.contains("[session] 沿用已解码图像: "));
    EXPECT_FALSE(logs.contains("[session] 读图+预处理: "));
    auto small = init_preview_session(path, -21, 720, true);
    ASSERT_TRUE(small.ok()) << small.message();
    // Reduced from the kept 2000 x 1333 picture.
    const auto [w, h] = image_utils::scale_to_long_side(2000, 1333, 720);
    EXPECT_EQ(preview_size(*small).width, w);
    EXPECT_EQ(preview_size(*small).height, h);
    EXPECT_FALSE(logs.contains("[session] 读图+预处理: "));
  }
  // Without this release, id 21 with the same path would be answered from its open session, and
  // the rewritten file would not be looked at.
  release_all_preview_sessions();
  // The same name, other content: decoded again.
  std::filesystem::remove(path);
  write_jpeg(dir(), "kept.jpg", 600, 900);
  log::testing::ScopedCapture logs;
  auto rewritten = init_preview_session(path, 21, 2000, true);
  ASSERT_TRUE(rewritten.ok()) << rewritten.message();
  EXPECT_EQ(preview_size(*rewritten).width, 600u);
  EXPECT_TRUE(logs.contains("[session] 读图+预处理: "));
}

// A photo's original and its session opened at once (a camera RAW file
// develops for seconds) share one decode; another side is not held up.
TEST_F(SessionLifecycle, OpensOfOnePhotoAtOnceShareOneDecode) {
  const std::string path = write_jpeg(dir(), "shared.jpg", 600, 400);
  std::atomic<int> decodes{0};
  // Makes a decoder that takes at least 150 ms, long enough for the other threads to arrive while
  // it runs. Only decodes at side 300 are counted, as the one at 200 is not part of the sharing.
  // The counter is atomic because the decoder runs on the opening threads.
  const auto slow = [&](uint32_t side) {
    return [&decodes, &path, side] {
      if (side == 300) ++decodes;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      return image_utils::decode_retouch_source(path, side);
    };
  };
  bool reused[3] = {};
  // The slots start as errors, so a thread that left no result would fail the check after the
  // joins. Each thread writes to its own slot and flag, and they are read after the joins, so they
  // need no lock.
  Result<image_utils::RetouchSource> got[3] = {make_error(""), make_error(""), make_error("")};
  std::thread first([&] { got[0] = session_source(path, 300, slow(300), reused[0]); });
  // A head start of 30 ms against a decode of 150 ms: the first thread becomes the one that
  // decodes and the second finds that decode under way. The expected reuse flags rest on this
  // order.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  std::thread second([&] { got[1] = session_source(path, 300, slow(300), reused[1]); });
  std::thread other([&] { got[2] = session_source(path, 200, slow(200), reused[2]); });
  first.join();
  second.join();
  other.join();
  for (const auto& g : got) ASSERT_TRUE(g.ok()) << g.message();
  EXPECT_EQ(decodes.load(), 1);
  EXPECT_FALSE(reused[0]);
  EXPECT_TRUE(reused[1]);
  // The second open gets the pixels of the first one's decode, not merely a picture of the same
  // size.
  EXPECT_EQ(got[1]->rgb8.data, got[0]->rgb8.data);
  EXPECT_EQ(got[2]->rgb8.width, 200u);
}

// A camera RAW's preview decode comes with a copy made in its own pass,
// which the cache keeps: a later open gets the very pictures.
TEST_F(SessionLifecycle, ARawPhotoIsKeptFromTheCopyItsDevelopmentMade) {
  const std::string path = dir() + "/kept_raw.dng";
  const std::vector<uint8_t> dng = testing_support::DngWriter().write(3000, 2000);
  // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
  // before the decoder opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(dng.data()), std::streamsize(dng.size()));
  // Starts as true so that the false expected below must have been written by the call.
  bool reused = true;
  auto first = session_source(path, 2000, [&] { return image_utils::decode_retouch_preview_source(path, 2000); },
                              reused);
  ASSERT_TRUE(first.ok()) << first.message();
  EXPECT_FALSE(reused);
  EXPECT_EQ(first->copy, nullptr);  // taken by the cache
  auto kept = cached_source(path, 2000);
  ASSERT_TRUE(kept.has_value());
  EXPECT_TRUE(kept->raw);
  EXPECT_EQ(kept->decoded_width, first->decoded_width);
  EXPECT_EQ(kept->decoded_height, first->decoded_height);
  EXPECT_EQ(kept->working.width, first->working.width);
  EXPECT_EQ(kept->rgb8.height, first->rgb8.height);
  EXPECT_TRUE(kept->working.data == first->working.data);
  EXPECT_TRUE(kept->rgb8.data == first->rgb8.data);
}

TEST_F(SessionLifecycle, ASixthSessionEvictsTheLeastRecentlyUsed) {
  const std::string photo = write_jpeg(dir(), "small.jpg", 16, 12);
  // Five sessions fill the store, with 1 the least recently used. The render then makes 1 recent,
  // which leaves 2 as the oldest, and the thumbnail saved from 2 does not change that.
  for (int64_t id = 1; id <= 5; ++id) ASSERT_TRUE(init_preview_session(photo, id, 2000, true).ok());
  // A render is a use; a thumbnail is not.
  ASSERT_TRUE(pipeline::run_retouch_pipeline(1, {}, true).ok());
  ASSERT_TRUE(save_preview_thumbnail(2, preview_testing::temp_dir("lru_thumbs"), 300, "full").ok());

  log::testing::ScopedCapture logs;
  ASSERT_TRUE(init_preview_session(photo, 6, 2000, true).ok());
  EXPECT_TRUE(logs.contains("[session] LRU淘汰会话: 2"));
  EXPECT_EQ(stored(), 5u);
  auto gone = pipeline::run_retouch_pipeline(2, {}, false);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.message(), "预览会话不存在: 2");
  // The eviction took one session: the other four and the new one still render.
  for (int64_t id : {1, 3, 4, 5, 6}) EXPECT_TRUE(pipeline::run_retouch_pipeline(id, {}, true).ok()) << id;
}

TEST_F(SessionLifecycle, AReleaseDuringAnOpeningLeavesNoSessionBehind) {
  // A 24-megapixel photo: its decode lasts long after the opening began.
  testing_image::write_file(dir() + "/opening.jpg",
                            testing_image::make_jpeg(testing_image::pattern(6000, 4000), 85));
  for (const bool all : {false, true}) {
    SCOPED_TRACE(all ? "release of every session" : "release of its id");
    // The second round would otherwise find the decode kept by the first and could finish before
    // the release arrives.
    testing_clear_source_cache();
    log::testing::ScopedCapture logs;
    std::optional<Result<std::vector<uint8_t>>> opened;
    std::thread opening([&] { opened = init_preview_session(dir() + "/opening.jpg", 21, 2000, true); });
    const auto started = std::chrono::steady_clock::now();
    // The opening is registered with the store before it logs this line, so a release made after
    // the line appears finds it and can cancel it. The wait ends after 20 seconds, so a missing
    // line cannot hang the test.
    while (!logs.contains("[session] init: image_id=21") &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(20))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (all) {
      release_all_preview_sessions();
    } else {
      release_preview_session(21);
    }
    // The result is written by the other thread and may be read from here on.
    opening.join();
    ASSERT_TRUE(opened.has_value());
    // Whether the release came during the decode or just after the store:
    // nothing stays, and a stopped opening says so.
    EXPECT_EQ(stored(), 0u);
    if (!opened->ok()) {
      EXPECT_EQ(opened->message(), "预览会话打开已取消: 21");
    }
    // Holds for either outcome: the cancel line is there exactly when the opening failed.
    EXPECT_EQ(logs.contains("[session] 打开已取消: 21"), !opened->ok());
    // The next opening of the photo is not stopped by the earlier release.
    ASSERT_TRUE(init_preview_session(dir() + "/opening.jpg", 21, 2000, true).ok());
    EXPECT_EQ(stored(), 1u);
    release_all_preview_sessions();
  }
}

// A camera RAW's development stops at LibRaw's next stage once its
// opening is released: nothing of it is kept, where a development run to
// its end would have stored its decode for the next opening.
TEST_F(SessionLifecycle, AReleaseDuringARawDevelopmentStopsIt) {
  const std::string path = dir() + "/stopped_raw.dng";
  testing_image::write_file(path, testing_support::DngWriter().write(6000, 4000));
  // A kept decode would be used in place of the development, and there would be nothing to stop.
  testing_clear_source_cache();
  log::testing::ScopedCapture logs;
  std::optional<Result<std::vector<uint8_t>>> opened;
  std::thread opening([&] { opened = init_preview_session(path, 22, 2000, true); });
  const auto started = std::chrono::steady_clock::now();
  while (!logs.contains("[session] init: image_id=22") &&
         std::chrono::steady_clock::now() - started < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  release_preview_session(22);
  opening.join();
  ASSERT_TRUE(opened.has_value());
  // Stricter than for the JPEG: here the opening must fail. The development polls the stop flag
  // between its stages, so the release is expected to reach it before its end.
  ASSERT_FALSE(opened->ok());
  EXPECT_EQ(opened->message(), "预览会话打开已取消: 22");
  EXPECT_FALSE(cached_source(path, 2000).has_value()) << "the development ran to its end";
  EXPECT_EQ(stored(), 0u);
  // The photo opens whole afterwards.
  ASSERT_TRUE(init_preview_session(path, 22, 2000, true).ok());
  release_all_preview_sessions();
}

TEST_F(SessionLifecycle, ReleasesSucceedWithOrWithoutSessionsAndAlwaysTrim) {
  log::testing::ScopedCapture logs;
  release_preview_session(404);
  // The trim runs after the store's block whether or not a session was found, so releasing an
  // unknown id still counts one.
  EXPECT_EQ(logs.count("已释放工作集内存"), 1u);
  EXPECT_FALSE(logs.contains("[session] 已释放会话"));
  release_all_preview_sessions();
  EXPECT_FALSE(logs.contains("[session] 已释放全部预览会话"));
  EXPECT_EQ(logs.count("已释放工作集内存"), 2u);

  const std::string photo = write_jpeg(dir(), "r.jpg", 16, 12);
  ASSERT_TRUE(init_preview_session(photo, -3, 2000, true).ok());
  ASSERT_TRUE(init_preview_session(photo, 4, 2000, true).ok());
  release_preview_session(-3);
  EXPECT_TRUE(logs.contains("[session] 已释放会话: -3"));
  release_all_preview_sessions();
  // One and not two: -3 had already gone with its own release, so the total counts what was still
  // stored.
  EXPECT_TRUE(logs.contains("[session] 已释放全部预览会话: 1 个"));
  EXPECT_EQ(stored(), 0u);
}

TEST_F(SessionLifecycle, WideGamutJpegIsColourManagedAsElsewhere) {
  // Exif ColorSpace "uncalibrated" marks Adobe RGB: its saturated green
  // must come out as sRGB, not as the stored numbers.
  Rgb8Image green{32, 32, std::vector<uint8_t>(32 * 32 * 3)};
  for (size_t i = 0; i < green.data.size(); i += 3) {
    green.data[i] = 40;
    green.data[i + 1] = 200;
    green.data[i + 2] = 60;
  }
  Exiv2::ExifData exif;
  exif["Exif.Photo.ColorSpace"] = uint16_t(65535);
  const auto jpeg = testing_image::with_exif(testing_image::make_jpeg(green, 95), exif);
  const std::string path = dir() + "/adobe.jpg";
  testing_image::write_file(path, jpeg);

  auto bytes = init_preview_session(path, 11, 2000, true);
  ASSERT_TRUE(bytes.ok()) << bytes.message();
  // The reference is the same bytes through the general sRGB decode, so the test asks for
  // agreement between the two paths and not for fixed numbers.
  auto managed = image_utils::decode_jpeg_bytes_srgb(jpeg);
  ASSERT_TRUE(managed.ok());
  // The pixel at row 16, column 16 has index 16 * 32 + 16 = 528. In the reply that is byte 8 + 4 *
  // 528 = 2120, after the header and with four channels; in the reference it is byte 3 * 528 =
  // 1584. The middle of the flat picture is clear of its edges, and alpha is left out of the
  // comparison.
  const uint8_t* preview = bytes->data() + 8 + 4 * (16 * 32 + 16);
  const uint8_t* expected = &managed->data[3 * (16 * 32 + 16)];
  EXPECT_EQ(std::vector<uint8_t>(preview, preview + 3), std::vector<uint8_t>(expected, expected + 3));
  EXPECT_LT(int(preview[0]), 30);  // Adobe green lies outside sRGB: red drops
}

}  // namespace
}  // namespace zv::retouch_preview
