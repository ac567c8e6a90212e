// Every bridge record written by the application's argument writer and read
// as the engine reads an argument buffer, and written as the engine builds a
// reply and read by the application's reply reader, with edge values.
#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine_binding.h"
#include "engine_call.h"
#include "engine_reply.h"
#include "engine_wire_writer.h"
#include "wire_bytes_writer.h"
#include "zorvik/bridge/records.hpp"

namespace zv::bridge {
namespace {

// A stand-in for the engine's buffer exports, on the C heap.
EngineBinding heapBinding() {
  return EngineBinding(
      [](const char* name) -> void* {
        const std::string n(name);
        if (n == "engine_vec_new") {
          return reinterpret_cast<void*>(+[](int32_t len) { return static_cast<uint8_t*>(std::calloc(len + 1, 1)); });
        }
        if (n == "engine_vec_resize") {
          return reinterpret_cast<void*>(+[](uint8_t* p, int32_t old, int32_t len) {
            auto* q = static_cast<uint8_t*>(std::realloc(p, len));
            if (len > old) std::memset(q + old, 0, len - old);
            return q;
          });
        }
        if (n == "engine_vec_free") return reinterpret_cast<void*>(+[](uint8_t* p, int32_t) { std::free(p); });
        return nullptr;
      },
      QStringLiteral("heap"));
}

using ReplyWriter = testing_support::WireBytesWriter;

// Edge values: 0 gives the emptiest record (zeros, empty texts and lists,
// absent optionals); 1 and 2 fill everything with extreme numbers and
// non-ASCII texts.
template <typename T>
struct Edge {
  static T make(int variant) {
    if constexpr (std::is_same_v<T, bool>) {
      return variant != 0;
    } else if constexpr (std::is_floating_point_v<T>) {
      const T values[] = {0, std::numeric_limits<T>::lowest(), std::numeric_limits<T>::denorm_min()};
      return values[variant];
    } else if constexpr (std::is_integral_v<T>) {
      const T values[] = {0, std::numeric_limits<T>::max(), std::numeric_limits<T>::min()};
      return values[variant];
    } else if constexpr (std::is_same_v<T, std::string>) {
      const char* values[] = {"", "照片/人像 ✓ é", "\xF0\x9F\x98\x80 𝄞"};
      return values[variant];
    } else if constexpr (zv::wire::WireRecord<T>) {
      T v;
      v.visit_wire_fields([&](auto&... f) { ((f = Edge<std::remove_cvref_t<decltype(f)>>::make(variant)), ...); });
      return v;
    } else {
      return T{};
    }
  }
};
template <typename T>
struct Edge<std::vector<T>> {
  static std::vector<T> make(int variant) {
    std::vector<T> v;
    for (int i = 0; i < variant; ++i) v.push_back(Edge<T>::make(variant));
    return v;
  }
};
template <typename T>
struct Edge<std::optional<T>> {
  static std::optional<T> make(int variant) {
    if (variant == 0) return std::nullopt;
    return Edge<T>::make(variant);
  }
};
// Parsing maps are pool handles whose form differs per direction; they have
// their own test, so the records carry none here.
template <>
struct Edge<std::optional<FaceParsingData>> {
  static std::optional<FaceParsingData> make(int) { return std::nullopt; }
};
template <typename A, typename B>
struct Edge<std::pair<A, B>> {
  static std::pair<A, B> make(int variant) { return {Edge<A>::make(variant), Edge<B>::make(variant)}; }
};

template <typename T>
std::vector<uint8_t> replyBytes(const T& v) {
  ReplyWriter w;
  w.write(v);
  return w.bytes();
}

// The checks of both directions, shared by every record: only the encoding
// and decoding differ per record.
void expectArgumentRoundTrip(const char* type, int variant, std::size_t readTo, const EngineWireWriter::Closed& buf,
                             bool equal, const std::vector<uint8_t>& rewritten) {
  EXPECT_EQ(readTo, std::size_t(buf.written)) << type << " variant " << variant;
  // NaN-free values compare directly; the bytes must match either way.
  EXPECT_TRUE(equal) << type << " variant " << variant;
  EXPECT_EQ(rewritten, std::vector<uint8_t>(buf.data, buf.data + buf.written));
}

EngineReply decodeReplyBytes(const std::vector<uint8_t>& bytes, const std::function<void(EngineWireReader&)>& read) {
  auto* held = new std::vector<uint8_t>(bytes);
  ZvMessage m{held->data(), qint64(held->size()), held,
              [](void*, void* h) { delete static_cast<std::vector<uint8_t>*>(h); }};
  return decodeEngineReply(engineOperationInfo(EngineOp::test_ffi), EngineMessage(m), [&](EngineWireReader& r) {
    read(r);
    EXPECT_EQ(r.remaining(), 0u);
  });
}

void expectReplyRoundTrip(const char* type, int variant, const EngineReply& reply, bool decoded, bool equal) {
  ASSERT_EQ(reply.kind, EngineReply::Kind::Value) << type;
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(equal) << type << " variant " << variant;
}

// Application to engine: the argument writer, then an exact read of the
// written bytes (the engine refuses leftovers).
template <typename T>
void checkArgumentDirection(const T& value, int variant) {
  EngineBinding binding = heapBinding();
  EngineWireWriter w(binding);
  w.write(value);
  const EngineWireWriter::Closed buf = w.close();
  zv::wire::Reader engine(buf.data, std::size_t(buf.written));
  const T decoded = engine.read<T>();
  expectArgumentRoundTrip(typeid(T).name(), variant, engine.position(), buf, decoded == value, replyBytes(decoded));
  std::free(buf.data);
}

// Engine to application: the reply builder, then the application's reply
// decoder (action byte first).
template <typename T>
void checkReplyDirection(const T& value, int variant) {
  ReplyWriter w;
  w.u8(ZV_ACTION_OK);
  w.write(value);
  std::optional<T> decoded;
  const EngineReply reply = decodeReplyBytes(w.bytes(), [&](EngineWireReader& r) { decoded = r.read<T>(); });
  expectReplyRoundTrip(typeid(T).name(), variant, reply, decoded.has_value(), decoded && *decoded == value);
}

template <typename R>
void checkOne() {
  for (int variant : {0, 1, 2}) {
    const R value = Edge<R>::make(variant);
    checkArgumentDirection(value, variant);
    checkReplyDirection(value, variant);
  }
}

// Each record's check stays a function of its own, called through a table:
// inlined into one body they made the optimiser crawl.
template <typename... T>
void checkAll() {
  for (void (*check)() : {&checkOne<T>...}) check();
}

// A 1 MiB blob between small fields: the buffer is made big enough for the
// blob at once, the fields after it fit in what is left, and the bytes read
// back as written.
TEST(BridgeRecords, LargeBlobGetsItsRoomOnceWithoutDoubling) {
  EngineBinding binding = heapBinding();
  EngineWireWriter w(binding);
  const Bytes blob(1u << 20, 0x5A);
  w.u32(7);
  w.write(blob);
  w.boolean(true);
  w.u32(512);
  w.string("尾");
  const EngineWireWriter::Closed buf = w.close();
  EXPECT_GT(std::size_t(buf.capacity), std::size_t(buf.written));
  EXPECT_LT(std::size_t(buf.capacity), blob.size() + 1024);
  zv::wire::Reader engine(buf.data, std::size_t(buf.written));
  EXPECT_EQ(engine.read<std::uint32_t>(), 7u);
  EXPECT_EQ(engine.read<Bytes>(), blob);
  EXPECT_TRUE(engine.read<bool>());
  EXPECT_EQ(engine.read<std::uint32_t>(), 512u);
  EXPECT_EQ(engine.read<std::string>(), "尾");
  EXPECT_EQ(engine.remaining(), 0u);
  std::free(buf.data);
}

TEST(BridgeRecords, EveryRecordCrossesBothWaysWithEdgeValues) {
  checkAll<ImageDimensions, FaceBox, FaceLandmark, FaceDetection, OgpImportDetectDiag, ImageFaceResult,
           FaceFeatureEntry, ClusterStats, FaceCluster, ClusterResult, ClusterProgress, FaceAvatarBatchItem,
           FaceAvatarBatchProgress, OcrBatchProgress, ClosedEyeRegion, EyeStateResult,
           EyeStateWithFaceMinOpenResult, OgpEyeBatchInput, OgpEyeBatchOutput, OnnxGpuInferFailReport,
           OgpExpressionControls, OgpReplaceOp, OgpAiInpaintCropContext, OgpFusionComposeStep, OgpCloneStampStroke,
           OgpAiInpaintPriorEdit, OgpAiInpaintUploadResult, OgpInpaintFusionRoiResult, OgpRectF,
           OgpImportPipelineImageInput, OgpImportImageProgress, OgpImportPipelineBatchOutput, InpaintStroke,
           GprCropRegionJpegResult, BatchCompressResult, ImageToPdfParams, PsdJigsawPhotoItem, LongJigsawExportItem,
           PsdTemplateSlot, PsdTemplateParseResult, SpSmartPickAnalysisParams, SpSmartPickAnalysisOutput,
           RetouchExportResult, PortraitRetouchParams>();
}

TEST(BridgeRecords, SizesOfTheFixedLayouts) {
  EXPECT_EQ(replyBytes(ImageDimensions{}).size(), 8u);
  EXPECT_EQ(replyBytes(FaceBox{}).size(), 16u);
  EXPECT_EQ(replyBytes(ClosedEyeRegion{}).size(), 16u);
  EXPECT_EQ(replyBytes(ClusterStats{}).size(), 40u);
  EXPECT_EQ(replyBytes(OgpImportDetectDiag{}).size(), 13u);
  EXPECT_EQ(replyBytes(FaceDetection{}).size(), 27u);
  FaceDetection five;
  five.landmarks = FaceLandmark{};
  EXPECT_EQ(replyBytes(five).size(), 68u);
  five.landmarks->densePoints = std::vector<F32Pair>(106);
  EXPECT_EQ(replyBytes(five).size(), 920u);
  EXPECT_EQ(replyBytes(ImageFaceResult{}).size(), 18u);
  // Seven flags, four integers and two thresholds; four flags and the hash.
  EXPECT_EQ(replyBytes(SpSmartPickAnalysisParams{}).size(), 31u);
  EXPECT_EQ(replyBytes(SpSmartPickAnalysisOutput{}).size(), 12u);
  FaceCluster cluster;
  cluster.faceIndices = {1, 2, 3};
  EXPECT_EQ(replyBytes(cluster).size(), 31u + 24u);
  cluster.targetPersonIndex = 0;
  EXPECT_EQ(replyBytes(cluster).size(), 39u + 24u);
  FaceAvatarBatchItem avatar;
  avatar.path = "ab";
  EXPECT_EQ(replyBytes(avatar).size(), 31u + 2u);
  EXPECT_EQ(replyBytes(Edge<FaceAvatarBatchItem>::make(1)).size(), 75u + std::string("照片/人像 ✓ é").size());
  EyeStateResult eyes;
  eyes.closedEyeRegions.resize(3);
  EXPECT_EQ(replyBytes(eyes).size(), 17u + 48u);
}

TEST(BridgeRecords, RetouchBlockOfThePreviewCall) {
  // update_preview: session key, the block with five identity curves, the
  // colour-only flag.
  ReplyWriter w;
  w.i64(7);
  PortraitRetouchParams params;
  params.skinPresetIndex = 0x01020304;
  w.write(params);
  w.boolean(false);
  const auto bytes = w.bytes();
  ASSERT_EQ(bytes.size(), 750u);
  int32_t preset = 0;
  std::memcpy(&preset, bytes.data() + 52, 4);
  EXPECT_EQ(preset, 0x01020304);
}

TEST(BridgeRecords, AbsentAndEmptyDensePointsStayApart) {
  FaceLandmark absent;
  FaceLandmark empty;
  empty.densePoints = std::vector<F32Pair>{};
  EXPECT_EQ(replyBytes(absent).size() + 4, replyBytes(empty).size());
  checkArgumentDirection(absent, 0);
  checkArgumentDirection(empty, 0);
}

// The typed call of every listed operation: its argument writer puts the
// listed types in order (a sink as its port text), and the call itself is
// compiled for each operation.
struct FixedPortSink : EngineStreamSinkBase {
  qint64 openPort() override { return 42; }
};

template <typename T>
void readListed(zv::wire::Reader& r) {
  if constexpr (kIsSink<T>) {
    EXPECT_EQ(r.string(), "42");
  } else {
    (void)r.read<T>();
  }
}

// Writes one operation's arguments and reads them as the engine does; true
// when the read ends exactly where the written bytes end.
bool writtenArgumentsReadExactly(void (*write)(EngineWireWriter&, EngineStreamSinkBase*),
                                 void (*read)(zv::wire::Reader&)) {
  EngineBinding binding = heapBinding();
  EngineWireWriter w(binding);
  FixedPortSink sink;
  write(w, &sink);
  const EngineWireWriter::Closed buf = w.close();
  zv::wire::Reader engine(buf.data, std::size_t(buf.written));
  read(engine);
  const bool exact = engine.position() == std::size_t(buf.written);
  std::free(buf.data);
  return exact;
}

template <EngineOp Op>
bool walkOne() {
  using Types = EngineCallTypes<Op>;
  using Args = typename Types::Args;
  const bool exact = writtenArgumentsReadExactly(
      [](EngineWireWriter& w, EngineStreamSinkBase* sink) {
        const typename Types::CallArgs defaults{};
        engine_call_detail::writeArgs<Args>(w, defaults, sink, std::make_index_sequence<std::tuple_size_v<Args>>{});
      },
      [](zv::wire::Reader& engine) {
        [&]<typename... T>(std::type_identity<std::tuple<T...>>) { (readListed<T>(engine), ...); }(
            std::type_identity<Args>{});
      });
  // Compiled for every operation; sent only by the tests that mean to.
  [[maybe_unused]] auto call = [](const typename Types::CallArgs& a) {
    return std::apply([](const auto&... v) { return engineCall<Op>(v...); }, a);
  };
  return exact;
}

TEST(BridgeOperations, EveryListedOperationHasItsTypedCall) {
  const auto walks = []<std::int32_t... I>(std::integer_sequence<std::int32_t, I...>) {
    return std::vector<bool (*)()>{&walkOne<static_cast<EngineOp>(I + 1)>...};
  }(std::make_integer_sequence<std::int32_t, kEngineOperationCount>{});
  ASSERT_EQ(walks.size(), std::size_t(kEngineOperationCount));
  for (std::size_t i = 0; i < walks.size(); ++i) EXPECT_TRUE(walks[i]()) << kEngineOperations[i].name;
}

}  // namespace
}  // namespace zv::bridge
