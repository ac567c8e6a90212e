// Which events are kept, how often the queue is uploaded and how many rows
// go per upload; steered by the backend's tracking configuration.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace zv {

class SamplingConfig {
 public:
  using Random = std::function<double()>;  // uniform in [0, 1)

  QList<QPair<QString, double>> samplingRules;
  int flushIntervalSec = 30;
  int batchSize = 100;

  static bool isAlwaysKept(const QString& eventName);
  static bool matchWildcard(const QString& pattern, const QString& name);

  bool shouldSample(const QString& eventName) const;
  // Rules, interval and batch size from the configuration's `data`; a rule
  // value that is no number throws and changes nothing. `ruleOrder` gives the
  // rules' order as sent (QJsonObject sorts its keys); keys missing from it
  // follow in sorted order.
  void updateFromRemote(const QJsonObject& config, const QStringList& ruleOrder = {});
  void setRandom(Random random) { random_ = std::move(random); }

 private:
  Random random_;
};

}  // namespace zv
