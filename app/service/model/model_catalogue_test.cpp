/*
 * Pins down how model addresses are built and taken apart, and in what order the start-up groups
 * come. The download host is process-wide state reached through MyStrings, the environment and the
 * app store. The two tests that change it therefore save the old value first and put it back at
 * the end. The last two tests read the catalogue without touching that state.
 */
#include "service/model/model_catalogue.h"

#include "online_service/in_memory_store.h"
#include "service/api/backend_address.h"
#include "service/api/system_config_service.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(ModelCatalogue, AddressesFollowTheHostOfTheMomentTheyAreRead) {
  const QString saved = MyStrings::dnHost();
  MyStrings::setDnHost(QStringLiteral("https://old.example"));
  const QStringList before = Models::lamaInpaint().addresses();
  // The new host ends in a slash, yet the expected address has a single slash before "model", so
  // the slash has to be dropped on the way.
  MyStrings::applySystemConfig({{QStringLiteral("dn_host"), QStringLiteral("https://new.example/")}});
  const QStringList after = Models::lamaInpaint().addresses();
  MyStrings::setDnHost(saved);

  EXPECT_EQ(before, QStringList{QStringLiteral("https://old.example/model/lama/lama_fourier_fp32.onnx")});
  EXPECT_EQ(after, QStringList{QStringLiteral("https://new.example/model/lama/lama_fourier_fp32.onnx")});
}

// Until the system configuration names a host, the download host is a
// setting: the environment, else the storage, else the build's default;
// plain http counts only for a loopback host.
TEST(ModelCatalogue, DownloadHostIsTheSettingUntilTheConfigurationNamesOne) {
  struct Case {
    const char* env;
    const char* stored;
    const char* host;
  };
  // The third row shows that a refused environment value is not skipped in favour of the stored
  // one: plain http to mirror.example gives the default host, although the store holds a valid
  // https address.
  const Case cases[] = {
      {"http://127.0.0.1:18080/", "https://stored.example", "http://127.0.0.1:18080"},
      {"", "https://stored.example/", "https://stored.example"},
      {"http://mirror.example", "https://stored.example", kDefaultModelDownloadHost},
      {"", "", kDefaultModelDownloadHost},
  };
  const QByteArray savedEnv = qgetenv(kModelDownloadHostEnv);
  const QString savedHost = MyStrings::dnHost();
  auto store = std::make_shared<standin::InMemoryStore>();
  setAppStore(store);
  // Clears the configured host, since one left in place would win over the settings and hide what
  // the rows test.
  MyStrings::setDnHost(QString());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    qputenv(kModelDownloadHostEnv, c.env);
    // Written even when the row's value is empty, so that the address stored by the row before
    // cannot answer for this one.
    store->write(QString::fromLatin1(kModelDownloadHostKey), QString::fromLatin1(c.stored));
    EXPECT_EQ(MyStrings::dnHost(), QString::fromLatin1(c.host));
  }
  MyStrings::applySystemConfig({{QStringLiteral("dn_host"), QStringLiteral("https://configured.example")}});
  EXPECT_EQ(Models::downloadAddress(QStringLiteral("u2net/a.onnx")),
            QStringLiteral("https://configured.example/model/u2net/a.onnx"));
  // The last row left the environment and the store empty, so once the configured host is cleared
  // the default is what remains.
  MyStrings::setDnHost(QString());
  EXPECT_EQ(MyStrings::dnHost(), QString::fromLatin1(kDefaultModelDownloadHost));

  setAppStore(nullptr);
  qputenv(kModelDownloadHostEnv, savedEnv);
  MyStrings::setDnHost(savedHost);
}

TEST(ModelCatalogue, StartupGroupsAreTheThirteenInCheckingOrder) {
  QStringList folders;
  int files = 0;
  for (const ModelGroup& g : Models::startupGroups()) {
    folders << g.subFolder;
    files += int(g.files.size());
  }
  EXPECT_EQ(folders, (QStringList{"antelopev2", "apbn", "face_parsing", "mediapipe", "rtmpose", "fbbr", "live_portrait",
                                  "paddle_ocr", "chinese_ner", "u2net", "dinov2", "eye_detection", "lama"}));
  EXPECT_EQ(files, 30);
}

TEST(ModelCatalogue, RelativePathIsTheTextAfterTheFirstModelSegment) {
  struct Case {
    const char* address;
    std::optional<QString> relative;
  };
  // The segment must match whole, so "/models/" gives no path, and the first match wins:
  // "x/model/y.onnx" keeps its inner "model".
  const Case cases[] = {
      {"https://h/model/antelopev2/a.onnx", QStringLiteral("antelopev2/a.onnx")},
      {"https://h/model/x/model/y.onnx", QStringLiteral("x/model/y.onnx")},
      {"https://h/models/a.onnx", std::nullopt},
      {"a.onnx", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(Models::relativePathOf(QString::fromLatin1(c.address)), c.relative);
  }
}

}  // namespace
}  // namespace zv
