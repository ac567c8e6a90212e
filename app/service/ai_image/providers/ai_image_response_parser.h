// Finding the image in the many reply shapes image services use, and the
// service's own error message in a failed reply.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace zv {

// The reply body as JSON when it decodes as such, else as text; an empty
// body is null.
QJsonValue aiImageReplyBodyValue(const QByteArray& body);

// First hit wins: chat "choices" (text or content parts), "data[0].b64_json",
// "candidates" parts (inline data or text); text is searched as below.
std::optional<QByteArray> parseAiImageResponse(const QJsonValue& body);
// The image of a reply body (as the two above); a body of
// kAiBase64WorkerThreshold bytes or more is parsed off the event loop.
QFuture<std::optional<QByteArray>> parseAiImageReplyBody(const QByteArray& body);
// "data:<type>;base64,<payload>" decoded; none for another shape.
std::optional<QByteArray> parseAiImageFromDataUrl(const QString& text);
// A data URL of an image anywhere in the text, else a run of 500 or more
// Base64 characters.
std::optional<QByteArray> parseAiImageFromText(const QString& text);

// The "error.message", "error" text or top-level "message" of a JSON object
// reply, trimmed; none otherwise.
std::optional<QString> extractApiErrorMessage(const QJsonValue& body);

// Reply text for a log line: at most 160 characters, then "…".
QString aiReplyPreview(const QByteArray& body, const QString& whenEmpty);

}  // namespace zv
