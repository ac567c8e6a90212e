/*
 * Decides by ordered wildcard rules whether an event is kept, and takes new rules, flush interval
 * and batch size from a decoded configuration object.
 */
#include "service/tracking/sampling_config.h"

#include "service/api/json_readers.h"

#include <QRandomGenerator>

#include <stdexcept>

namespace zv {

bool SamplingConfig::isAlwaysKept(const QString& name) {
  return name == QLatin1String("app_crash") || name == QLatin1String("app_error") ||
         name == QLatin1String("onnx_gpu_infer_fail") || name.endsWith(QLatin1String("_task_finish"));
}

// A star works only at one end: `*_enter` tests a suffix, `face_*` a prefix, while `a*b` matches
// nothing but itself.
bool SamplingConfig::matchWildcard(const QString& pattern, const QString& name) {
  if (pattern == QLatin1String("*")) return true;
  if (pattern.startsWith(QLatin1Char('*'))) return name.endsWith(pattern.mid(1));
  if (pattern.endsWith(QLatin1Char('*'))) return name.startsWith(pattern.chopped(1));
  return pattern == name;
}

bool SamplingConfig::shouldSample(const QString& eventName) const {
  if (isAlwaysKept(eventName) || samplingRules.isEmpty()) return true;
  for (const auto& rule : samplingRules) {
    if (!matchWildcard(rule.first, eventName)) continue;
    const double draw = random_ ? random_() : QRandomGenerator::global()->generateDouble();
    // A draw of 0.5 keeps the event at rate 1 and drops it at rate 0; later matching rules are not
    // consulted.
    return draw < rule.second;
  }
  return true;
}

void SamplingConfig::updateFromRemote(const QJsonObject& config, const QStringList& ruleOrder) {
  const QJsonValue rules = config.value(QStringLiteral("sampling_rules"));
  if (rules.isObject()) {
    const QJsonObject o = rules.toObject();
    QStringList keys;
    // With `*_enter` sent before `*`, sorted order alone would put `*` first and let it shadow
    // `*_enter`.
    for (const QString& k : ruleOrder) {
      if (o.contains(k) && !keys.contains(k)) keys << k;
    }
    for (const QString& k : o.keys()) {
      if (!keys.contains(k)) keys << k;
    }
    // Parsed into a local list, so a throw leaves the rules, interval and batch size as they were.
    QList<QPair<QString, double>> parsed;
    for (const QString& k : keys) {
      const QJsonValue v = o.value(k);
      if (!v.isDouble()) throw std::runtime_error("sampling rule value is not a number");
      parsed.append({k, v.toDouble()});
    }
    samplingRules = parsed;
  }
  const QJsonValue interval = config.value(QStringLiteral("flush_interval_sec"));
  if (json::isInteger(interval)) flushIntervalSec = interval.toInt();
  const QJsonValue batch = config.value(QStringLiteral("batch_size"));
  if (json::isInteger(batch)) batchSize = batch.toInt();
}

}  // namespace zv
