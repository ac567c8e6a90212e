/*
 * Uploads an image edit as a multipart form and repeats the upload when the failure looks like a
 * broken connection. editRegion passes the settings and the request to the coroutine
 * runImagesEdits, which posts a newly built form for each attempt and either returns the image or
 * records the failure as text. isTransient judges that text, editsDelay waits between attempts,
 * and endpointCandidates supplies the addresses to rotate through. When no further attempt is due,
 * the recorded user message is thrown as an AiImageError.
 */
#include "service/ai_image/providers/openai_images_edits_provider.h"

#include "service/ai_image/ai_image_endpoints.h"
#include "service/ai_image/ai_image_error_text.h"
#include "service/ai_image/ai_inpaint_log.h"
#include "service/ai_image/providers/ai_image_bytes.h"
#include "service/ai_image/providers/ai_image_http.h"
#include "service/ai_image/providers/ai_image_response_parser.h"
#include "service/model/async_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QMimeType>
#include <QNetworkAccessManager>
#include <QPromise>
#include <QTimer>

#include <memory>

namespace zv {

namespace {

// The timer's lambda shares ownership of the promise, which keeps it alive after this function has
// returned. With qApp as context the lambda runs in the application's thread, so that thread's
// event loop must be running for the wait to end.
QFuture<void> editsDelay(int ms) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  // A coarse timer may fire up to 5 % early; the wait is a promise to the service.
  QTimer::singleShot(ms, Qt::PreciseTimer, qApp, [promise] { promise->finish(); });
  return promise->future();
}

QHttpPart editsTextPart(const char* name, const QString& value) {
  QHttpPart part;
  part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(QLatin1String(name)));
  part.setBody(value.toUtf8());
  return part;
}

// The name and the file name are put between quotes without escaping, so they must stay plain
// texts like the ones used below, with no quotes or line breaks.
QHttpPart editsFilePart(const char* name, const QString& fileName, const QString& mediaType, const QByteArray& bytes) {
  QHttpPart part;
  part.setHeader(QNetworkRequest::ContentDispositionHeader,
                 QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(QLatin1String(name), fileName));
  part.setHeader(QNetworkRequest::ContentTypeHeader, mediaType);
  part.setBody(bytes);
  return part;
}

// The media type of a MIME text, or application/octet-stream when it does
// not split into a type and a subtype.
QString editsMediaType(const QString& mime) {
  // "image/png" gives two non-empty halves and is kept, while "image", "image/" and "a/b/c" fall
  // back to the general type.
  const QStringList halves = mime.trimmed().split(QLatin1Char('/'));
  if (halves.size() != 2 || halves[0].isEmpty() || halves[1].isEmpty()) return QStringLiteral("application/octet-stream");
  return mime.trimmed();
}

// The form has no parent, so whoever receives the pointer is responsible for it. A blank size or
// quality is left out instead of being sent as an empty field.
QHttpMultiPart* buildEditsMultipart(const AiInpaintRequest& r, const QString& size, const QString& quality) {
  auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  multipart->append(editsTextPart("model", presetModelId(r.config.preset)));
  multipart->append(editsTextPart("prompt", r.prompt));
  if (!size.isEmpty()) multipart->append(editsTextPart("size", size));
  if (!quality.isEmpty()) multipart->append(editsTextPart("quality", quality));
  // The patch and the references share one field name, so only their order sets them apart: the
  // patch has to come first, followed by reference_0.jpg, reference_1.jpg and so on.
  multipart->append(editsFilePart("image[]", QStringLiteral("image.jpg"), editsMediaType(r.patchMimeType), r.patch));
  for (qsizetype i = 0; i < r.references.size(); ++i) {
    multipart->append(editsFilePart("image[]", QStringLiteral("reference_%1.jpg").arg(i),
                                    editsMediaType(r.references[i].mimeType), r.references[i].bytes));
  }
  // The same condition as maskSent in runImagesEdits; the two must change together, or the log
  // would misreport whether a mask was sent.
  if (r.useMask && !r.mask.isEmpty()) {
    multipart->append(editsFilePart("mask", QStringLiteral("mask.png"), QStringLiteral("image/png"), r.mask));
  }
  return multipart;
}

