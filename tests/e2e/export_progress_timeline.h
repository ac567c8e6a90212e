// How far what an export's progress dialog shows trails the files on disk:
// a thread notes when each visible file of the export folder appears (as a
// file manager would list it), and the dialog's text is noted each time it
// is painted with a new value. Both on one steady clock.
#pragma once

#include <QEvent>
#include <QLabel>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace zv::e2e {

class ExportProgressTimeline : public QObject {
 public:
  // Watches [folder] (below it too) and the painting of [message].
  ExportProgressTimeline(const QString& folder, QLabel* message)
      : folder_(folder.toStdString()), start_(std::chrono::steady_clock::now()), message_(message) {
    if (message_) message_->installEventFilter(this);
    poller_ = std::thread([this] { poll(); });
  }
  ~ExportProgressTimeline() override {
    stop_ = true;
    poller_.join();
    if (message_) message_->removeEventFilter(this);
  }

  qint64 nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
  }

  // When each visible file (or, with [hidden], each file being written
  // under a hidden name) first showed up, earliest first.
  std::vector<qint64> fileTimes(bool hidden = false) const {
    QMutexLocker lock(&mutex_);
    std::vector<qint64> out;
    for (const auto& [path, ms] : seen_) {
      const std::string name = std::filesystem::path(path).filename().string();
      if ((name[0] == '.') == hidden) out.push_back(ms);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // When the dialog was first painted with a text holding [part], or -1.
  qint64 paintedAt(const QString& part) const {
    for (const Shown& s : paints_)
      if (s.text.contains(part)) return s.ms;
    return -1;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == message_ && event->type() == QEvent::Paint) {
      const QString text = message_->text();
      if (paints_.empty() || paints_.back().text != text) paints_.push_back({nowMs(), text});
    }
    return false;
  }

 private:
  void poll() {
    namespace fs = std::filesystem;
    while (!stop_) {
      std::error_code ec;
      for (fs::recursive_directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || !it->is_regular_file(ec)) continue;
        QMutexLocker lock(&mutex_);
        seen_.try_emplace(it->path().string(), nowMs());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::string folder_;
  std::chrono::steady_clock::time_point start_;
  QPointer<QLabel> message_;  // the dialog deletes it once it closes
  std::atomic<bool> stop_{false};
  mutable QMutex mutex_;
  std::map<std::string, qint64> seen_;
  struct Shown {
    qint64 ms;
    QString text;
  };
  std::vector<Shown> paints_;  // the interface thread's alone
  std::thread poller_;
};

}  // namespace zv::e2e
