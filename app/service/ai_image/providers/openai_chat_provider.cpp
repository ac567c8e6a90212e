/*
 * Sends an image edit as one JSON chat request and returns the bytes of the image found in the
 * reply. editRegion starts the coroutine runChatEdit, which encodes the pictures as data URLs, has
 * buildBody join them with the prompt, posts the body and parses the answer. There is one attempt
 * per call, and a failed one ends in an exception, not in an empty result. The network manager
 * belongs to the provider and the coroutine only borrows it, so the provider has to stay alive
 * while an edit is running.
 */
#include "service/ai_image/providers/openai_chat_provider.h"

#include "service/ai_image/ai_image_error_text.h"
#include "service/ai_image/ai_inpaint_log.h"
#include "service/ai_image/providers/ai_image_bytes.h"
#include "service/ai_image/providers/ai_image_http.h"
#include "service/ai_image/providers/ai_image_response_parser.h"
#include "service/model/async_task.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zv {

namespace {

// The request is taken by value because the coroutine goes on reading it after editRegion has
// returned; a reference to the caller's object would dangle after the first suspension.
AsyncTask<QByteArray> runChatEdit(QNetworkAccessManager* manager, int timeoutMs, AiInpaintRequest request) {
  const QString baseUrl = request.config.normalizedBaseUrl();
  if (baseUrl.isEmpty()) throw AiImageError(QStringLiteral("Base URL 未配置"));
  const QString url = baseUrl + QStringLiteral("/chat/completions");
  // Used only to word failures; the request itself does not depend on it.
  const std::optional<AiImageApiProvider> provider = resolveAiImageApiProvider(request.config.preset, baseUrl);
  AiInpaintLog::step(
      QStringLiteral("HTTP 请求"),
      QStringLiteral("POST ") + url + QStringLiteral(" model=") + presetModelId(request.config.preset) +
          QStringLiteral(" patch=") + AiInpaintLog::sizeOf(request.patch.size()) + QStringLiteral(" mask=") +
          AiInpaintLog::sizeOf(request.mask.size()) + QStringLiteral(" imageSize=") +
          request.imageSize.value_or(QStringLiteral("default")) + QStringLiteral(" aspect=") +
          request.aspectRatio.value_or(QStringLiteral("auto")) + QStringLiteral(" promptLen=") +
          QString::number(request.prompt.size()));
  // Started before the encodings, so the times in the log cover encoding, upload and parsing
  // together.
  QElapsedTimer clock;
  clock.start();

  // All encodings start at once on the worker pool, then are collected in order.
  QList<QFuture<QByteArray>> encodings{dataUrlFromBytesAsync(request.patch, QStringLiteral("image/jpeg")),
                                    dataUrlFromBytesAsync(request.mask, QStringLiteral("image/png"))};
  for (const AiInpaintReferenceInput& ref : request.references) {
    encodings << dataUrlFromBytesAsync(ref.bytes, QStringLiteral("image/jpeg"));
  }
  // The futures are awaited in list order, not in the order they finish, so urls stays patch,
  // mask, references. buildBody writes the pictures by position and has no other way to tell them
  // apart.
  QList<QByteArray> urls;
  for (const QFuture<QByteArray>& encoding : encodings) {
    // The loop variable is const, so a copy is awaited. Copies of a QFuture share one state, which
    // makes this a wait for the same encoding.
    QFuture<QByteArray> next = encoding;
    urls << co_await next;
  }
  const QByteArray body = OpenAiChatProvider::buildBody(request, urls);
  // The body now has its own copy of every data URL, so the list is emptied before the upload
  // instead of holding the pictures twice while waiting for the service.
  urls.clear();

  QNetworkRequest http{QUrl(url)};
  http.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  http.setRawHeader("Authorization", "Bearer " + request.config.apiKey.trimmed().toUtf8());
  AiImageHttpTimeouts timeouts{timeoutMs, timeoutMs, timeoutMs};
  AiHttpReply reply;
  try {
    QFuture<AiHttpReply> posted = aiImageHttpPost(manager, http, body, nullptr, timeouts);
    reply = co_await posted;
  } catch (const AiImageError&) {
    // Passed on unchanged, so that its message is not worded a second time by the handler below.
    throw;
  } catch (const std::exception& e) {
    AiInpaintLog::step(QStringLiteral("HTTP 响应"), QString::fromUtf8(e.what()), clock.elapsed());
    throw AiImageError(friendlyAiImageApiError(std::current_exception(), provider));
  }
  // A 2xx status alone is not success: the body must also yield a non-empty image. Otherwise the
  // reply is logged and ends in the error about missing image data.
  if (reply.status >= 200 && reply.status < 300) {
    QFuture<std::optional<QByteArray>> parsing = parseAiImageReplyBody(reply.body);
    const std::optional<QByteArray> image = co_await parsing;
    if (image && !image->isEmpty()) {
      AiInpaintLog::step(QStringLiteral("HTTP 响应"),
                         QStringLiteral("status=%1 image=").arg(reply.status) + AiInpaintLog::sizeOf(image->size()),
                         clock.elapsed());
      co_return *image;
    }
    AiInpaintLog::step(QStringLiteral("HTTP 响应"), QStringLiteral("无图片数据 body=") + aiReplyPreview(reply.body, QStringLiteral("(null)")),
                       clock.elapsed());
    throw AiImageError(QStringLiteral("API 未返回图片数据，请检查模型是否支持图像编辑"));
  }
  AiInpaintLog::step(QStringLiteral("HTTP 响应"),
                     QStringLiteral("status=%1 body=").arg(reply.status) + aiReplyPreview(reply.body, QStringLiteral("(null)")),
                     clock.elapsed());
  // A body without a recognizable message gives an empty text here, and the status then carries
  // the error.
  const QString apiMessage = extractApiErrorMessage(aiImageReplyBodyValue(reply.body)).value_or(QString());
  throw AiImageError(
      friendlyAiImageApiError(QStringLiteral("HTTP %1").arg(reply.status), provider, apiMessage, reply.status));
}

}  // namespace

