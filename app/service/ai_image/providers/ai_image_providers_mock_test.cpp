// Both providers against a stand-in image service on 127.0.0.1.
#include "service/ai_image/ai_image_error_text.h"
#include "service/ai_image/providers/ai_image_http.h"
#include "service/ai_image/providers/openai_chat_provider.h"
#include "service/ai_image/providers/openai_images_edits_provider.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include "ai_image_testing.h"
#include "future_wait.h"
#include "online_service/mini_http_server.h"

namespace zv {
namespace {

using standin::HttpRequest;
using standin::HttpResponse;
using standin::MiniHttpServer;

struct RecordedAiRequest {
  HttpRequest request;
  qint64 atMs = 0;
};

// A stand-in image service: records every request with its arrival time and
// answers with the next scripted reply (the last one repeats).
class AiImageStandIn {
 public:
  // The handler captures this, and server_ is declared last: replies, seen and clock_ exist before
  // it can call answer() and are destroyed after it. The clock starts before listen(), so no
  // request can arrive while it is still invalid.
  AiImageStandIn() : server_([this](const HttpRequest& r) { return answer(r); }) {
    clock_.start();
    EXPECT_TRUE(server_.listen());
  }
  // The address ends in a slash, while the tests expect paths such as /v1/chat/completions, so a
  // provider must join its own path without doubling the slash.
  QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/v1/").arg(server_.port()); }
  QList<HttpResponse> replies;
  QList<RecordedAiRequest> seen;

 private:
  HttpResponse answer(const HttpRequest& r) {
    // Recorded before a reply is picked, so requests that are then dropped or left hanging count
    // in seen too.
    seen << RecordedAiRequest{r, clock_.elapsed()};
    if (replies.isEmpty()) return HttpResponse::json("{}", 500);
    // The last reply stays in the list. With hang, hang, json scripted, requests one and two use
    // up the hangs and any later one gets the json, so a surplus request shows up in seen.size()
    // and not as an error reply.
    return replies.size() > 1 ? replies.takeFirst() : replies.first();
  }
  QElapsedTimer clock_;
  MiniHttpServer server_;
};

// Base request for both providers; tests overwrite the fields they care about. The key is padded
// with spaces so that the header checks also prove trimming. Reference i is 20 + i pixels wide,
// which gives the references different bytes and lets a test notice a swapped order.
AiInpaintRequest chatRequest(const QString& baseUrl, int references) {
  AiInpaintRequest r;
  r.config = {baseUrl, QStringLiteral("  sk-test-secret  "), AiImageModelPreset::nanoBanana};
  r.patch = testing_support::aiTestImage(64, 48, "JPG");
  r.mask = testing_support::aiTestImage(64, 48, "PNG", Qt::white);
  r.prompt = QStringLiteral("make it sunny");
  r.useMask = true;
  for (int i = 0; i < references; ++i) r.references << AiInpaintReferenceInput{testing_support::aiTestImage(20 + i, 20)};
  r.imageSize = QStringLiteral("2K");
  r.aspectRatio = QStringLiteral("21:9");
  return r;
}

// The failure message of a finished future, or "" when it succeeded.
template <typename T>
QString providerFailureOf(QFuture<T> f) {
  // The text returned on a time-out matches no expected message, so a stuck future fails the
  // comparison instead of blocking the run.
  if (!testing_support::awaitFuture(f, 30000)) return QStringLiteral("(not finished)");
  try {
    // Waiting on a future that holds an exception rethrows it here, which is how the catch clauses
    // below get to see the provider's failure.
    f.waitForFinished();
    (void)f.result();
  } catch (const AiImageError& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QStringLiteral("(other) ") + QString::fromUtf8(e.what());
  }
  return {};
}

QByteArray b64Json(const QByteArray& image) { return R"({"data":[{"b64_json":")" + image.toBase64() + R"("}]})"; }

// Sends one chat request with mask and two references, then checks the raw HTTP request piece by
// piece. The reply image must come back byte for byte, so decoding and encoding it again on the
// way would fail the test.
TEST(AiImageProvidersMock, ChatRequestCarriesPromptMaskAndReferencesAsDataUrls) {
  AiImageStandIn service;
  const QByteArray answer = testing_support::aiTestImage(300, 129, "PNG");
  service.replies << HttpResponse::json(R"({"choices":[{"message":{"content":[{"type":"image_url","image_url":{"url":"data:image/png;base64,)" +
                                        answer.toBase64() + R"("}}]}}]})");
  OpenAiChatProvider provider;
  const AiInpaintRequest request = chatRequest(service.baseUrl(), 2);
  EXPECT_EQ(testing_support::awaitResult(provider.editRegion(request)), answer);

  // ASSERT and not EXPECT, because the next line indexes seen[0].
  ASSERT_EQ(service.seen.size(), 1);
  const HttpRequest& r = service.seen[0].request;
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/v1/chat/completions");
  EXPECT_EQ(r.header("authorization"), "Bearer sk-test-secret");
  EXPECT_TRUE(r.header("content-type").startsWith("application/json"));
  // Compared on the raw bytes because QJsonObject sorts its keys: once parsed, the order in which
  // "model" and "messages" were written is lost.
  EXPECT_TRUE(r.body.startsWith(R"({"model":"gemini-3.1-flash-image-preview","messages":)"));
  const QJsonObject body = QJsonDocument::fromJson(r.body).object();
  const QJsonArray parts = body["messages"].toArray()[0].toObject()["content"].toArray();
  // One text part, the patch, the mask and two references make five. The fixed indices below
  // depend on this count.
  ASSERT_EQ(parts.size(), 5);
  EXPECT_EQ(parts[0].toObject()["text"], "make it sunny");
  // The order matters as much as the content: patch, mask, then references in the caller's order.
  // The loop reads parts[i + 1] since parts[0] is the prompt.
  const QByteArray expected[] = {request.patch, request.mask, request.references[0].bytes, request.references[1].bytes};
  const char* types[] = {"image/jpeg", "image/png", "image/jpeg", "image/jpeg"};
  for (int i = 0; i < 4; ++i) {
    const QString url = parts[i + 1].toObject()["image_url"].toObject()["url"].toString();
    EXPECT_EQ(url, QStringLiteral("data:%1;base64,").arg(QLatin1String(types[i])) + expected[i].toBase64()) << i;
  }
  EXPECT_EQ(body["modalities"].toArray(), (QJsonArray{"image", "text"}));
  EXPECT_EQ(body["generationConfig"].toObject()["imageConfig"].toObject(),
            (QJsonObject{{"imageSize", "2K"}, {"aspectRatio", "21:9"}}));
}

