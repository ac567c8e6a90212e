// The program's log lines that start with a prefix, kept while the recorder
// lives; every line still reaches the handler installed before it. One
// recorder at a time.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <utility>

namespace zv::testing_support {

class RecordedLogLines {
 public:
  explicit RecordedLogLines(QString prefix) {
    state().prefix = std::move(prefix);
    state().lines.clear();
    state().previous = qInstallMessageHandler(&RecordedLogLines::record);
  }
  ~RecordedLogLines() { qInstallMessageHandler(std::exchange(state().previous, nullptr)); }
  RecordedLogLines(const RecordedLogLines&) = delete;
  RecordedLogLines& operator=(const RecordedLogLines&) = delete;

  const QStringList& lines() const { return state().lines; }

 private:
  struct State {
    QString prefix;
    QStringList lines;
    QtMessageHandler previous = nullptr;
  };
  static State& state() {
    static State s;
    return s;
  }
  static void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(state().prefix)) state().lines << message;
    if (state().previous) state().previous(type, context, message);
  }
};

}  // namespace zv::testing_support
