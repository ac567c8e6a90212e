#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

#include <functional>

namespace zv {

// Keeps one running instance per user. A later start hands its arguments,
// as one UTF-8 JSON array of texts, to the first instance over a local
// socket and is told to exit; the first serves the socket for the whole run.
class SingleInstanceGuard : public QObject {
  Q_OBJECT
 public:
  enum class Role { Primary, HandedOver };

  static constexpr const char* kDefaultName = "com_varnobelic_zorvik_ai";
  static constexpr qint64 kMaxMessageBytes = 16384;

  // `name` may be overridden by ZORVIK_AI_INSTANCE_NAME so tests run apart.
  explicit SingleInstanceGuard(QString name = {}, QObject* parent = nullptr);
  ~SingleInstanceGuard() override;

  // In the first instance, starts serving and returns Primary; `onArguments`
  // then runs on this thread for every later start. In a later instance,
  // delivers `args` and returns HandedOver.
  Role ensure(const QStringList& args, std::function<void(const QStringList&)> onArguments);

  QString serverName() const { return name_; }

 private:
  bool handOver(const QStringList& args);
  void serveConnection(class QLocalSocket* socket);

  QString name_;
  QLocalServer server_;
  std::function<void(const QStringList&)> on_arguments_;
};

}  // namespace zv
