#pragma once

#include <QByteArray>
#include <QException>
#include <QString>

namespace zv {

// A failed model download. Its text is "Exception: " + message, and a
// message that embeds another failure embeds that failure's full text, as
// the users of the downloads show it.
class ModelDownloadError : public QException {
 public:
  explicit ModelDownloadError(QString message)
      : message_(std::move(message)), text_(QStringLiteral("Exception: ") + message_), utf8_(text_.toUtf8()) {}

  const QString& message() const { return message_; }
  const QString& text() const { return text_; }
  const char* what() const noexcept override { return utf8_.constData(); }
  void raise() const override { throw *this; }
  ModelDownloadError* clone() const override { return new ModelDownloadError(*this); }

 private:
  QString message_;
  QString text_;
  QByteArray utf8_;
};

// A network or file failure whose text is the system's own.
class ModelTransferError : public QException {
 public:
  explicit ModelTransferError(QString text) : text_(std::move(text)), utf8_(text_.toUtf8()) {}

  const QString& text() const { return text_; }
  const char* what() const noexcept override { return utf8_.constData(); }
  void raise() const override { throw *this; }
  ModelTransferError* clone() const override { return new ModelTransferError(*this); }

 private:
  QString text_;
  QByteArray utf8_;
};

}  // namespace zv
