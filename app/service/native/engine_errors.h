#pragma once

#include <QException>
#include <QString>

// The error of a fallible engine operation: the engine's text unchanged,
// "Caused by:" chain included.
class EngineException : public QException {
 public:
  explicit EngineException(QString message) : message_(std::move(message)), what_(toString().toUtf8()) {}
  const QString& message() const { return message_; }
  QString toString() const { return QStringLiteral("EngineException(%1)").arg(message_); }
  const char* what() const noexcept override { return what_.constData(); }
  void raise() const override { throw *this; }
  EngineException* clone() const override { return new EngineException(*this); }

 private:
  QString message_;
  QByteArray what_;
};

// A call the engine failed to decode, or whose job faulted.
class EnginePanic : public QException {
 public:
  explicit EnginePanic(QString message) : message_(std::move(message)), what_(toString().toUtf8()) {}
  const QString& message() const { return message_; }
  QString toString() const { return QStringLiteral("EnginePanic(%1)").arg(message_); }
  const char* what() const noexcept override { return what_.constData(); }
  void raise() const override { throw *this; }
  EnginePanic* clone() const override { return new EnginePanic(*this); }

 private:
  QString message_;
  QByteArray what_;
};

// A failed precondition of the engine client (not bound, bound twice, a
// handle already sent); start-up failures carry the user's help text.
class EngineStateError : public QException {
 public:
  explicit EngineStateError(QString message) : message_(std::move(message)), what_(message_.toUtf8()) {}
  const QString& message() const { return message_; }
  const char* what() const noexcept override { return what_.constData(); }
  void raise() const override { throw *this; }
  EngineStateError* clone() const override { return new EngineStateError(*this); }

 private:
  QString message_;
  QByteArray what_;
};

// A reply that does not follow the wire format (too short, bad UTF-8, an
// unknown action byte, an error reply where none can exist).
class EngineProtocolError : public QException {
 public:
  explicit EngineProtocolError(QString message) : message_(std::move(message)), what_(message_.toUtf8()) {}
  const QString& message() const { return message_; }
  const char* what() const noexcept override { return what_.constData(); }
  void raise() const override { throw *this; }
  EngineProtocolError* clone() const override { return new EngineProtocolError(*this); }

 private:
  QString message_;
  QByteArray what_;
};
