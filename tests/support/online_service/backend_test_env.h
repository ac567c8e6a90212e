// A fixture for tests of the backend client: an in-memory storage, the
// session token in a temporary owner-only file, the stand-in service on a
// free loopback port and short time-outs.
#pragma once

#include "future_wait.h"
#include "online_service/in_memory_store.h"
#include "online_service/online_service_stand_in.h"
#include "service/api/base_service.h"
#include "service/api/session_hooks.h"
#include "service/api/session_token_vault.h"

#include <QFuture>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

namespace zv::standin {

class BackendTestEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    store = std::make_shared<InMemoryStore>();
    store->write(QStringLiteral("version"), QStringLiteral("100"));
    store->write(QStringLiteral("versionName"), QStringLiteral("1.0.0"));
    store->write(QStringLiteral("platform"), QStringLiteral("windows"));
    setAppStore(store);
    SessionTokenVault::instance().useBackends(nullptr, std::make_unique<FileTokenBackend>(tokenPath()));
    BaseService::setDefaultTimeouts({2000, 400});
    SessionHooks::setLogoutHandler([this] { ++logouts; });
    SessionHooks::setNoPermissionTipsHandler([this] { ++permissionTips; });
    ASSERT_TRUE(service.start());
  }

  void TearDown() override {
    SessionHooks::setLogoutHandler({});
    SessionHooks::setNoPermissionTipsHandler({});
    BaseService::setDefaultTimeouts({});
    setAppStore(nullptr);
  }

  QString tokenPath() const { return tmp.filePath(QStringLiteral("session_token")); }
  QString base() const { return service.baseUrl(); }

  // A wait that runs out fails the test (future_wait.h).
  template <typename T>
  static bool wait(const QFuture<T>& f, int ms = testing_support::kFutureWaitMs) {
    return testing_support::awaitFuture(f, ms);
  }

  // The value of a finished future; an exception reaches the test.
  template <typename T>
  static T take(QFuture<T> f) {
    return testing_support::awaitResult(std::move(f));
  }

  QTemporaryDir tmp;
  std::shared_ptr<InMemoryStore> store;
  OnlineServiceStandIn service;
  int logouts = 0;
  int permissionTips = 0;
};

}  // namespace zv::standin
