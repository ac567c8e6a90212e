// The application's engine client against the real engine library built
// beside the program (ZV_BIN_DIR).
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cfloat>
#include <cmath>
#include <limits>

#include "bridge_operations.h"
#include "engine_lib.h"
#include "engine_wire_reader.h"
#include "float_array_handle.h"
#include "engine_wire_writer.h"

namespace {

const QString kBinDir = QStringLiteral(ZV_BIN_DIR);

template <typename T>
bool waitFor(const QFuture<T>& f) {
  return QTest::qWaitFor([&] { return f.isFinished(); }, 60000);
}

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
  if (EngineLib::instance().isBound()) GTEST_SKIP() << "bound by an earlier test in this process";
  EXPECT_THROW(testFfi(), EngineStateError);
}

TEST(EngineBindingCheck, ContentHashMismatchRefusesToBind) {
  static qint32 fakeHash = 0x1234;
  EngineBinding fake(
      [](const char* name) -> void* {
        if (QByteArray(name) == "engine_content_hash") return reinterpret_cast<void*>(+[]() -> int32_t { return fakeHash; });
        return nullptr;
      },
      QStringLiteral("fake"));
  if (EngineLib::instance().isBound()) {
    EXPECT_THROW(EngineLib::instance().init(fake), EngineStateError);
    return;
  }
  try {
    EngineLib::instance().init(fake);
    FAIL() << "bound despite a hash mismatch";
  } catch (const EngineStateError& e) {
    EXPECT_TRUE(e.message().contains(QString::number(kEngineContentHash)));
    EXPECT_TRUE(e.message().contains(QString::number(fakeHash)));
  }
  EXPECT_FALSE(EngineLib::instance().isBound());
}

TEST(EngineReleaseFiles, ReportsMissingAndShortFilesInTableOrder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  EXPECT_EQ(checkEngineReleaseFiles(dir.path()).value_or(QString()),
            QStringLiteral("缺少 libzorvik_ai_native.so\n缺少 libonnxruntime.so.1\n"
                           "处理办法：卸载本软件，从官网下载最新安装包后重新安装。\n"
                           "说明：此类问题与系统版本、显卡驱动无关，重装软件即可。"));
  QFile engine(dir.filePath("libzorvik_ai_native.so"));
  ASSERT_TRUE(engine.open(QIODevice::WriteOnly));
  engine.write(QByteArray(kEngineReleaseFiles[0].minBytes - 1, 'x'));
  engine.close();
  QFile ort(dir.filePath("libonnxruntime.so.1"));
  ASSERT_TRUE(ort.open(QIODevice::WriteOnly));
  ort.write(QByteArray(kEngineReleaseFiles[1].minBytes, 'x'));
  ort.close();
  EXPECT_TRUE(checkEngineReleaseFiles(dir.path()).value_or(QString()).startsWith(
      QStringLiteral("libzorvik_ai_native.so 已损坏\n处理办法：")));
  ASSERT_TRUE(engine.open(QIODevice::Append));
  engine.write("x");
  engine.close();
  EXPECT_FALSE(checkEngineReleaseFiles(dir.path()).has_value());
  // Files complete but not a loadable library: the load-failed text.
  auto f = initEngineLib(dir.path());
  if (!EngineLib::instance().isBound()) {
    ASSERT_TRUE(waitFor(f));
    EXPECT_TRUE(failureText<EngineStateError>(f).contains(QStringLiteral("处理办法：")));
  }
}

TEST(EngineWireWriterRules, F32RoundingAndIntegerCuts) {
  EXPECT_EQ(EngineWireWriter::toF32(0.1), 0.1f);
  EXPECT_EQ(EngineWireWriter::toF32(double(FLT_MAX) + std::ldexp(1.0, 102)), FLT_MAX);  // below half an ulp
  EXPECT_TRUE(std::isinf(EngineWireWriter::toF32(double(FLT_MAX) + std::ldexp(1.0, 103))));  // tie: to even
  EXPECT_TRUE(std::isinf(EngineWireWriter::toF32(1e39)));
  EXPECT_TRUE(std::isinf(EngineWireWriter::toF32(-1e39)));
  EXPECT_LT(EngineWireWriter::toF32(-1e39), 0);
}

