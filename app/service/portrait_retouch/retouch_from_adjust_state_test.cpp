// The one-shot retouch from a sidecar state, with the engine call replaced:
// what reaches the engine is the state's values on the engine's scale, its
// own crop, long side 2000 and quality 90; the engine's path comes back.
#include "service/portrait_retouch/portrait_retouching_service.h"

#include <gtest/gtest.h>

#include "data/portrait_retouch/pr_adjust_state.h"

namespace zv {
namespace {

// Replaces only the engine call, so the inherited retouchFromAdjustState does its real mapping of
// state to parameters and options. The fields hold the latest call's arguments, each call
// overwriting the one before, while the counter keeps adding up.
class RecordingRetouchService : public PortraitRetouchingService {
 public:
  QFuture<RetouchExportWritten> retouchPortraitImage(const QString& inputPath, const QString& outputPath,
                                                     const bridge::PortraitRetouchParams& params,
                                                     const RetouchExportOptions& options) override {
    ++calls;
    input = inputPath;
    output = outputPath;
    sent = params;
    sentOptions = options;
    // Differs on purpose from the output path passed in, so the test can tell the engine's answer
    // from an echo of the request. The future is already finished, so no engine or worker is
    // involved.
    return QtFuture::makeReadyFuture(RetouchExportWritten{QStringLiteral("/engine/wrote.jpg"), QString()});
  }
  int calls = 0;
  QString input;
  QString output;
  bridge::PortraitRetouchParams sent;
  RetouchExportOptions sentOptions;
};

TEST(RetouchFromAdjustState, SendsTheStateOnTheEngineScaleWithItsCropAt2000AndQuality90) {
  // The four crop edges all differ, so a swapped pair would show up in the checks below.
  const PrAdjustState state = PrAdjustState().copyWith(PrAdjustEdit()
                                                           .skinWhiteningDegree(0.5)
                                                           .exposure(0.7)
                                                           .eyeSizeLeft(0.3)
                                                           .cropLeft(0.1)
                                                           .cropTop(0.2)
                                                           .cropRight(0.8)
                                                           .cropBottom(0.9)
                                                           .cropAngle(-3.5)
                                                           .cropFlipH(true)
                                                           .cropFlipV(true)
                                                           .cropRotation90(3));
  RecordingRetouchService service;
  QFuture<QString> done = service.retouchFromAdjustState(QStringLiteral("/photos/a.CR2"),
                                                         QStringLiteral("/out/a.jpg"), state);
  // Asserted before result() is read, because result() would block on an unfinished future and
  // this test runs no event loop.
  ASSERT_TRUE(done.isFinished());
  EXPECT_EQ(done.result(), QStringLiteral("/engine/wrote.jpg"));
  // One state must lead to exactly one engine call; with more, the recorded values would describe
  // only the last.
  ASSERT_EQ(service.calls, 1);
  EXPECT_EQ(service.input, QStringLiteral("/photos/a.CR2"));
  EXPECT_EQ(service.output, QStringLiteral("/out/a.jpg"));

  EXPECT_EQ(service.sentOptions.maxDimension, 2000u);
  EXPECT_EQ(service.sentOptions.jpegQuality, 90u);
  // Whitening goes at a fifth; the other values as they stand.
  EXPECT_FLOAT_EQ(service.sent.skinWhiteningDegree, 0.1f);
  // Exposure and eye size guard against the whitening factor being applied to every value: 0.7
  // would then arrive as 0.14.
  EXPECT_FLOAT_EQ(service.sent.exposure, 0.7f);
  EXPECT_FLOAT_EQ(service.sent.eyeSizeLeft, 0.3f);

  const RetouchExportOptions& o = service.sentOptions;
  EXPECT_DOUBLE_EQ(o.cropLeft, 0.1);
  EXPECT_DOUBLE_EQ(o.cropTop, 0.2);
  EXPECT_DOUBLE_EQ(o.cropRight, 0.8);
  EXPECT_DOUBLE_EQ(o.cropBottom, 0.9);
  EXPECT_DOUBLE_EQ(o.cropAngle, -3.5);
  EXPECT_TRUE(o.cropFlipH);
  EXPECT_TRUE(o.cropFlipV);
  // Counted in quarter turns, not degrees: 3 stands for 270.
  EXPECT_EQ(o.cropRotation90, 3);

  // A state without a crop sends the whole frame unturned.
  service.retouchFromAdjustState(QStringLiteral("/photos/b.jpg"), QStringLiteral("/out/b.jpg"), PrAdjustState());
  // The second call replaced the recorded options as a whole, so these values cannot be left over
  // from the first: the left edge goes from 0.1 to 0, the flip from true to false and the turns
  // from 3 to 0.
  EXPECT_DOUBLE_EQ(service.sentOptions.cropLeft, 0);
  EXPECT_DOUBLE_EQ(service.sentOptions.cropBottom, 1);
  EXPECT_FALSE(service.sentOptions.cropFlipH);
  EXPECT_EQ(service.sentOptions.cropRotation90, 0);
  // An untouched whitening stays at zero, since a fifth of 0 is 0.
  EXPECT_FLOAT_EQ(service.sent.skinWhiteningDegree, 0.0f);
}

}  // namespace
}  // namespace zv