struct EditsAttemptOutcome {
  std::optional<QByteArray> image;
  QString failure;  // raw text, for the transient test and the log
  // Text of the AiImageError thrown when no further attempt follows. It equals failure except for
  // exceptions that are not an AiImageError, which are reworded for the user.
  QString userMessage;
};

// All parameters are copies, so the coroutine does not touch the provider object after it has
// started.
AsyncTask<QByteArray> runImagesEdits(AiImageHttpTimeouts timeouts, int retryUnitMs, AiInpaintRequest request) {
  const QString baseUrl = request.config.normalizedBaseUrl();
  if (baseUrl.isEmpty()) throw AiImageError(QStringLiteral("Base URL 未配置"));
  const QString size = request.size.value_or(QString()).trimmed();
  const QString quality = request.quality.value_or(QString()).trimmed();
  const std::optional<AiImageApiProvider> provider = resolveAiImageApiProvider(AiImageModelPreset::image2, baseUrl);
  const QStringList candidates = OpenAiImagesEditsProvider::endpointCandidates(baseUrl);
  const bool maskSent = request.useMask && !request.mask.isEmpty();

  for (int attempt = 1; attempt <= OpenAiImagesEditsProvider::kMaxAttempts; ++attempt) {
    // Two candidates are used in the order 0, 1, 0 and a single one three times. The list holds at
    // least the given base URL, so the remainder has a non-zero divisor.
    const QString url = candidates[(attempt - 1) % candidates.size()] + QStringLiteral("/images/edits");
    AiInpaintLog::step(
        QStringLiteral("HTTP 请求"),
        QStringLiteral("POST %1 attempt=%2/%3 model=").arg(url).arg(attempt).arg(OpenAiImagesEditsProvider::kMaxAttempts) +
            presetModelId(request.config.preset) + QStringLiteral(" size=") +
            (size.isEmpty() ? QStringLiteral("auto") : size) + QStringLiteral(" quality=") +
            (quality.isEmpty() ? QStringLiteral("auto") : quality) + QStringLiteral(" patch=") +
            AiInpaintLog::sizeOf(request.patch.size()) + QStringLiteral(" mask=") +
            (maskSent ? AiInpaintLog::sizeOf(request.mask.size()) : QStringLiteral("off")) +
            QStringLiteral(" promptLen=") + QString::number(request.prompt.size()));
    // Restarted for each attempt, so logged times leave out earlier attempts and the waits between
    // them.
    QElapsedTimer clock;
    clock.start();
    // A client per attempt, closed right after it: a broken connection is never reused.
    auto manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest http{QUrl(url)};
    http.setRawHeader("Authorization", "Bearer " + request.config.apiKey.trimmed().toUtf8());
    http.setRawHeader("Connection", "close");
    // Filled inside the try block and judged after it, because C++ does not allow co_await in a
    // catch handler and the retry has to await a delay.
    EditsAttemptOutcome outcome;
    try {
      QFuture<AiHttpReply> posted =
          aiImageHttpPost(manager.get(), http, {}, buildEditsMultipart(request, size, quality), timeouts);
      const AiHttpReply reply = co_await posted;
      if (reply.status >= 200 && reply.status < 300) {
        QFuture<std::optional<QByteArray>> parsing = parseAiImageReplyBody(reply.body);
        const std::optional<QByteArray> image = co_await parsing;
        if (image && !image->isEmpty()) {
          // Read for the log only; an image whose size cannot be determined is still returned.
          const std::optional<QSize> dim = aiImageDimensionsFromBytes(*image);
          AiInpaintLog::step(QStringLiteral("HTTP 响应"),
                             QStringLiteral("status=%1 image=").arg(reply.status) + AiInpaintLog::sizeOf(image->size()) +
                                 QStringLiteral(" dim=") +
                                 (dim ? QStringLiteral("%1×%2").arg(dim->width()).arg(dim->height())
                                      : QStringLiteral("unknown")),
                             clock.elapsed());
          co_return *image;
        }
        // This text contains none of the words isTransient looks for, so a successful reply
        // without an image is not tried again.
        outcome.failure = QStringLiteral("API 未返回图片数据");
        outcome.userMessage = outcome.failure;
      } else {
        AiInpaintLog::step(QStringLiteral("HTTP 响应"),
                           QStringLiteral("status=%1 body=").arg(reply.status) +
                               aiReplyPreview(reply.body, QStringLiteral("(empty)")),
                           clock.elapsed());
        const QString apiMessage = extractApiErrorMessage(aiImageReplyBodyValue(reply.body)).value_or(QString());
        // The retry test below sees this worded text, not the raw body, so a change in the wording
        // can change which HTTP errors are repeated.
        outcome.failure = friendlyAiImageApiError(QStringLiteral("HTTP %1").arg(reply.status), provider, apiMessage,
                                                  reply.status);
        outcome.userMessage = outcome.failure;
      }
    } catch (const AiImageError& e) {
      outcome.failure = e.message();
      outcome.userMessage = e.message();
    } catch (const std::exception& e) {
      outcome.failure = aiImageErrorText(std::current_exception());
      // An exception without a text of its own falls back to what(), and if that is empty too, the
      // user message gets a general network error.
      if (outcome.failure.isEmpty()) outcome.failure = QString::fromUtf8(e.what());
      outcome.userMessage = friendlyAiImageApiError(
          outcome.failure.isEmpty() ? QStringLiteral("网络请求失败") : outcome.failure, provider);
    }
    AiInpaintLog::step(QStringLiteral("HTTP 失败"), outcome.failure, clock.elapsed());
    // Destroyed before the wait, so no connection of the failed attempt stays open during the
    // pause.
    manager.reset();
    // The last attempt fails for good even on a transient error. At most two waits occur, of one
    // and two units: 3000 ms and 6000 ms with the default unit.
    if (attempt < OpenAiImagesEditsProvider::kMaxAttempts && OpenAiImagesEditsProvider::isTransient(outcome.failure)) {
      AiInpaintLog::step(QStringLiteral("HTTP 重试"), QStringLiteral("连接中断，%1s 后重试").arg(3 * attempt));
      QFuture<void> wait = editsDelay(retryUnitMs * attempt);
      co_await wait;
      continue;
    }
    AiInpaintLog::error(QStringLiteral("HTTP"), outcome.failure);
    throw AiImageError(outcome.userMessage);
  }
  throw AiImageError(QStringLiteral("API 未返回图片数据"));
}

}  // namespace

