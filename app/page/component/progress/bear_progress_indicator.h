// The progress ring around the running bear.
#pragma once

#include <QWidget>
#include <optional>

namespace zv {

class ProgressRing;
class BearRunningRive;

// The square is as large as the ring; the bear decides by itself whether it plays, whatever the
// progress is.
class BearProgressIndicator : public QWidget {
  Q_OBJECT
 public:
  explicit BearProgressIndicator(std::optional<double> progress = std::nullopt, double ringSize = 90,
                                 double bearSize = 70, double strokeWidth = 5, QWidget* parent = nullptr);
  void setProgress(std::optional<double> progress);
  ProgressRing* ring() const { return ring_; }
  BearRunningRive* bear() const { return bear_; }

 private:
  // Both are child widgets, so Qt deletes them together with this one.
  ProgressRing* ring_;
  BearRunningRive* bear_;
};

}  // namespace zv