// buildBody() is called directly, so no server is involved and the two short strings merely stand
// where the data URLs go. A size of one blank counts as absent, just like the aspect ratio that
// was reset, and with both gone "modalities" is left out as well.
TEST(AiImageProvidersMock, ChatWithoutSizeOrAspectSendsNoGenerationConfig) {
  AiInpaintRequest r = chatRequest(QStringLiteral("https://x"), 0);
  r.imageSize = QStringLiteral(" ");
  r.aspectRatio.reset();
  const QJsonObject body = QJsonDocument::fromJson(OpenAiChatProvider::buildBody(r, {"data:a", "data:b"})).object();
  EXPECT_FALSE(body.contains("modalities"));
  EXPECT_FALSE(body.contains("generationConfig"));
}

TEST(AiImageProvidersMock, ChatRepliesAndFailuresReachTheUserWorded) {
  const QByteArray jpg = testing_support::aiTestImage(10, 10, "JPG");
  struct Case {
    const char* what;
    HttpResponse reply;
    QString failure;  // "" = the image comes back
  };
  // The first four rows spread one image over different reply shapes. In the failure rows the 401
  // wording leaves out the service's own message, while the 403 one appends it after 详情; the
  // dropped connection has no status at all and gets the network wording.
  const Case cases[] = {
      {"choices text", HttpResponse::json(R"({"choices":[{"message":{"content":"data:image/jpeg;base64,)" + jpg.toBase64() + R"("}}]})"), ""},
      {"data b64_json", HttpResponse::json(b64Json(jpg)), ""},
      {"candidates", HttpResponse::json(R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":")" + jpg.toBase64() + R"("}}]}}]})"), ""},
      {"plain text base64", HttpResponse::bytes("data:image/jpeg;base64," + jpg.toBase64(), "text/plain"), ""},
      {"no image", HttpResponse::json(R"({"choices":[{"message":{"content":"I cannot"}}]})"),
       "API 未返回图片数据，请检查模型是否支持图像编辑"},
      {"401", HttpResponse::json(R"({"error":{"message":"Incorrect API key"}})", 401),
       "API Key 无效或未授权，请检查设置中的 Key 是否正确"},
      {"403 moderation", HttpResponse::json(R"({"error":{"message":"blocked by moderation"}})", 403),
       "内容审核未通过：图片或提示词可能触发了服务商安全策略，请修改提示词或缩小选区后重试\n详情：blocked by moderation"},
      {"418 empty", HttpResponse::bytes({}, "text/plain"), "API 请求失败（418），请检查设置与网络后重试"},
      {"dropped", HttpResponse::drop(), "无法连接到 API 服务器，请检查 Base URL、网络、代理或防火墙后重试"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AiImageStandIn service;
    HttpResponse reply = c.reply;
    // The cases are const, so the status is changed on the copy.
    if (QByteArray(c.what) == "418 empty") reply.status = 418;
    service.replies << reply;
    OpenAiChatProvider provider;
    // The future is kept in a variable because providerFailureOf() takes a copy that shares its
    // state; the result can still be read from f afterwards.
    QFuture<QByteArray> f = provider.editRegion(chatRequest(service.baseUrl(), 0));
    const QString failure = providerFailureOf(f);
    EXPECT_EQ(failure, c.failure);
    // The second condition matters when a case that should succeed has failed: result() would then
    // throw and end the whole loop instead of reporting just this row.
    if (c.failure.isEmpty() && failure.isEmpty()) {
      EXPECT_EQ(f.result(), jpg);
    }
  }
}

// Covers the multipart upload twice with one provider: first without a mask but with size and
// quality, then with a mask and without those two. The log is captured during the first upload
// only.
TEST(AiImageProvidersMock, ImagesEditsMultipartCarriesFieldsFilesAndNoKeyInTheLog) {
  AiImageStandIn service;
  const QByteArray answer = testing_support::aiTestImage(1024, 1536, "JPG");
  service.replies << HttpResponse::json(b64Json(answer));
  // A Qt message handler is a plain function pointer, so the lambda cannot capture; it reaches the
  // list only because the list is static. Being static, it also survives a repeated run, hence the
  // clear() below.
  static QStringList logLines;
  logLines.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& m) { logLines << m; });
  OpenAiImagesEditsProvider provider;
  AiInpaintRequest r = chatRequest(service.baseUrl(), 2);
  r.config.preset = AiImageModelPreset::image2;
  r.useMask = false;
  r.size = QStringLiteral(" 1024x1536 ");
  r.quality = QStringLiteral("high");
  const QByteArray got = testing_support::awaitResult(provider.editRegion(r));
  // Put back before the first check. A failing ASSERT returns from the test at once and would
  // otherwise leave the handler installed for the tests that follow.
  qInstallMessageHandler(previous);
  EXPECT_EQ(got, answer);

  ASSERT_EQ(service.seen.size(), 1);
  const HttpRequest& req = service.seen[0].request;
  EXPECT_EQ(req.path, "/v1/images/edits");
  EXPECT_EQ(req.header("authorization"), "Bearer sk-test-secret");
  EXPECT_EQ(req.header("connection").toLower(), "close");
  const QList<testing_support::AiMultipartPart> parts =
      testing_support::parseAiMultipart(req.header("content-type").toUtf8(), req.body);
  QStringList layout;
  // Fields become "name" and files "name=filename", so one comparison covers presence, order and
  // file names, for example "size" next to "image[]=image.jpg".
  for (const auto& p : parts) layout << QString::fromUtf8(p.name() + (p.fileName().isEmpty() ? "" : "=" + p.fileName()));
  EXPECT_EQ(layout, (QStringList{"model", "prompt", "size", "quality", "image[]=image.jpg", "image[]=reference_0.jpg",
                                 "image[]=reference_1.jpg"}));
  // Four fields, the patch and two references make seven; with useMask off the mask must not be
  // among them although the request still holds one.
  ASSERT_EQ(parts.size(), 7);
  EXPECT_EQ(parts[0].body, "gpt-image-2");
  EXPECT_EQ(parts[2].body, "1024x1536");
  EXPECT_EQ(parts[3].body, "high");
  EXPECT_EQ(parts[4].body, r.patch);
  EXPECT_EQ(parts[4].contentType, "image/jpeg");
  EXPECT_EQ(parts[6].body, r.references[1].bytes);

  const QString log = logLines.join('\n');
  EXPECT_TRUE(log.contains(QStringLiteral("[AI重绘] [HTTP 请求] POST ")));
  EXPECT_TRUE(log.contains(QStringLiteral("attempt=1/3 model=gpt-image-2 size=1024x1536 quality=high")));
  EXPECT_TRUE(log.contains(QStringLiteral("mask=off")));
  // This size is written with ×, the requested one above with the letter x, so the size= field
  // cannot satisfy this check by accident.
  EXPECT_TRUE(log.contains(QStringLiteral("dim=1024×1536")));
  EXPECT_FALSE(log.contains(QStringLiteral("sk-test-secret")));

  // With the mask asked for, it is the last part.
  AiImageStandIn again;
  again.replies << HttpResponse::json(b64Json(answer));
  r.config.baseUrl = again.baseUrl();
  r.useMask = true;
  r.size.reset();
  r.quality.reset();
  EXPECT_EQ(testing_support::awaitResult(provider.editRegion(r)), answer);
  const auto withMask = testing_support::parseAiMultipart(again.seen[0].request.header("content-type").toUtf8(),
                                                          again.seen[0].request.body);
  // Without size and quality: model, prompt, patch, two references and the mask make six.
  ASSERT_EQ(withMask.size(), 6);
  EXPECT_EQ(withMask.last().name(), "mask");
  EXPECT_EQ(withMask.last().fileName(), "mask.png");
  EXPECT_EQ(withMask.last().body, r.mask);
}

