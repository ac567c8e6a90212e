/*
 * Feeds hand-built replies to the parser and compares the bytes that come out with the image that
 * went in. Reply bodies mostly pass through replyJson(), so the step from raw bytes to a JSON
 * value is tested along with the search. The Base64 tests use a second, slower decoder as a
 * reference, so that the fast path cannot drift from Qt's strict rules unnoticed. Further tests
 * cover the error texts, the image sizes read from file headers and the numbering of images in the
 * prompts.
 */
#include "service/ai_image/providers/ai_image_bytes.h"
#include "service/ai_image/providers/ai_image_prompts.h"
#include "service/ai_image/providers/ai_image_response_parser.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "ai_image_testing.h"
#include "future_wait.h"

namespace zv {
namespace {

QJsonValue replyJson(const QByteArray& text) { return aiImageReplyBodyValue(text); }

TEST(AiImageReplyParsing, EveryReplyShapeYieldsItsImage) {
  const QByteArray png = testing_support::aiTestImage(8, 4, "PNG");
  const QByteArray jpg = testing_support::aiTestImage(8, 4, "JPG");
  const QByteArray b64 = png.toBase64();
  QByteArray broken = b64;
  // Inserts a backslash and an n, which the JSON parser turns into a real line break. Each step of
  // 41 covers the two inserted characters and 39 letters; as 39 is not a multiple of four, the
  // breaks also fall inside Base64 groups.
  for (qsizetype i = 40; i < broken.size(); i += 41) broken.insert(i, "\\n");
  struct Case {
    const char* what;
    QByteArray body;
    QByteArray expected;
  };
  // The markdown row shows where a payload in running text ends: the closing bracket is outside
  // the Base64 alphabet. The "sorry" row needs the search to move on from "choices" to "data".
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
    // ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(*image, c.expected);
  }
  // Replies without image data: an empty body, an empty list, a link in place of the bytes, an
  // error object and plain words. None of them may be taken for an image.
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
  // The blanks on both sides end the run, and the colon keeps the word "image" out of it, so
  // exactly the 500 characters are decoded. The next check drops one character and falls below the
  // limit.
  EXPECT_EQ(parseAiImageFromText(QStringLiteral("image: ") + run + QStringLiteral(" end")), payload);
  EXPECT_FALSE(parseAiImageFromText(QStringLiteral("image: ") + run.left(499) + QStringLiteral(" end")).has_value());
  EXPECT_FALSE(parseAiImageFromDataUrl(QStringLiteral("data:image/png;base64")).has_value());
  EXPECT_FALSE(parseAiImageFromDataUrl(QStringLiteral("http://x/y.png")).has_value());
}

// The same length and seed give the same bytes every time, so a table row can call this once for
// the payload and once more for the expected value.
QByteArray replyRandomBytes(qsizetype n, quint32 seed) {
  QByteArray b(n, Qt::Uninitialized);
  QRandomGenerator rng(seed);
  for (char& c : b) c = char(rng.bounded(256));
  return b;
}

// What the replies decoded to before: white space out, then Qt's strict decoder.
std::optional<QByteArray> replyReferenceDecode(const QString& text) {
  QString compact = text;
  // Without the Unicode option \s covers ASCII white space only, the same set the parser skips.
  compact.remove(QRegularExpression(QStringLiteral("\\s")));
  const QByteArray::FromBase64Result r =
      QByteArray::fromBase64Encoding(compact.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (compact.isEmpty() || !r || r.decoded.isEmpty()) return std::nullopt;
  return r.decoded;
}

// Every payload goes through the parser twice, as "b64_json" and in a data URL, and both results
// must equal the reference. Rows with known bytes are checked against those too, which guards
// against the reference and the parser being wrong in the same way.
TEST(AiImageReplyParsing, Base64PayloadsDecodeAsTheStrictDecoderDoes) {
  QString wrapped = QString::fromLatin1(replyRandomBytes(301, 7).toBase64());
  // 301 bytes encode to 404 characters. A step of 78 is 76 letters plus the two characters just
  // inserted, so every full line has 76 letters.
  for (qsizetype i = 76; i < wrapped.size(); i += 78) wrapped.insert(i, QStringLiteral("\r\n"));
  struct Case {
    const char* what;
    QString payload;
    std::optional<QByteArray> expected;  // none: only as the reference says
  };
  // The lengths choose the padding: 1000 is 3 × 333 + 1 and ends in two pads, 1001 leaves 2 over
  // and ends in one. In the mixed white space row "QUJDQUI=" remains once the blanks are out,
  // which is ABCAB.
  const Case cases[] = {
      {"no padding", QStringLiteral("QUJD"), QByteArray("ABC")},
      {"one pad", QStringLiteral("QUI="), QByteArray("AB")},
      {"two pads", QStringLiteral("QQ=="), QByteArray("A")},
      {"random, each padding", QString::fromLatin1(replyRandomBytes(1000, 1).toBase64()), replyRandomBytes(1000, 1)},
      {"random, one pad", QString::fromLatin1(replyRandomBytes(1001, 2).toBase64()), replyRandomBytes(1001, 2)},
      {"line breaks", wrapped, replyRandomBytes(301, 7)},
      {"spaces, tabs, form feeds", QStringLiteral(" QU\tJ\fD\vQU\nI= "), QByteArray("ABCAB")},
      {"missing padding", QStringLiteral("QQ"), std::nullopt},
      {"pad inside", QStringLiteral("QQ==QQ=="), std::nullopt},
      {"three pads", QStringLiteral("Q==="), std::nullopt},
      {"pads only", QStringLiteral("===="), std::nullopt},
      {"stray bits before the pad", QStringLiteral("QR=="), std::nullopt},
      {"a letter outside the alphabet", QStringLiteral("QU*D"), std::nullopt},
      {"url-safe letters", QStringLiteral("-_-_"), std::nullopt},
      {"a wide character", QStringLiteral("QUJ\u4e2d"), std::nullopt},
      {"white space only", QStringLiteral(" \n\t "), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built with QJsonDocument and not by joining strings, because the tabs and line breaks in
    // some payloads have to be escaped to be valid JSON.
    const QByteArray body =
        QJsonDocument(QJsonObject{{"data", QJsonArray{QJsonObject{{"b64_json", c.payload}}}}}).toJson();
    const std::optional<QByteArray> got = parseAiImageResponse(replyJson(body));
    // Compares optionals, so two empty ones are equal: a payload the reference refuses must be
    // refused here as well.
    EXPECT_EQ(got, replyReferenceDecode(c.payload));
    if (c.expected) {
      EXPECT_EQ(got, c.expected);
    }
    // A data URL in text goes through the same decoder.
    EXPECT_EQ(parseAiImageFromDataUrl(QStringLiteral("data:image/png;base64,") + c.payload),
              replyReferenceDecode(c.payload));
  }
}

TEST(AiImageReplyParsing, ALargeReplyIsParsedOffTheEventLoopToTheSameImage) {
  const QByteArray small = testing_support::aiTestImage(8, 4, "PNG");
  // Base64 adds a third, so this body is well above the threshold, while the small image stays
  // below it.
  const QByteArray large = replyRandomBytes(kAiBase64WorkerThreshold * 2, 3);
  for (const QByteArray& image : {small, large}) {
    const QByteArray body = R"({"data":[{"b64_json":")" + image.toBase64() + R"("}]})";
    QFuture<std::optional<QByteArray>> parsing = parseAiImageReplyBody(body);
    // Below the threshold the answer is at hand, with no trip to a worker.
    if (body.size() < kAiBase64WorkerThreshold) {
      // Nothing is checked about isFinished() for the large body, since the worker may or may not
      // be done by now.
      EXPECT_TRUE(parsing.isFinished());
    }
    EXPECT_EQ(testing_support::awaitResult(parsing), std::optional<QByteArray>(image));
  }
  // A body of exactly the threshold size already goes to the worker. Dots are neither JSON nor
  // Base64, so the worker's answer has to be none.
  EXPECT_EQ(testing_support::awaitResult(parseAiImageReplyBody(QByteArray(kAiBase64WorkerThreshold, '.'))),
            std::nullopt);
}

TEST(AiImageReplyParsing, ServiceErrorMessages) {
  EXPECT_EQ(extractApiErrorMessage(replyJson(R"({"error":{"message":"  bad key "}})")), "bad key");
  EXPECT_EQ(extractApiErrorMessage(replyJson(R"({"error":" denied "})")), "denied");
  // The nested message is blank after trimming, so the top-level one is used.
  EXPECT_EQ(extractApiErrorMessage(replyJson(R"({"error":{"message":" "},"message":"top"})")), "top");
  // Passed as a string value directly, because replyJson() would already have parsed it into an
  // object and the text branch would go untested.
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
  // Makes sure the writer really produced a progressive file; if it fell back to baseline, the
  // size check below would pass without testing the C2 marker.
  ASSERT_TRUE(progressive.contains("\xFF\xC2"));
  EXPECT_EQ(jpegDimensionsFromBytes(progressive), QSize(64, 48));
  // Cut before the frame header.
  const QByteArray jpg = testing_support::aiTestImage(64, 48, "JPG");
  // FF C0 is the baseline frame marker. Everything before it is intact, but the size comes only
  // after it.
  EXPECT_FALSE(jpegDimensionsFromBytes(jpg.left(jpg.indexOf("\xFF\xC0"))).has_value());
  // In a PNG the width and height take up bytes 16 to 23, so 24 bytes are needed; 23 lack the last
  // byte of the height.
  EXPECT_FALSE(pngDimensionsFromBytes(testing_support::aiTestImage(4, 4, "PNG").left(23)).has_value());
  // The lengths are given because the literals contain zero bytes, where a plain C string would
  // end. Twelve bytes are enough to recognise WebP, yet no size can be read from these sixteen.
  EXPECT_FALSE(aiImageDimensionsFromBytes(QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16)).has_value());
  EXPECT_TRUE(aiImageIsJpegPngOrWebp(QByteArray("RIFF\0\0\0\0WEBP", 12)));
  EXPECT_FALSE(aiImageIsJpegPngOrWebp(QByteArray("GIF89a")));
}

TEST(AiImagePrompts, ReferenceSentencesFollowTheCount) {
  EXPECT_TRUE(buildAiInpaintPrompt(QStringLiteral("  add a hat "), 0).contains(QStringLiteral("masked area: add a hat. Keep")));
  EXPECT_TRUE(buildAiInpaintPrompt(QStringLiteral("x"), 1).contains(QStringLiteral("Image 3 is a reference photo for the edit.")));
  // In this prompt the references are numbered from 3, so three of them are images 3 to 5 (3 + 3 -
  // 1). A single one takes the singular sentence checked above.
  EXPECT_TRUE(buildAiInpaintPrompt(QStringLiteral("x"), 3).contains(QStringLiteral("Images 3 through 5 are reference photos for")));
  EXPECT_TRUE(buildAiInpaintPrompt(QStringLiteral(" x "), 3).endsWith(QStringLiteral("User instruction: x")));
  const QString gpt0 = buildGptImageEditsPrompt(QStringLiteral(" 换成笑脸 "), 0);
  EXPECT_TRUE(gpt0.contains(QStringLiteral("不要无故换脸。\n用户要求：换成笑脸")));
  const QString gpt3 = buildGptImageEditsPrompt(QStringLiteral("加人"), 3);
  // This builder numbers its references from 2, not from 3, so three of them are 图2 to 图4. Code
  // shared by the two builders must keep the starting numbers apart.
  EXPECT_TRUE(gpt3.startsWith(QStringLiteral("图1是待编辑的画面，图2、图3、图4 是参考图")));
  // The sentence against swapping faces is there without references, as gpt0 shows, and must be
  // gone once there are some.
  EXPECT_FALSE(gpt3.contains(QStringLiteral("换脸")));
  EXPECT_TRUE(gpt3.endsWith(QStringLiteral("无明显接缝。\n用户要求：加人")));
}

}  // namespace
}  // namespace zv
