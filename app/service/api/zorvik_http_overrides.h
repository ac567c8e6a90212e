// The one HTTP client object of the application's own requests: never a
// system or environment proxy, certificates verified as the platform does.
#pragma once

class QNetworkAccessManager;

namespace zv {

class ZorvikHttpOverrides {
 public:
  // Idempotent; start-up calls it before the first request.
  static void install();
  // The process-wide client of the calling (main) thread.
  static QNetworkAccessManager* createHttpClient();
};

}  // namespace zv