// The waits are real, so this test needs over nine seconds: 300 + 3000 + 300 + 6000 ms at the
// least. That is why awaitResult() gets an explicit limit.
TEST(AiImageProvidersMock, TwoTimeOutsThenTheThirdAttemptAfterThreeAndSixSeconds) {
  AiImageStandIn service;
  const QByteArray answer = testing_support::aiTestImage(16, 16, "JPG");
  service.replies << HttpResponse::hang() << HttpResponse::hang() << HttpResponse::json(b64Json(answer));
  OpenAiImagesEditsProvider provider(AiImageHttpTimeouts{2000, 2000, 300});
  AiInpaintRequest r = chatRequest(service.baseUrl(), 0);
  r.config.preset = AiImageModelPreset::image2;
  EXPECT_EQ(testing_support::awaitResult(provider.editRegion(r), 30000), answer);
  ASSERT_EQ(service.seen.size(), 3);
  // Each wait starts after a time-out of 300 ms; lower bounds only.
  EXPECT_GE(service.seen[1].atMs - service.seen[0].atMs, 3000 + 300);
  EXPECT_GE(service.seen[2].atMs - service.seen[1].atMs, 6000 + 300);
}

TEST(AiImageProvidersMock, ClientErrorsAreNotRetriedAndRelayAAlternates) {
  AiImageStandIn service;
  service.replies << HttpResponse::json(R"({"error":{"message":"bad prompt"}})", 400);
  OpenAiImagesEditsProvider provider(AiImageHttpTimeouts{2000, 2000, 2000}, 10);
  AiInpaintRequest r = chatRequest(service.baseUrl(), 0);
  r.config.preset = AiImageModelPreset::image2;
  EXPECT_EQ(providerFailureOf(provider.editRegion(r)), QStringLiteral("API 返回错误\n详情：bad prompt"));
  // The scripted 400 would repeat, so a retry would be answered and recorded; a count of one
  // proves that none was sent.
  EXPECT_EQ(service.seen.size(), 1);

  const QString relay = QStringLiteral("https://api.relay-a.example.com/v1");
  // The configured address stays first and the alternate host follows it; an address without a
  // known alternate yields just itself.
  EXPECT_EQ(OpenAiImagesEditsProvider::endpointCandidates(relay),
            (QStringList{relay, QStringLiteral("https://api2.relay-a.example.com/v1")}));
  EXPECT_EQ(OpenAiImagesEditsProvider::endpointCandidates(QStringLiteral("https://other/v1")).size(), 1);
  EXPECT_TRUE(OpenAiImagesEditsProvider::isTransient(QStringLiteral("ClientException: Connection closed")));
  // isTransient() judges by the message text. This is the opening of the failure expected for the
  // 400 above, so the two wordings have to stay apart.
  EXPECT_FALSE(OpenAiImagesEditsProvider::isTransient(QStringLiteral("API 返回错误")));
}