OpenAiChatProvider::OpenAiChatProvider(int requestTimeoutMs) : timeout_ms_(requestTimeoutMs) {}

QByteArray OpenAiChatProvider::buildBody(const AiInpaintRequest& request, const QList<QByteArray>& dataUrls) {
  // Written by hand: the members keep the order services document, and the
  // data URLs (ASCII, nothing to escape) are copied once instead of passing
  // through a JSON document.
  auto json = [](const QJsonValue& value) {
    // QJsonDocument holds only an array or an object, so a lone value is wrapped in an array and
    // the two brackets are cut off again. The text a"b becomes ["a\"b"] and then "a\"b", quotes
    // included, so callers add no quotes of their own.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
  };
  // An estimate that avoids regrowth, not a limit. A UTF-16 unit needs at most three UTF-8 bytes,
  // 512 covers the fixed text, and the wrapper around each URL takes 44 of its 48 bytes. A prompt
  // of 100 units without pictures reserves 812.
  qsizetype total = request.prompt.size() * 3 + 512;
  for (const QByteArray& url : dataUrls) total += url.size() + 48;
  QByteArray body;
  body.reserve(total);
  body += "{\"model\":" + json(presetModelId(request.config.preset));
  body += ",\"messages\":[{\"role\":\"user\",\"content\":[{\"type\":\"text\",\"text\":" + json(request.prompt) + "}";
  for (const QByteArray& url : dataUrls) {
    body += ",{\"type\":\"image_url\",\"image_url\":{\"url\":\"";
    body += url;
    body += "\"}}";
  }
  body += "]}]";
  const QString imageSize = request.imageSize.value_or(QString()).trimmed();
  const QString aspect = request.aspectRatio.value_or(QString()).trimmed();
  // Blank texts count as missing. With both missing, the body ends after the messages; with only a
  // size of "2K", imageConfig holds that one member and no empty aspectRatio.
  if (!imageSize.isEmpty() || !aspect.isEmpty()) {
    QJsonObject imageConfig;
    if (!imageSize.isEmpty()) imageConfig.insert(QStringLiteral("imageSize"), imageSize);
    if (!aspect.isEmpty()) imageConfig.insert(QStringLiteral("aspectRatio"), aspect);
    body += ",\"modalities\":" + json(QJsonArray{QStringLiteral("image"), QStringLiteral("text")});
    body += ",\"generationConfig\":" +
            json(QJsonObject{{QStringLiteral("responseModalities"), QJsonArray{QStringLiteral("IMAGE"), QStringLiteral("TEXT")}},
                             {QStringLiteral("imageConfig"), imageConfig}});
  }
  return body + "}";
}

QFuture<QByteArray> OpenAiChatProvider::editRegion(AiInpaintRequest request) {
  return runChatEdit(&manager_, timeout_ms_, std::move(request));
}

}  // namespace zv
