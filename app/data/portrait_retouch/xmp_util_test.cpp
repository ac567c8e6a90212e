/*
 * Checks the sidecar store against real files in temporary folders. The fixture tests save a state
 * and look at the bytes, or write raw bytes and look at the state the reader makes of them. The
 * queue tests pass in a writer that blocks or throws, so that order and failure can be forced
 * instead of left to timing. The last tests run other programs: one that quits with writes still
 * queued, and XML and metadata tools that read a finished packet.
 */
#include "data/portrait_retouch/xmp_util.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "data/portrait_retouch/pr_sidecar_format.h"
#include "utils/data_errors.h"
#include "future_wait.h"

namespace zv {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;

class XmpSidecar : public ::testing::Test {
 protected:
  // Declared before the store so that it is destroyed after it: the store's remaining writes end
  // while the folder still exists.
  QTemporaryDir dir;
  XmpUtil store;

  QString path(qint64 id) const { return XmpUtil::xmpPath(dir.path(), id); }
  // Returns void because the ASSERT macros can only be used in a function without a result. The
  // file is flushed and closed when f goes out of scope, before a load reads it.
  void writeRaw(qint64 id, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(XmpUtil::xmpDir(dir.path())));
    QFile f(path(id));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  PrAdjustState load(qint64 id) { return awaitResult(store.load(dir.path(), id)); }
  // Id 7 is used again for each text; opening with WriteOnly empties the file, so nothing of an
  // earlier text is left.
  PrAdjustState loadText(const QByteArray& bytes) {
    writeRaw(7, bytes);
    return load(7);
  }
  // A file that cannot be opened gives the same empty array as an empty file, so a contains()
  // check on it fails.
  QByteArray fileBytes(qint64 id) {
    QFile f(path(id));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

TEST_F(XmpSidecar, DefaultStateWritesTheFixedLayoutAndReadsBack) {
  ASSERT_TRUE(awaitFuture(store.save(dir.path(), 42, PrAdjustState::defaults())));
  EXPECT_TRUE(path(42).endsWith(QStringLiteral("/xmp/42.xmp")));
  const QByteArray bytes = fileBytes(42);
  const QList<QByteArray> lines = bytes.split('\n');
  // Four opening lines, the namespace, 187 attributes, two closing lines and
  // the empty text after the final LF.
  ASSERT_EQ(lines.size(), 4 + 1 + 187 + 2 + 1);
  EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  EXPECT_EQ(lines[1], "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">");
  EXPECT_EQ(lines[2], "  <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">");
  EXPECT_EQ(lines[3], "    <rdf:Description rdf:about=\"\"");
  // Only the start and the end of the namespace line are pinned, not the host between them.
  EXPECT_TRUE(lines[4].startsWith("      xmlns:zorvik=\"http://") && lines[4].endsWith("/ns/retouch/1.0/\""));
  EXPECT_EQ(lines[5], "      zorvik:flawRemovalDegree=\"0.0\"");
  EXPECT_EQ(lines[5 + 11], "      zorvik:skinPresetDegree=\"0.6\"");
  EXPECT_EQ(lines[5 + 163], "      zorvik:cropAngle=\"0.0\"");
  EXPECT_EQ(lines[5 + 164], "      zorvik:cheekboneLinked=\"true\"");
  EXPECT_EQ(lines[5 + 175], "      zorvik:cropFlipV=\"false\"");
  EXPECT_EQ(lines[5 + 179], "      zorvik:eyePositionLinked=\"true\"");
  EXPECT_EQ(lines[5 + 180], "      zorvik:curveRgbPoints=\"0.0,0.0,1.0,1.0\"");
  EXPECT_EQ(lines[5 + 185], "      zorvik:cropRotation90=\"0\"");
  EXPECT_EQ(lines[5 + 186], "      zorvik:skinPresetIndex=\"0\" />");
  EXPECT_EQ(lines[192], "  </rdf:RDF>");
  EXPECT_EQ(lines[193], "</x:xmpmeta>");
  EXPECT_FALSE(bytes.contains('\r'));
  EXPECT_TRUE(load(42) == PrAdjustState::defaults());
}

TEST_F(XmpSidecar, EditedStateRoundTripsIncludingEyeLinksAndOddValues) {
  // Both flaw removal degrees are 0.3 because the reader fills the body degree from
  // flawRemovalDegree; with different values the loaded state would not equal the saved one. The
  // green curve has an odd count of five numbers, which must come back unchanged.
  const PrAdjustState s = PrAdjustState::defaults().copyWith(PrAdjustEdit()
                                                                  .flawRemovalDegree(0.3)
                                                                  .flawRemovalBodyDegree(0.3)
                                                                  .eyeTiltLinked(false)
                                                                  .eyeSizeLinked(false)
                                                                  .jawlineLinked(false)
                                                                  .exposure(-0.0)
                                                                  .contrast(1e-7)
                                                                  .clarity(1e21)
                                                                  .ceHueCenter(123.456)
                                                                  .cropRotation90(3)
                                                                  .skinPresetIndex(-2)
                                                                  .cropFlipH(true)
                                                                  .curveRedPoints({0, 0.1, 0.5, 0.45, 1, 1})
                                                                  .curveGreenPoints({0, 0, 0.5, 0.5, 1}));
  ASSERT_TRUE(awaitFuture(store.save(dir.path(), 1, s)));
  const PrAdjustState back = load(1);
  EXPECT_TRUE(back == s);
  EXPECT_FALSE(back.eyeTiltLinked());
  // -0.0 == 0.0 holds, so the equality check above cannot see a lost sign; signbit can.
  EXPECT_TRUE(std::signbit(back.exposure()));
  EXPECT_TRUE(fileBytes(1).contains("zorvik:clarity=\"1e+21\""));
  EXPECT_TRUE(fileBytes(1).contains("zorvik:contrast=\"1e-7\""));
}

TEST_F(XmpSidecar, UnusableFilesLoadTheDefaultState) {
  EXPECT_TRUE(load(99) == PrAdjustState::defaults());  // missing
  EXPECT_TRUE(loadText("") == PrAdjustState::defaults());
  // The exposure text before the bad bytes would match if read alone, so this shows that one
  // decoding error discards the whole file.
  EXPECT_TRUE(loadText("zorvik:exposure=\"0.5\" \xff\xfe") == PrAdjustState::defaults());  // not UTF-8
  EXPECT_TRUE(loadText("<x:xmpmeta><broken") == PrAdjustState::defaults());
  // A folder where the file should be cannot be read.
  ASSERT_TRUE(QDir().mkpath(path(8)));
  // exists() is true for a folder, so the fallback has to come from the failing open or read
  // rather than from the check for a missing file.
  EXPECT_TRUE(load(8) == PrAdjustState::defaults());
}

TEST_F(XmpSidecar, ReaderFollowsThePatternRules) {
  const PrAdjustState s = loadText(
      "<a zorvik:ceHueRange=\"abc\" zorvik:cheekboneLinked=\"TRUE\"/>\n"
      "<b>xzorvik:exposure=\"0.5\" zorvik:contrast='0.4' zorvik:clarity = \"0.3\" other:dehaze=\"0.2\"</b>\n"
      "zorvik:flawRemovalDegree=\"0.4\" zorvik:flawRemovalBodyDegree=\"0.1\" zorvik:cropRotation90=\" 0x2 \"\n"
      "zorvik:skinPresetIndex=\"1.5\" zorvik:vibrance=\" -0.25 \" zorvik:vibrance=\"0.75\" zorvik:shadows=\"\n0.5\n\"\n"
      "zorvik:curveRgbPoints=\"0, 0.5 , x, 1, 1\" zorvik:curveLumaPoints=\"0,0,1\" zorvik:curveRedPoints=\"\"\n"
      "zorvik:curveBluePoints=\"0,0,0.5,0.5,1\" zorvik:unknownKey=\"5\"");
  EXPECT_EQ(s.ceHueRange(), 0.0);  // present but not a number
  EXPECT_EQ(s.ceSmoothness(), 0.5);  // absent: default
  // The flag defaults to true, so "TRUE" is read as false and does not fall back to the default:
  // the comparison is case-sensitive.
  EXPECT_FALSE(s.cheekboneLinked());
  EXPECT_EQ(s.exposure(), 0.5);  // any preceding characters
  // Single quotes, spaces around the equals sign and another prefix each keep the pattern from
  // matching, so contrast, clarity and dehaze stay at 0.0.
  EXPECT_EQ(s.contrast(), 0.0);
  EXPECT_EQ(s.clarity(), 0.0);
  EXPECT_EQ(s.dehaze(), 0.0);
  // The file says 0.1 for the body degree, but the value of flawRemovalDegree, 0.4, takes its
  // place.
  EXPECT_EQ(s.flawRemovalBodyDegree(), 0.4);
  // Surrounding spaces are dropped and a hexadecimal whole number is accepted: " 0x2 " gives 2.
  EXPECT_EQ(s.cropRotation90(), 2);
  // "1.5" is not a whole number and gives 0; it is not cut down to 1.
  EXPECT_EQ(s.skinPresetIndex(), 0);
  // When a key occurs twice the later one wins, here 0.75 over -0.25.
  EXPECT_EQ(s.vibrance(), 0.75);
  // A value may span lines; the line feeds around 0.5 are trimmed like spaces.
  EXPECT_EQ(s.shadows(), 0.5);
  // The entry "x" is skipped and the other four numbers close up, which shifts the pairs: 0, 0.5,
  // 1, 1.
  EXPECT_EQ(*s.curveRgbPoints(), (std::vector<double>{0, 0.5, 1, 1}));
  // Three numbers are too few for a curve and an empty text has none, so both load as the identity
  // 0, 0, 1, 1. Five numbers, as in the blue curve below, are kept even though the last one has no
  // partner.
  EXPECT_EQ(*s.curveLumaPoints(), (std::vector<double>{0, 0, 1, 1}));
  EXPECT_EQ(*s.curveRedPoints(), (std::vector<double>{0, 0, 1, 1}));
  EXPECT_EQ(*s.curveBluePoints(), (std::vector<double>{0, 0, 0.5, 0.5, 1}));
  EXPECT_TRUE(s.eyeTiltLinked());  // a file without the eye flags loads them linked
}

// An empty curve is the case where a loaded state differs from the saved one, so this test
// compares the curve and not the whole state.
TEST_F(XmpSidecar, EmptyCurveIsWrittenEmptyAndLoadsAsIdentity) {
  const PrAdjustState s = PrAdjustState::defaults().copyWith(PrAdjustEdit().curveRgbPoints(std::vector<double>{}));
  ASSERT_TRUE(awaitFuture(store.save(dir.path(), 3, s)));
  EXPECT_TRUE(fileBytes(3).contains("zorvik:curveRgbPoints=\"\""));
  EXPECT_EQ(*load(3).curveRgbPoints(), (std::vector<double>{0, 0, 1, 1}));
}

TEST_F(XmpSidecar, RemoveDeletesAndToleratesAMissingFile) {
  // Nothing has been saved yet, so not even the xmp folder exists at this point.
  ASSERT_TRUE(awaitFuture(store.remove(dir.path(), 5)));
  ASSERT_TRUE(awaitFuture(store.save(dir.path(), 5, PrAdjustState::defaults())));
  ASSERT_TRUE(QFile::exists(path(5)));
  ASSERT_TRUE(awaitFuture(store.remove(dir.path(), 5)));
  EXPECT_FALSE(QFile::exists(path(5)));
}

TEST_F(XmpSidecar, SaveFailureReachesTheCaller) {
  QFile blocker(dir.filePath(QStringLiteral("xmp")));  // a file where the folder must go
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  auto future = store.save(dir.path(), 1, PrAdjustState::defaults());
  // A failed job also counts as finished here; the error only shows when waitForFinished()
  // rethrows it in this thread.
  ASSERT_TRUE(awaitFuture(future));
  EXPECT_THROW(future.waitForFinished(), FileSystemError);
}

TEST(XmpSidecarQueue, OverlappingSavesLeaveTheNewestStateAndLoadsWaitForThem) {
  QTemporaryDir dir;
  // Starts without permits, so the first acquire() blocks. It is declared before the store because
  // the writer uses it by reference until the store is gone.
  QSemaphore firstMayFinish;
  XmpUtil store([&](const QString& path, const QByteArray& bytes) {
    // The older state's write is slow; with an unordered queue the newer
    // one would finish first and be overwritten by it.
    if (bytes.contains("zorvik:exposure=\"1.0\"")) firstMayFinish.acquire();
    XmpUtil::writeAtomically(path, bytes);
  });
  // A failed check below must not leave the writer blocked (the store waits
  // for its writes when it goes).
  const std::shared_ptr<void> releaseOnExit(nullptr, [&](void*) { firstMayFinish.release(); });
  const PrAdjustState older = PrAdjustState::defaults().copyWith(PrAdjustEdit().exposure(1));
  const PrAdjustState newer = PrAdjustState::defaults().copyWith(PrAdjustEdit().exposure(2));
  auto first = store.save(dir.path(), 9, older);
  auto second = store.save(dir.path(), 9, newer);
  auto loaded = store.load(dir.path(), 9);
  auto otherPhoto = store.save(dir.path(), 10, newer);  // not held up by photo 9
  // Photo 10 finishing while photo 9 is still blocked shows that the two do not share a line. It
  // also gives the newer save of photo 9 time to overtake, which the next two checks would catch.
  ASSERT_TRUE(awaitFuture(otherPhoto));
  EXPECT_FALSE(second.isFinished());
  EXPECT_FALSE(loaded.isFinished());
  firstMayFinish.release();
  // The load was asked for last, so waiting for it is enough: both saves must have finished before
  // it could read.
  ASSERT_TRUE(awaitFuture(loaded));
  EXPECT_TRUE(first.isFinished() && second.isFinished());
  EXPECT_EQ(loaded.result().exposure(), 2.0);
  EXPECT_EQ(awaitResult(store.load(dir.path(), 9)).exposure(), 2.0);
  // Only the sidecars remain: every temporary file was renamed into place.
  EXPECT_EQ(QDir(XmpUtil::xmpDir(dir.path())).entryList(QDir::Files).size(), 2);
}

TEST(XmpSidecarQueue, AFailedSaveDoesNotBlockTheNextOne) {
  QTemporaryDir dir;
  // Atomic because the writer runs on the store's pool threads, not in the test's thread.
  std::atomic<int> writes{0};
  XmpUtil store([&](const QString& path, const QByteArray& bytes) {
    if (writes.fetch_add(1) == 0) throw FileSystemError(QStringLiteral("disk full"));
    XmpUtil::writeAtomically(path, bytes);
  });
  auto failed = store.save(dir.path(), 1, PrAdjustState::defaults());
  auto next = store.save(dir.path(), 1, PrAdjustState::defaults().copyWith(PrAdjustEdit().grainAmount(0.5)));
  // Waiting for the second save first shows that the first one's exception did not stop the queue
  // for this photo.
  ASSERT_TRUE(awaitFuture(next));
  EXPECT_THROW(failed.waitForFinished(), FileSystemError);
  EXPECT_EQ(awaitResult(store.load(dir.path(), 1)).grainAmount(), 0.5);
}

// A program that quits right after its last edits, writes still queued:
// it ends cleanly and every photo's sidecar holds its last edit, whole.
TEST(XmpSidecarExit, TheLastEditsLandWhenTheProgramQuitsAtOnce) {
  QTemporaryDir dir;
  const int photos = 12;
  const int edits = 25;
  QProcess probe;
  // Error output is merged in, so that the failure messages below show everything the program
  // printed.
  probe.setProcessChannelMode(QProcess::MergedChannels);
  probe.start(QStringLiteral(ZV_SIDECAR_EXIT_PROBE),
              {dir.path(), QString::number(photos), QString::number(edits)});
  ASSERT_TRUE(probe.waitForFinished(120000));
  const std::string output = probe.readAll().toStdString();
  ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit) << output;
  ASSERT_EQ(probe.exitCode(), 0) << output;
  XmpUtil store;
  for (qint64 photo = 1; photo <= photos; ++photo) {
    SCOPED_TRACE(photo);
    // With 25 edits the exposure expected from the last one is 25 / 100.0 = 0.25; a smaller value
    // would mean that later edits were lost.
    EXPECT_EQ(awaitResult(store.load(dir.path(), photo)).exposure(), edits / 100.0);
  }
  // A temporary file left behind would push the count above the 12 sidecars.
  EXPECT_EQ(QDir(XmpUtil::xmpDir(dir.path())).entryList(QDir::Files).size(), photos);
}

// The written packet is well-formed XML and a metadata reader finds it.
TEST_F(XmpSidecar, WrittenPacketPassesXmlAndMetadataTools) {
  const PrAdjustState s = PrAdjustState::defaults().copyWith(PrAdjustEdit().exposure(0.5).eyeTiltLinked(false));
  ASSERT_TRUE(awaitFuture(store.save(dir.path(), 11, s)));
  const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
  const QString exiv2 = QStandardPaths::findExecutable(QStringLiteral("exiv2"));
  if (xmllint.isEmpty() || exiv2.isEmpty()) GTEST_SKIP() << "xmllint or exiv2 not installed";
  QProcess lint;
  lint.start(xmllint, {QStringLiteral("--noout"), path(11)});
  ASSERT_TRUE(lint.waitForFinished(30000));
  EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
  // The raw packet print (-pX) does not take sidecar files in every exiv2
  // release; -px parses the packet and lists its properties.
  QProcess exiv;
  exiv.start(exiv2, {QStringLiteral("-px"), path(11)});
  ASSERT_TRUE(exiv.waitForFinished(30000));
  EXPECT_EQ(exiv.exitCode(), 0) << exiv.readAllStandardError().toStdString();
  const QString listing = QString::fromUtf8(exiv.readAllStandardOutput());
  // The same 187 attributes as in the layout test: the tool must list each as a property of its
  // own.
  EXPECT_EQ(listing.count(QStringLiteral("Xmp.zorvik.")), 187);
  // The number after XmpText is the length of the value: 3 for "0.5" and 5 for "false".
  EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("Xmp\\.zorvik\\.exposure +XmpText +3 +0\\.5"))));
  EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("Xmp\\.zorvik\\.eyeTiltLinked +XmpText +5 +false"))));
}

}  // namespace
}  // namespace zv
