/*
 * Runs the loader against a test backend, through a series of bad replies and then a good one.
 * Counting the requests shows whether a call went to the backend or was answered from the kept
 * configuration.
 */
#include "service/portrait_matting/id_photo_sizes_loader.h"

#include "online_service/backend_test_env.h"
#include "service/api/backend_address.h"

namespace zv {
namespace {

class IdPhotoSpecsLoad : public standin::BackendTestEnv {
 protected:
  void SetUp() override {
    BackendTestEnv::SetUp();
    qputenv(kBackendBaseUrlEnv, base().toUtf8());
    // The kept configuration belongs to the process, so without this reset a load from an earlier
    // test would answer here and no request would be made.
    resetIdPhotoSpecsConfigForTesting();
  }
  void TearDown() override {
    resetIdPhotoSpecsConfigForTesting();
    qunsetenv(kBackendBaseUrlEnv);
    BackendTestEnv::TearDown();
  }
  int asked() const { return int(service.requestsTo(QStringLiteral("/id/photo/spec/list")).size()); }
};

TEST_F(IdPhotoSpecsLoad, FailuresGiveNothingAndAreTriedAgainUntilALoadIsKept) {
  const QString path = QStringLiteral("/id/photo/spec/list");
  const struct {
    const char* name;
    standin::HttpResponse reply;
  } failures[] = {
      {"an error code", standin::HttpResponse::json(R"({"code":"1001","message":"维护中"})")},
      {"undecodable data", standin::HttpResponse::json(R"({"code":"0000","data":"[{broken"})")},
      {"a wrong-typed id", standin::HttpResponse::json(R"({"code":"0000","data":[{"id":5,"name":"a","widthPx":1,"heightPx":1}]})")},
      {"nothing selectable", standin::HttpResponse::json(R"({"code":"0000","data":{"specs":[{"id":"c","name":"c","custom":true}]}})")},
      {"a server failure", standin::HttpResponse::json("oops", 500)},
  };
  int requests = 0;
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    // Each queued reply is meant for one load. The load after the loop queues none and gets the
    // backend's normal answer.
    service.queueFault(path, f.reply);
    EXPECT_FALSE(take(loadIdPhotoSpecsConfig()).has_value());
    EXPECT_GT(asked(), requests);  // nothing was kept: each call asks again
    requests = asked();
  }
  const std::optional<IdPhotoSpecsConfig> loaded = take(loadIdPhotoSpecsConfig());
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->selectableSpecs().size(), 9);
  EXPECT_EQ(loaded->categoryLabel(QStringLiteral("visa")), QStringLiteral("签证护照"));
  const int afterSuccess = asked();
  EXPECT_EQ(take(loadIdPhotoSpecsConfig()), loaded);  // kept for the process
  // An unchanged request count proves that the second load came from the kept value; equal results
  // alone could also come from fetching again.
  EXPECT_EQ(asked(), afterSuccess);
}

}  // namespace
}  // namespace zv
