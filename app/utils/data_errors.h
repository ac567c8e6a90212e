#pragma once

#include <QByteArray>
#include <QException>
#include <QString>

#include <exception>

namespace zv {

// Base of the errors the data layer raises. Derives from QException so that
// a QFuture carries it to the caller with its type intact; `what()` and
// `message()` give the same text.
class DataError : public QException {
 public:
  explicit DataError(QString message);

  const QString& message() const { return message_; }
  const char* what() const noexcept override { return utf8_.constData(); }

  void raise() const override { throw *this; }
  DataError* clone() const override { return new DataError(*this); }

 private:
  QString message_;
  QByteArray utf8_;
};

// A broken precondition; the message is meant for the user.
class StateError : public DataError {
 public:
  using DataError::DataError;
  void raise() const override { throw *this; }
  StateError* clone() const override { return new StateError(*this); }
};

// A file or folder could not be created, read, written or deleted.
class FileSystemError : public DataError {
 public:
  using DataError::DataError;
  void raise() const override { throw *this; }
  FileSystemError* clone() const override { return new FileSystemError(*this); }
};

// The text form of any exception (its `what()`), trimmed: for logs and
// usage tracking, never for the user (formatUserError is).
QString errorText(const std::exception& error);
// The same for a caught error kept past its catch block (a coroutine cannot
// wait inside one): "" for none, "unknown" for what is no std::exception.
QString errorText(const std::exception_ptr& error);

}  // namespace zv
