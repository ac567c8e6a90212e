#pragma once

#include <QByteArray>
#include <QException>
#include <QString>

#include <exception>
#include <optional>

namespace zv {

// Why a transfer failed on the network: the HTTP status when the server
// answered, else the connection failure's status text (as the backend client
// words it), so the user can be told the network cause.
struct ModelNetworkCause {
  std::optional<int> status;
  QString statusText;
};

// A failed model download. Its text is "Exception: " + message, and a
// message that embeds another failure embeds that failure's full text, as
// the users of the downloads show it.
class ModelDownloadError : public QException {
 public:
  explicit ModelDownloadError(QString message, std::optional<ModelNetworkCause> cause = std::nullopt)
      : message_(std::move(message)),
        text_(QStringLiteral("Exception: ") + message_),
        utf8_(text_.toUtf8()),
        cause_(std::move(cause)) {}

  const QString& message() const { return message_; }
  const std::optional<ModelNetworkCause>& networkCause() const { return cause_; }
  const QString& text() const { return text_; }
  const char* what() const noexcept override { return utf8_.constData(); }
  void raise() const override { throw *this; }
  ModelDownloadError* clone() const override { return new ModelDownloadError(*this); }

 private:
  QString message_;
  QString text_;
  QByteArray utf8_;
  std::optional<ModelNetworkCause> cause_;
};

// A network or file failure whose text is the system's own.
class ModelTransferError : public QException {
 public:
  explicit ModelTransferError(QString text, std::optional<ModelNetworkCause> cause = std::nullopt)
      : text_(std::move(text)), utf8_(text_.toUtf8()), cause_(std::move(cause)) {}

  const QString& text() const { return text_; }
  const std::optional<ModelNetworkCause>& networkCause() const { return cause_; }
  const char* what() const noexcept override { return utf8_.constData(); }
  void raise() const override { throw *this; }
  ModelTransferError* clone() const override { return new ModelTransferError(*this); }

 private:
  QString text_;
  QByteArray utf8_;
  std::optional<ModelNetworkCause> cause_;
};

// The network cause carried by a download failure, if any.
inline std::optional<ModelNetworkCause> modelNetworkCauseOf(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const ModelDownloadError& e) {
    return e.networkCause();
  } catch (const ModelTransferError& e) {
    return e.networkCause();
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace zv
