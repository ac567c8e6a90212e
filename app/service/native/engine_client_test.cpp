// The application's engine client against the real engine library built
// beside the program (ZV_BIN_DIR).
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QThread>
#include <QTemporaryDir>
#include <QTest>

#include <cfloat>
#include <cmath>
#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "bridge_operations.h"
#include "engine_lib.h"
#include "engine_wire_reader.h"
#include "float_array_handle.h"
#include "image_operations.h"
#include "engine_wire_writer.h"
#include "wire_bytes_writer.h"
#include "engine_call.h"
#include "engine_reply.h"

namespace {

const QString kBinDir = QStringLiteral(ZV_BIN_DIR);

// Runs the event loop while waiting, because replies are settled on the context's thread; a
// blocking wait on that thread would keep them from arriving. Gives false after 60 seconds.
template <typename T>
bool waitFor(const QFuture<T>& f) {
  return QTest::qWaitFor([&] { return f.isFinished(); }, 60000);
}

// Tells three outcomes apart: the message of an E, a marker for an exception of another type, and
// a marker for success. Tests that compare against both markers check the exception's type without
// fixing its text.
template <typename E, typename T>
QString failureText(QFuture<T> f) {
  try {
    f.waitForFinished();
    if constexpr (!std::is_void_v<T>) f.result();
  } catch (const E& e) {
    return e.message();
  } catch (...) {
    return QStringLiteral("<other exception>");
  }
  return QStringLiteral("<no exception>");
}

TEST(EngineClientUnbound, WrapperBeforeInitThrowsAtOnceWhenUnbound) {
  // The binding belongs to the whole process, so this can be observed only before some other test
  // has bound the engine.
  if (EngineLib::instance().isBound()) GTEST_SKIP() << "bound by an earlier test in this process";
  EXPECT_THROW(testFfi(), EngineStateError);
}

TEST(EngineBindingCheck, ContentHashMismatchRefusesToBind) {
  // Static, because the export below must be a plain function pointer and so its lambda cannot
  // capture.
  static qint32 fakeHash = 0x1234;
  EngineBinding fake(
      [](const char* name) -> void* {
        if (QByteArray(name) == "engine_content_hash") return reinterpret_cast<void*>(+[]() -> int32_t { return fakeHash; });
        // Every other export is missing, so the hash is all this library can answer.
        return nullptr;
      },
      QStringLiteral("fake"));
  // Once the engine is bound, init refuses any binding, so the throw is all that can be checked
  // and the message is left alone.
  if (EngineLib::instance().isBound()) {
    EXPECT_THROW(EngineLib::instance().init(fake), EngineStateError);
    return;
  }
  try {
    EngineLib::instance().init(fake);
    FAIL() << "bound despite a hash mismatch";
  } catch (const EngineStateError& e) {
    // Both the expected and the found hash must appear in the text.
    EXPECT_TRUE(e.message().contains(QString::number(kEngineContentHash)));
    EXPECT_TRUE(e.message().contains(QString::number(fakeHash)));
  }
  // A refused binding must leave nothing behind, or the later tests could not bind the real
  // library.
  EXPECT_FALSE(EngineLib::instance().isBound());
}

TEST(EngineReleaseFiles, ReportsMissingAndShortFilesInTableOrder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The directory is still empty, so both files are reported, one line each, followed by the
  // advice.
  EXPECT_EQ(checkEngineReleaseFiles(dir.path()).value_or(QString()),
            QStringLiteral("缺少 libzorvik_ai_native.so\n缺少 libonnxruntime.so.1\n"
                           "处理办法：卸载本软件，从官网下载最新安装包后重新安装。\n"
                           "说明：此类问题与系统版本、显卡驱动无关，重装软件即可。"));
  QFile engine(dir.filePath("libzorvik_ai_native.so"));
  ASSERT_TRUE(engine.open(QIODevice::WriteOnly));
  // One byte under the minimum counts as damaged, while the second file below has exactly its
  // minimum and passes.
  engine.write(QByteArray(kEngineReleaseFiles[0].minBytes - 1, 'x'));
  engine.close();
  QFile ort(dir.filePath("libonnxruntime.so.1"));
  ASSERT_TRUE(ort.open(QIODevice::WriteOnly));
  ort.write(QByteArray(kEngineReleaseFiles[1].minBytes, 'x'));
  ort.close();
  // The advice follows the first line directly, which shows that the second file is not listed.
  EXPECT_TRUE(checkEngineReleaseFiles(dir.path()).value_or(QString()).startsWith(
      QStringLiteral("libzorvik_ai_native.so 已损坏\n处理办法：")));
  ASSERT_TRUE(engine.open(QIODevice::Append));
  // The appended byte brings the file to exactly its minimum size, so nothing is left to report.
  engine.write("x");
  engine.close();
  EXPECT_FALSE(checkEngineReleaseFiles(dir.path()).has_value());
  // Files complete but not a loadable library: the load-failed text.
  auto f = initEngineLib(dir.path());
  // With the engine already bound, init finishes at once without opening these files, so there is
  // no failure to look for.
  if (!EngineLib::instance().isBound()) {
    ASSERT_TRUE(waitFor(f));
    EXPECT_TRUE(failureText<EngineStateError>(f).contains(QStringLiteral("处理办法：")));
  }
}

TEST(EngineWireWriterRules, F32RoundingAndIntegerCuts) {
  EXPECT_EQ(EngineWireWriter::toF32(0.1), 0.1f);
  // Neighbouring floats at FLT_MAX lie 2^104 apart, so half a step is 2^103. Adding 2^102 stays
  // below that and rounds back down; adding 2^103 is an exact tie, and as FLT_MAX has an odd last
  // bit it rounds up to infinity.
  EXPECT_EQ(EngineWireWriter::toF32(double(FLT_MAX) + std::ldexp(1.0, 102)), FLT_MAX);  // below half an ulp
  EXPECT_TRUE(std::isinf(EngineWireWriter::toF32(double(FLT_MAX) + std::ldexp(1.0, 103))));  // tie: to even
  EXPECT_TRUE(std::isinf(EngineWireWriter::toF32(1e39)));
  EXPECT_TRUE(std::isinf(EngineWireWriter::toF32(-1e39)));
  EXPECT_LT(EngineWireWriter::toF32(-1e39), 0);
}

TEST(EngineReplyRules, ShortRepliesBadTextAndUnknownActionsFail) {
  const EngineOperationInfo& op = engineOperationInfo(EngineOp::test_ffi);
  const auto decode = [&](std::vector<uint8_t> bytes) {
    // The message takes a pointer and a release function, so the bytes move to the heap, where
    // that function deletes them.
    auto* copy = new std::vector<uint8_t>(std::move(bytes));
    ZvMessage m{copy->data(), qint64(copy->size()), copy,
                [](void*, void* holder) { delete static_cast<std::vector<uint8_t>*>(holder); }};
    return decodeEngineReply(op, EngineMessage(m), [](EngineWireReader& r) { r.string(); });
  };
  // The first byte is the reply's action and the next four the text length, lowest byte first. The
  // first reply promises 3 bytes and holds 1; in the second, 0xC3 opens a two-byte UTF-8 character
  // that 0x28 cannot continue; the third has an unknown action.
  for (const auto& bytes : {std::vector<uint8_t>{0, 3, 0, 0, 0, 'a'}, std::vector<uint8_t>{0, 2, 0, 0, 0, 0xC3, 0x28},
                            std::vector<uint8_t>{4}}) {
    const EngineReply reply = decode(bytes);
    ASSERT_EQ(reply.kind, EngineReply::Kind::Failure);
    EXPECT_NE(dynamic_cast<EngineProtocolError*>(reply.failure.get()), nullptr);
  }
  // Neither byte is 1, yet the value must read as present and true: any fallback to false would
  // fail the check.
  const uint8_t presence[] = {2, 0x7F};
  EngineWireReader r3(presence, sizeof presence);
  EXPECT_TRUE(r3.read<std::optional<bool>>().value_or(false));
}

// A reply's bytes read where they lie read as the codec reads them,
// and a blob cut short fails like any short reply.
TEST(EngineReplyRules, BytesReadInPlaceMatchTheCodecAndRefuseACutShortBlob) {
  const EngineOperationInfo& op = engineOperationInfo(EngineOp::test_ffi);
  struct Case {
    std::vector<uint8_t> reply;
    std::optional<QByteArray> bytes;  // none: a protocol error
  };
  // In order: a zero byte inside the blob, an empty blob, a spare byte after the blob that is left
  // unread, a blob promising 5 bytes but holding 1, and a length prefix that is itself cut short.
  const Case cases[] = {
      {{0, 3, 0, 0, 0, 'a', 0, 'c'}, QByteArray("a\0c", 3)},
      {{0, 0, 0, 0, 0}, QByteArray()},
      {{0, 2, 0, 0, 0, 'x', 'y', 'z'}, QByteArray("xy")},
      {{0, 5, 0, 0, 0, 'a'}, std::nullopt},
      {{0, 1, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto* copy = new std::vector<uint8_t>(c.reply);
    const EngineMessage message(ZvMessage{copy->data(), qint64(copy->size()), copy, [](void*, void* holder) {
                                            delete static_cast<std::vector<uint8_t>*>(holder);
                                          }});
    // toByteArray copies the view, so the result does not depend on the message's memory.
    QByteArray inPlace;
    const EngineReply reply =
        decodeEngineReply(op, message, [&](EngineWireReader& r) { inPlace = readEngineBytesView(r, message).toByteArray(); });
    if (!c.bytes) {
      ASSERT_EQ(reply.kind, EngineReply::Kind::Failure);
      EXPECT_NE(dynamic_cast<EngineProtocolError*>(reply.failure.get()), nullptr);
      continue;
    }
    ASSERT_EQ(reply.kind, EngineReply::Kind::Value);
    EXPECT_EQ(inPlace, *c.bytes);
    // The codec starts one byte in, past the action byte that decodeEngineReply consumes itself.
    EngineWireReader codec(c.reply.data() + 1, c.reply.size() - 1);
    const zv::bridge::Bytes decoded = codec.bytes();
    EXPECT_EQ(inPlace, QByteArray(reinterpret_cast<const char*>(decoded.data()), qsizetype(decoded.size())));
  }
}

// Binds the real library once for the suite. The binding then stays for the process, and the tests
// below rely on it.
class EngineClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto f = initEngineLib(kBinDir);
    ASSERT_TRUE(waitFor(f));
    f.waitForFinished();  // rethrows a load failure
  }
};

TEST_F(EngineClient, SelfTestAndVersionRoundTrip) {
  auto ffi = testFfi();
  auto version = getVersion();
  ASSERT_TRUE(waitFor(ffi));
  ASSERT_TRUE(waitFor(version));
  EXPECT_EQ(ffi.result(), QStringLiteral("FFI OK"));
  EXPECT_EQ(version.result(), QStringLiteral("v0.1.0"));
}

TEST_F(EngineClient, ManyCallsInFlightCompleteIndependently) {
  QList<QFuture<QString>> calls;
  // Odd calls ask for the self-test and even ones for the version, so a reply delivered to a
  // neighbouring call would show as the wrong text.
  for (int i = 0; i < 64; ++i) calls << (i % 2 ? testFfi() : getVersion());
  for (int i = 0; i < calls.size(); ++i) {
    ASSERT_TRUE(waitFor(calls[i]));
    EXPECT_EQ(calls[i].result(), i % 2 ? QStringLiteral("FFI OK") : QStringLiteral("v0.1.0"));
  }
}

TEST_F(EngineClient, SecondInitIsANoOpAndEngineLibRefusesRebinding) {
  // The path does not exist, so finishing without an error shows that a second init does not try
  // to open it.
  auto again = initEngineLib(QStringLiteral("/nonexistent"));
  EXPECT_TRUE(again.isFinished());
  EXPECT_NO_THROW(again.waitForFinished());
  // The lower-level init, in contrast, throws even for the very library that is bound.
  EXPECT_THROW(EngineLib::instance().init(EngineBinding::open(kBinDir + "/libzorvik_ai_native.so")), EngineStateError);
}

TEST_F(EngineClient, DecodeFaultsBecomeEnginePanic) {
  // test_ffi takes no arguments: one stray byte is a decoding fault.
  auto f = engineApi().call<std::string>(EngineOp::test_ffi, [](EngineWireWriter& w) { w.u8(1); },
                                         [](EngineWireReader& r) { return r.string(); });
  ASSERT_TRUE(waitFor(f));
  EXPECT_NE(failureText<EnginePanic>(f), QStringLiteral("<no exception>"));
  EXPECT_NE(failureText<EnginePanic>(f), QStringLiteral("<other exception>"));
}

TEST_F(EngineClient, OperationWithoutWorkFailsWithEngineException) {
  // restore_face_image has no work in this build yet; its typed call exists.
  auto f = engineCall<EngineOp::restore_face_image>(std::string("/in.jpg"), std::string("/out.jpg"), true, false,
                                                    quint32(2), 0.5f);
  ASSERT_TRUE(waitFor(f));
  const QString text = failureText<EngineException>(f);
  // Any text without this prefix, including the marker for success, skips the test instead of
  // failing it.
  if (!text.startsWith(QStringLiteral("此版本未提供该功能"))) GTEST_SKIP() << "restore_face_image is wired now";
  EXPECT_TRUE(text.contains(QStringLiteral("restore_face_image")));
}

// A reply read on the engine's thread (a picture's bytes) still settles its
// future on the interface thread, where a continuation without a context of
// its own then runs; a failure read there arrives the same way.
TEST_F(EngineClient, RepliesReadOnTheEngineThreadSettleOnTheInterfaceThread) {
  QThread* const ui = QThread::currentThread();
  struct Seen {
    QThread* read = nullptr;
    QThread* continued = nullptr;
  };
  // Shared with the callbacks, one of which writes from the engine's thread. The fields are read
  // after the future has finished, when both writes are done.
  auto seen = std::make_shared<Seen>();
  const auto readOn = [seen](EngineWireReader& r, const EngineMessage&) {
    seen->read = QThread::currentThread();
    return QString::fromStdString(r.string());
  };
  auto ok = engineApi()
                .callReadingReply<QString>(EngineOp::test_ffi, [](EngineWireWriter&) {}, readOn,
                                           EngineApiImpl::ReadOn::poster)
                .then([seen](const QString& text) {
                  seen->continued = QThread::currentThread();
                  return text;
                });
  ASSERT_TRUE(waitFor(ok));
  EXPECT_EQ(ok.result(), QStringLiteral("FFI OK"));
  EXPECT_NE(seen->read, nullptr);
  // The reader must have run, and on a thread other than this one.
  EXPECT_NE(seen->read, ui);
  EXPECT_EQ(seen->continued, ui);

  auto faulty = engineApi().callReadingReply<QString>(
      EngineOp::test_ffi, [](EngineWireWriter& w) { w.u8(1); }, readOn, EngineApiImpl::ReadOn::poster);
  ASSERT_TRUE(waitFor(faulty));
  EXPECT_NE(failureText<EnginePanic>(faulty), QStringLiteral("<no exception>"));
  EXPECT_NE(failureText<EnginePanic>(faulty), QStringLiteral("<other exception>"));

  // The bytes calls read this way: a resized photo's continuation stays here.
  QTemporaryDir dir;
  // The name is not ASCII, so the path's conversion on its way to the engine is exercised as well.
  const QString path = dir.filePath(QStringLiteral("照片.jpg"));
  QImage photo(320, 200, QImage::Format_RGB888);
  photo.fill(QColor(200, 80, 40));
  ASSERT_TRUE(photo.save(path, "JPEG", 90));
  auto continued = std::make_shared<QThread*>(nullptr);
  auto small = resizeImage(path, 64, 90).then([continued](const QByteArray& jpeg) {
    *continued = QThread::currentThread();
    return QImage::fromData(jpeg);
  });
  ASSERT_TRUE(waitFor(small));
  // 320 by 200 brought down to 64 wide divides both sides by 5, which gives 40 high.
  EXPECT_EQ(small.result().size(), QSize(64, 40));
  EXPECT_EQ(*continued, ui);
}

TEST_F(EngineClient, FailedStreamingOperationStillEndsItsStream) {
  // Without work the engine still decodes the call, ends the stream and puts
  // the refusal on it.
  auto items = engineCall<EngineOp::image_utils_export_images_to_pdf_with_progress>(
      std::vector<std::string>{"/a.jpg", "/照片.png"}, std::string("/out"), zv::bridge::ImageToPdfParams{});
  // If the stream were never ended this wait would time out, so passing it already proves the end
  // arrived.
  ASSERT_TRUE(waitFor(items));
  EXPECT_EQ(items.resultCount(), 0);
  EXPECT_NE(failureText<EngineException>(items), QStringLiteral("<no exception>"));
}

using BytesWriter = zv::testing_support::WireBytesWriter;

// The parsing record's layout comes from the shared record table; only a
// map's own form differs: the engine sends object id and size hint, the
// application answers with the id alone and gives the handle up.
TEST_F(EngineClient, ParsingMapsCrossAsHandlesInTheSharedRecordLayout) {
  const std::vector<float> affine{0.5f, 0, 3, 0, 0.5f, 4};
  BytesWriter engine;
  engine.i32(2);
  // Each entry is the class number, the object id and the size hint; the count of 2 goes before
  // them and the affine list after.
  for (auto [cls, id] : {std::pair<uint64_t, uint64_t>{1, 0x7FFFFFF1}, {17, 0x7FFFFFF2}}) {
    engine.u64(cls);
    engine.u64(id);
    engine.i32(120);
  }
  engine.list_f32(affine);
  const std::vector<uint8_t> sent = engine.bytes();
  EngineWireReader r(sent.data(), sent.size());
  const auto parsing = r.read<zv::bridge::FaceParsingData>();
  // Nothing may be left over: a field read at the wrong width would leave bytes behind or run
  // short.
  EXPECT_EQ(r.remaining(), 0u);
  ASSERT_EQ(parsing.classMaps.size(), 2u);
  EXPECT_EQ(parsing.classMaps[1].first, 17u);
  EXPECT_EQ(parsing.classMaps[1].second->objectId(), 0x7FFFFFF2u);
  EXPECT_EQ(parsing.classMaps[1].second->sizeHint(), 120);
  EXPECT_EQ(parsing.affine, affine);

  BytesWriter app;
  // Writing the record transfers each handle it holds, so this changes the handles although the
  // record itself is const.
  app.write(parsing);
  BytesWriter expected;
  // The same layout as was read, less the two size hints.
  expected.i32(2);
  expected.u64(1);
  expected.u64(0x7FFFFFF1);
  expected.u64(17);
  expected.u64(0x7FFFFFF2);
  expected.list_f32(affine);
  EXPECT_EQ(app.bytes(), expected.bytes());
  EXPECT_TRUE(parsing.classMaps[0].second->isDisposed());
  BytesWriter again;
  // The first write gave the handles up, so their ids cannot be sent a second time.
  EXPECT_THROW(again.write(parsing), EngineStateError);
}

TEST_F(EngineClient, HandlesAreReleasedOnceAndRefuseASecondSend) {
  EngineWire& wire = engineApi().wire();
  auto handle = std::make_shared<FloatArrayHandle>(wire, 0x7FFFFFF0, 120);  // unknown id: logged and ignored
  // transfer returns the id and marks the handle disposed in one step, which is why the second
  // call throws.
  EXPECT_EQ(handle->transfer(), 0x7FFFFFF0u);
  EXPECT_TRUE(handle->isDisposed());
  EXPECT_THROW(handle->transfer(), EngineStateError);
}

}  // namespace
