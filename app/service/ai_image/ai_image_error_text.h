// One short Chinese message for any failure of an AI region edit, worded
// for the service in use, and whether it is about the size or shape of the
// region or of a reference (shown in a dialog rather than a bar).
#pragma once

#include "service/ai_image/ai_image_api_provider.h"

#include <QException>
#include <QString>

#include <exception>
#include <optional>

namespace zv {

// A failure whose text is already the user's message.
class AiImageError : public QException {
 public:
  explicit AiImageError(QString message) : message_(std::move(message)), what_(message_.toUtf8()) {}
  const QString& message() const { return message_; }
  const char* what() const noexcept override { return what_.constData(); }
  void raise() const override { throw *this; }
  AiImageError* clone() const override { return new AiImageError(*this); }

 private:
  QString message_;
  QByteArray what_;
};

// A request that got no reply: "ClientException: " + the transport's
// message, or "TimeoutException: …". The text is kept whole, so the wording
// rules see every such failure as one of the transport.
class AiImageTransportError : public QException {
 public:
  explicit AiImageTransportError(QString text) : text_(std::move(text)), what_(text_.toUtf8()) {}
  const QString& text() const { return text_; }
  const char* what() const noexcept override { return what_.constData(); }
  void raise() const override { throw *this; }
  AiImageTransportError* clone() const override { return new AiImageTransportError(*this); }

 private:
  QString text_;
  QByteArray what_;
};

// The text of a failure: the message of an AiImageError or EngineException
// (also in its printed form), else what() without a leading "StateError: "
// or "Exception: "; trimmed.
QString aiImageErrorText(const std::exception_ptr& error);
QString aiImageErrorText(const QString& printed);

// Never empty. `statusCode` is the HTTP status when a reply came;
// `apiMessage` the service's own message from the body.
QString friendlyAiImageApiError(const QString& errorText, std::optional<AiImageApiProvider> provider,
                                const QString& apiMessage = {}, std::optional<int> statusCode = std::nullopt);
QString friendlyAiImageApiError(const std::exception_ptr& error, std::optional<AiImageApiProvider> provider,
                                const QString& apiMessage = {}, std::optional<int> statusCode = std::nullopt);

// The first "OGP_AI_SIZE:<reason>[:<value>]" in the text, whole; none when absent.
std::optional<QString> extractOgpAiSizeErrorCode(const QString& errorText);
bool isAiImageSizeConstraintError(const QString& errorText);
bool isAiImageSizeConstraintError(const std::exception_ptr& error);

}  // namespace zv