OpenAiImagesEditsProvider::OpenAiImagesEditsProvider(AiImageHttpTimeouts timeouts, int retryUnitMs)
    : timeouts_(timeouts), retry_unit_ms_(retryUnitMs) {}

QStringList OpenAiImagesEditsProvider::endpointCandidates(const QString& normalizedBaseUrl) {
  QStringList out{normalizedBaseUrl};
  const QString host = QString::fromLatin1(kRelayServiceAHost);
  // Only the host text is exchanged; scheme, port and path stay as they were. A base URL without
  // this host gives a list of one, and every attempt goes to the same address.
  const qsizetype at = normalizedBaseUrl.indexOf(host);
  if (at >= 0) {
    QString alternate = normalizedBaseUrl;
    alternate.replace(at, host.size(), QString::fromLatin1(kRelayServiceAAltHost));
    out << alternate;
  }
  return out;
}

bool OpenAiImagesEditsProvider::isTransient(const QString& failureText) {
  // The text is lowered once and searched for parts, so "Connection reset by peer" matches
  // "connection reset". New words in the list must be lower case or they can never match.
  const QString l = failureText.toLower();
  for (const char* word : {"bad_decrypt", "decryption_failed", "bad_record_mac", "connection closed", "connection reset",
                           "socketexception", "clientexception", "handshake", "timeout"}) {
    if (l.contains(QLatin1String(word))) return true;
  }
  return false;
}

QFuture<QByteArray> OpenAiImagesEditsProvider::editRegion(AiInpaintRequest request) {
  return runImagesEdits(timeouts_, retry_unit_ms_, std::move(request));
}

}  // namespace zv
