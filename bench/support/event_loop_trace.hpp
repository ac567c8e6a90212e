// The interface thread's events, each with the time since start() when it
// began, and the marks a benchmark sets between them: where a gap opens
// between the engine's answer and the screen being told.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QString>

#include <cstdio>
#include <utility>
#include <vector>

namespace zv::bench {

class EventLoopTrace : public QObject {
 public:
  void start() {
    lines_.clear();
    clock_.start();
    if (!installed_) QCoreApplication::instance()->installEventFilter(this);
    installed_ = on_ = true;
  }
  void mark(const QString& what) {
    if (on_) lines_.emplace_back(clock_.nsecsElapsed(), what);
  }
  // Prints the marks and the last `tail` events to standard error.
  void print(const char* title, std::size_t tail = 40) {
    on_ = false;
    std::fprintf(stderr, "=== %s: %zu entries\n", title, lines_.size());
    const std::size_t from = lines_.size() > tail ? lines_.size() - tail : 0;
    qint64 previous = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const bool event = lines_[i].second.startsWith(QLatin1Char('#'));
      if (i >= from || !event) {
        std::fprintf(stderr, "%10.3f ms  +%8.3f  %s\n", double(lines_[i].first) / 1e6,
                     double(lines_[i].first - previous) / 1e6, qPrintable(lines_[i].second));
      }
      previous = lines_[i].first;
    }
  }

 protected:
  bool eventFilter(QObject* receiver, QEvent* e) override {
    if (on_) {
      lines_.emplace_back(clock_.nsecsElapsed(), QStringLiteral("#%1 %2").arg(int(e->type())).arg(
                                                     QString::fromLatin1(receiver->metaObject()->className())));
    }
    return false;
  }

 private:
  QElapsedTimer clock_;
  std::vector<std::pair<qint64, QString>> lines_;
  bool on_ = false;
  bool installed_ = false;
};

}  // namespace zv::bench
