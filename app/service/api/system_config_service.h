// The system configuration: a map of text to text. An empty map unless the
// code is "0000".
#pragma once

#include "service/api/base_service.h"

#include <QMap>
#include <memory>
#include <optional>

namespace zv {

using ConfigMap = QMap<QString, QString>;

class SystemConfigService : public BaseService {
 public:
  using BaseService::BaseService;

  // Cached per instance unless `refresh`; a running fetch is shared.
  QFuture<ConfigMap> getConfigMap(bool refresh = false);

  static ConfigMap readConfigMap(const QJsonObject& reply);

 private:
  struct State {
    std::optional<ConfigMap> cached;
    std::optional<QFuture<ConfigMap>> running;
  };
  // Shared with the reply's continuation, which may outlive the instance.
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Texts of the application that the configuration can change.
class MyStrings {
 public:
  // The configured `dn_host`, else the model download host setting
  // (modelDownloadHost). An empty `host` goes back to the setting.
  static QString dnHost();
  static void setDnHost(const QString& host);
  // Takes `dn_host`, trimmed and without one trailing "/"; absent or empty
  // leaves the host unchanged.
  static void applySystemConfig(const ConfigMap& config);
};

}  // namespace zv
