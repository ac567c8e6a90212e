#include "service/ai_image/providers/ai_image_bytes.h"
#include "service/ai_image/providers/ai_image_prompts.h"
#include "service/ai_image/providers/ai_image_response_parser.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QImageWriter>

#include <gtest/gtest.h>

#include "ai_image_testing.h"

namespace zv {
namespace {

QJsonValue replyJson(const QByteArray& text) { return aiImageReplyBodyValue(text); }

TEST(AiImageReplyParsing, EveryReplyShapeYieldsItsImage) {
  const QByteArray png = testing_support::aiTestImage(8, 4, "PNG");
  const QByteArray jpg = testing_support::aiTestImage(8, 4, "JPG");
  const QByteArray b64 = png.toBase64();
  QByteArray broken = b64;
  for (qsizetype i = 40; i < broken.size(); i += 41) broken.insert(i, "\\n");
  struct Case {
    const char* what;
    QByteArray body;
    QByteArray expected;
  };
  const Case cases[] = {
      {"chat text with data URL", R"({"choices":[{"message":{"content":"here: ![edit](data:image/png;base64,)" + b64 + R"() done"}}]})",
       png},
      {"chat content parts", R"({"choices":[{"message":{"content":[{"type":"text","text":"x"},{"type":"image_url","image_url":{"url":"data:image/png;base64,)" +
                                 b64 + R"("}}]}}]})",
       png},
      {"chat image source part", R"({"choices":[{"message":{"content":[{"type":"image","source":{"data":")" +
                                     jpg.toBase64() + R"("}}]}}]})",
       jpg},
      {"choices without image, then data", R"({"choices":[{"message":{"content":"sorry"}}],"data":[{"b64_json":")" +
                                               jpg.toBase64() + R"("}]})",
       jpg},
      {"b64_json with line breaks", R"({"data":[{"b64_json":")" + broken + R"("}]})", png},
      {"candidates inlineData", R"({"candidates":[{"content":{"parts":[{"text":"ok"},{"inlineData":{"mimeType":"image/png","data":")" +
                                    b64 + R"("}}]}}]})",
       png},
      {"candidates inline_data", R"({"candidates":[{"content":{"parts":[{"inline_data":{"data":")" + b64 + R"("}}]}}]})",
       png},
      {"plain text data URL", "data:image/jpeg;base64," + jpg.toBase64(), jpg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<QByteArray> image = parseAiImageResponse(replyJson(c.body));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(*image, c.expected);
  }
  for (const QByteArray& none : {QByteArray(), QByteArray(R"({"choices":[]})"), QByteArray(R"({"data":[{"url":"x"}]})"),
                                 QByteArray(R"({"error":{"message":"no"}})"), QByteArray("plain words")}) {
    SCOPED_TRACE(none.constData());
    EXPECT_FALSE(parseAiImageResponse(replyJson(none)).has_value());
  }
}

TEST(AiImageReplyParsing, BareBase64RunNeedsFiveHundredCharacters) {
  const QByteArray payload(375, '\x5a');  // 375 bytes are exactly 500 Base64 characters
  const QString run = QString::fromLatin1(payload.toBase64());
  ASSERT_EQ(run.size(), 500);
  EXPECT_EQ(parseAiImageFromText(QStringLiteral("image: ") + run + QStringLiteral(" end")), payload);
  EXPECT_FALSE(parseAiImageFromText(QStringLiteral("image: ") + run.left(499) + QStringLiteral(" end")).has_value());
  EXPECT_FALSE(parseAiImageFromDataUrl(QStringLiteral("data:image/png;base64")).has_value());
  EXPECT_FALSE(parseAiImageFromDataUrl(QStringLiteral("http://x/y.png")).has_value());
}

TEST(AiImageReplyParsing, ServiceErrorMessages) {
  EXPECT_EQ(extractApiErrorMessage(replyJson(R"({"error":{"message":"  bad key "}})")), "bad key");
  EXPECT_EQ(extractApiErrorMessage(replyJson(R"({"error":" denied "})")), "denied");
  EXPECT_EQ(extractApiErrorMessage(replyJson(R"({"error":{"message":" "},"message":"top"})")), "top");
  EXPECT_EQ(extractApiErrorMessage(QJsonValue(QStringLiteral("  {\"message\":\"in text\"}"))), "in text");
  EXPECT_FALSE(extractApiErrorMessage(QJsonValue(QStringLiteral("{broken"))).has_value());
  EXPECT_FALSE(extractApiErrorMessage(replyJson("<html>502</html>")).has_value());
}

TEST(AiImageBytes, PixelSizesFromMagicBytes) {
  EXPECT_EQ(aiImageDimensionsFromBytes(testing_support::aiTestImage(300, 129, "JPG")), QSize(300, 129));
  EXPECT_EQ(aiImageDimensionsFromBytes(testing_support::aiTestImage(33, 17, "PNG")), QSize(33, 17));
  // Progressive JPEG: its frame marker is C2.
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray progressive;
  QBuffer buffer(&progressive);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setProgressiveScanWrite(true);
  ASSERT_TRUE(writer.write(image));
  ASSERT_TRUE(progressive.contains("\xFF\xC2"));
  EXPECT_EQ(jpegDimensionsFromBytes(progressive), QSize(64, 48));
  // Cut before the frame header.
  const QByteArray jpg = testing_support::aiTestImage(64, 48, "JPG");
  EXPECT_FALSE(jpegDimensionsFromBytes(jpg.left(jpg.indexOf("\xFF\xC0"))).has_value());
  EXPECT_FALSE(pngDimensionsFromBytes(testing_support::aiTestImage(4, 4, "PNG").left(23)).has_value());
  EXPECT_FALSE(aiImageDimensionsFromBytes(QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16)).has_value());
  EXPECT_TRUE(aiImageIsJpegPngOrWebp(QByteArray("RIFF\0\0\0\0WEBP", 12)));
  EXPECT_FALSE(aiImageIsJpegPngOrWebp(QByteArray("GIF89a")));
}

TEST(AiImagePrompts, ReferenceSentencesFollowTheCount) {
  EXPECT_TRUE(buildAiInpaintPrompt(QStringLiteral("  add a hat "), 0).contains(QStringLiteral("masked area: add a hat. Keep")));
  EXPECT_TRUE(buildAiInpaintPrompt(QStringLiteral("x"), 1).contains(QStringLiteral("Image 3 is a reference photo for the edit.")));
  EXPECT_TRUE(buildAiInpaintPrompt(QStringLiteral("x"), 3).contains(QStringLiteral("Images 3 through 5 are reference photos for")));
  EXPECT_TRUE(buildAiInpaintPrompt(QStringLiteral(" x "), 3).endsWith(QStringLiteral("User instruction: x")));
  const QString gpt0 = buildGptImageEditsPrompt(QStringLiteral(" 换成笑脸 "), 0);
  EXPECT_TRUE(gpt0.contains(QStringLiteral("不要无故换脸。\n用户要求：换成笑脸")));
  const QString gpt3 = buildGptImageEditsPrompt(QStringLiteral("加人"), 3);
  EXPECT_TRUE(gpt3.startsWith(QStringLiteral("图1是待编辑的画面，图2、图3、图4 是参考图")));
  EXPECT_FALSE(gpt3.contains(QStringLiteral("换脸")));
  EXPECT_TRUE(gpt3.endsWith(QStringLiteral("无明显接缝。\n用户要求：加人")));
}

}  // namespace
}  // namespace zv
