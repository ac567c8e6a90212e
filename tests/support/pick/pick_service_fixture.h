// The pick server's service over a temporary pick database, with the app's
// storage in a folder of its own for the test.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "database/pp_db_fixture.h"
#include "service/pick_server/pick_server_service.h"
#include "storage/app_storage.h"

namespace zv::testing_support {

class PickServiceFixture : public PpDbFixture {
 protected:
  // A subclass goes on only when this did not fail (HasFatalFailure()).
  void SetUp() override {
    PpDbFixture::SetUp();
    ASSERT_TRUE(storage_.isValid());
    setAppStorageFolderOverride(storage_.path());
    initAppStorage();
    service = std::make_unique<PickServerService>(db());
  }
  void TearDown() override {
    service.reset();
    releaseAppStorageForReset();
    setAppStorageFolderOverride(QString());
    PpDbFixture::TearDown();
  }

  QTemporaryDir storage_;
  std::unique_ptr<PickServerService> service;
};

}  // namespace zv::testing_support
