// Test-only helpers of the shell's tests: a window that answers like the
// platform would, and a fixture on the online-service stand-in.
#pragma once

#include "online_service/backend_test_env.h"
#include "online_service/stand_in_accounts.h"
#include "page/app/app_shell.h"
#include "page/app/shell_window_preparation.h"
#include "page/component/window/window_manager.h"
#include "service/api/photog.h"
#include "storage/app_storage.h"
#include "service/network_image_cache/custom_cache_manager.h"

#include <QDir>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace zv::shell_testing {

// Records what the preparation asks of the window.
struct FakeWindow {
  bool maximized = true;
  bool honoursMaximize = true;  // false: never reports maximised
  bool failResizable = false;
  bool resizable = false;
  bool maximizable = false;
  int maximizeCalls = 0;
  int questions = 0;  // isMaximized calls
  QSize minimumSize;

  ShellWindowSetup setup(int maxPolls = 200, int pollIntervalMs = 10) {
    ShellWindowSetup s;
    s.maxPolls = maxPolls;
    s.pollIntervalMs = pollIntervalMs;
    s.port.makeResizable = [this] {
      if (failResizable) throw std::runtime_error("window gone");
      resizable = true;
    };
    s.port.makeMaximizable = [this] { maximizable = true; };
    s.port.isMaximized = [this] {
      ++questions;
      return maximized;
    };
    s.port.maximize = [this] {
      ++maximizeCalls;
      if (honoursMaximize) maximized = true;
    };
    s.port.setMinimumSize = [this](QSize size) { minimumSize = size; };
    return s;
  }
};

class ShellTest : public standin::BackendTestEnv {
 protected:
  // The application storage (GPU choice) in a folder of the test's own.
  static void SetUpTestSuite() {
    static QTemporaryDir folder;
    setAppStorageFolderOverride(folder.path());
    initAppStorage();
  }
  // Before the folder goes with the process.
  static void TearDownTestSuite() { releaseAppStorageForReset(); }
  void SetUp() override {
    BackendTestEnv::SetUp();
    appStorage().remove(QStringLiteral("gpu_acceleration_enabled"));
    // Network images cache into the test's own folder, and the cache is
    // gone (its downloads settled) before the application is.
    QStandardPaths::setTestModeEnabled(true);
    CustomCacheConfig config;
    config.parentDirectory = tmp.filePath(QStringLiteral("image_cache"));
    images = std::make_unique<CustomCacheManager>(config);
    CustomCacheManager::setInstanceForTesting(images.get());
    qputenv("ZV_BACKEND_BASE_URL", base().toUtf8());
    QDir().mkpath(QStringLiteral(ZV_TEST_TMP_DIR));
  }
  void TearDown() override {
    CustomCacheManager::setInstanceForTesting(nullptr);
    images.reset();
    qunsetenv("ZV_BACKEND_BASE_URL");
    BackendTestEnv::TearDown();
  }

  // The stand-in does not know stored tokens: drop the account refreshes so
  // the stored account stays in use.
  void keepStoredAccount() {
    for (int i = 0; i < 4; ++i) service.queueFault("/photog/info", standin::HttpResponse::drop());
  }
  void storeMainAccount() {
    Photog::saveToLocal(Photog::fromJson(standin::photogJson(standin::kPhotogId, standin::kPhotogMobile, "t")));
  }

  // The shell signed in with the stored main account, shown at [size]. With
  // [bindWindow] the overlays find the window through it, as the host binds it.
  std::unique_ptr<App> openSignedInShell(QSize size, bool bindWindow = true) {
    keepStoredAccount();
    storeMainAccount();
    auto app = std::make_unique<App>(nullptr, window.setup());
    app->resize(size);
    app->show();
    if (bindWindow) WindowManager::instance().bind(app.get());
    return app;
  }

  // An already maximised window: the preparation ends before App's constructor returns.
  FakeWindow window;
  std::unique_ptr<CustomCacheManager> images;
};

}  // namespace zv::shell_testing