TEST(EngineWireReaderRules, ShortRepliesAndBadTextFail) {
  const uint8_t shortText[] = {3, 0, 0, 0, 'a'};
  EngineWireReader r1(shortText, sizeof shortText);
  EXPECT_THROW(r1.readString(), EngineProtocolError);
  const uint8_t badUtf8[] = {2, 0, 0, 0, 0xC3, 0x28};
  EngineWireReader r2(badUtf8, sizeof badUtf8);
  EXPECT_THROW(r2.readString(), EngineProtocolError);
  const uint8_t presence[] = {2, 0x7F};
  EngineWireReader r3(presence, sizeof presence);
  EXPECT_TRUE(r3.readOptional([&] { return r3.readBool(); }).value_or(false));
}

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
  for (int i = 0; i < 64; ++i) calls << (i % 2 ? testFfi() : getVersion());
  for (int i = 0; i < calls.size(); ++i) {
    ASSERT_TRUE(waitFor(calls[i]));
    EXPECT_EQ(calls[i].result(), i % 2 ? QStringLiteral("FFI OK") : QStringLiteral("v0.1.0"));
  }
}

TEST_F(EngineClient, SecondInitIsANoOpAndEngineLibRefusesRebinding) {
  auto again = initEngineLib(QStringLiteral("/nonexistent"));
  EXPECT_TRUE(again.isFinished());
  EXPECT_NO_THROW(again.waitForFinished());
  EXPECT_THROW(EngineLib::instance().init(EngineBinding::open(kBinDir + "/libzorvik_ai_native.so")), EngineStateError);
}

TEST_F(EngineClient, DecodeFaultsBecomeEnginePanic) {
  // test_ffi takes no arguments: one stray byte is a decoding fault.
  auto f = engineApi().call<QString>(EngineOp::test_ffi, [](EngineWireWriter& w) { w.writeU8(1); },
                                     [](EngineWireReader& r) { return r.readString(); });
  ASSERT_TRUE(waitFor(f));
  EXPECT_NE(failureText<EnginePanic>(f), QStringLiteral("<no exception>"));
  EXPECT_NE(failureText<EnginePanic>(f), QStringLiteral("<other exception>"));
}

TEST_F(EngineClient, OperationWithoutWorkFailsWithEngineException) {
  // Pick an operation this build does not carry yet, if any is left.
  for (const auto& op : kEngineOperations) {
    if (!op.fallible || op.args.find("sink<") != std::string_view::npos) continue;
    auto f = engineApi().call<void>(static_cast<EngineOp>(op.id), [](EngineWireWriter&) {});
    ASSERT_TRUE(waitFor(f));
    const QString text = failureText<EngineException>(f);
    if (text.startsWith(QStringLiteral("此版本未提供该功能"))) {
      EXPECT_TRUE(text.contains(QString::fromLatin1(op.name.data(), qsizetype(op.name.size()))));
      return;
    }
  }
  GTEST_SKIP() << "every fallible operation is wired";
}

TEST_F(EngineClient, FailedStreamingOperationStillEndsItsStream) {
  for (const auto& op : kEngineOperations) {
    if (op.args != "list<string>, string, ImageToPdfParams, sink<ClusterProgress>") continue;
    // Arguments are not decoded by an operation without work; a failing
    // stream must end with the error on it either way.
    auto items = engineApi().stream<QString>(
        static_cast<EngineOp>(op.id), [](EngineWireWriter& w, EngineStreamSinkBase& sink) { w.writeSink(sink); },
        [](EngineWireReader& r) { return r.readString(); });
    ASSERT_TRUE(waitFor(items));
    EXPECT_EQ(items.resultCount(), 0);
    EXPECT_NE(failureText<EngineException>(items), QStringLiteral("<no exception>"));
    return;
  }
  FAIL() << "PDF export operation not in the list";
}

TEST_F(EngineClient, HandlesAreReleasedOnceAndRefuseASecondSend) {
  EngineWire& wire = engineApi().wire();
  auto handle = std::make_shared<FloatArrayHandle>(wire, 0x7FFFFFF0, 120);  // unknown id: logged and ignored
  {
    EngineWireWriter w(engineApi().binding());
    handle->writeTransfer(w);
    EXPECT_TRUE(handle->isDisposed());
    EXPECT_THROW(handle->writeTransfer(w), EngineStateError);
  }
}

}  // namespace