TEST(AiImageProvidersMock, PlainHttpToAnotherHostAndOversizedRepliesAreRefused) {
  AiInpaintRequest r = chatRequest(QStringLiteral("http://relay.example.com/v1"), 0);
  OpenAiChatProvider chat;
  EXPECT_TRUE(providerFailureOf(chat.editRegion(r)).startsWith(QStringLiteral("Base URL 需使用 https://")));
  // Once blanks and slashes are stripped nothing is left, so this counts as no address and not as
  // a malformed one.
  r.config.baseUrl = QStringLiteral("  /// ");
  EXPECT_EQ(providerFailureOf(chat.editRegion(r)), QStringLiteral("Base URL 未配置"));

  AiImageStandIn service;
  service.replies << HttpResponse::bytes(QByteArray(4096, 'a'));
  QNetworkAccessManager manager;
  QNetworkRequest request{QUrl(service.baseUrl() + "x")};
  // Posts directly with a limit of 1024 against a reply of 4096 bytes. The expected text repeats
  // the limit, so changing the last argument changes the message too. The manager is passed by
  // pointer and lives on this stack until providerFailureOf() has finished waiting.
  const QString failure = providerFailureOf(aiImageHttpPost(&manager, request, "{}", nullptr, {}, 1024));
  EXPECT_EQ(failure, QStringLiteral("API 返回的数据超过 1024B 上限，已中止"));
}

}  // namespace
}  // namespace zv
