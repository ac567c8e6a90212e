// The real program against the online service stand-in, in a home of its
// own: a first start downloads the models, runs the splash steps in order
// and shows the login page; a start with a stored account shows the main
// shell. No display is needed (offscreen platform).
#include "online_service/online_service_stand_in.h"
#include "online_service/stand_in_accounts.h"
#include "service/api/photog.h"
#include "service/api/session_token_vault.h"
#include "storage/app_storage.h"
#include "test_home.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <memory>

namespace zv {
namespace {

constexpr int kFirstStartMs = 120000;
constexpr int kStartMs = 60000;
constexpr int kStopMs = 10000;

// The program's start-up lines, in the order the sequence runs its steps.
const QStringList kStartupOrder{
    "initEngineLib", "initSystem", "initVideoPlayback", "initAppStorage", "applyForModelLoad",
    "Server.startIfEnabled", "writeVersionTexts", "openDatabase", "TrackingService.init", "getConfigMap",
    "initEmbeddedBundle 开始", "initEmbeddedBundle 结束", "checkModelFiles antelopev2", "checkModelFiles apbn",
    "checkModelFiles face_parsing", "checkModelFiles mediapipe", "checkModelFiles rtmpose", "checkModelFiles fbbr",
    "checkModelFiles live_portrait", "checkModelFiles paddle_ocr", "checkModelFiles chinese_ner",
    "checkModelFiles u2net", "checkModelFiles dinov2", "checkModelFiles eye_detection", "checkModelFiles lama",
    "subtractEmbeddedSatisfied", "collectMissingFiles", "initModels", "syncAfterModelLoad", "app_launch"};

// One run of the program; its merged output is collected as it comes.
class ProgramRun {
 public:
  explicit ProgramRun(const QProcessEnvironment& env) {
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process_, &QProcess::readyRead, [this] { log_ += QString::fromUtf8(process_.readAll()); });
    QObject::connect(&process_, &QProcess::errorOccurred, [this](QProcess::ProcessError) {
      log_ += QStringLiteral("\n[test] program: ") + process_.errorString() + QLatin1Char('\n');
    });
    process_.start(QStringLiteral(ZV_BIN_DIR "/zorvik_ai"), {});
  }
  ~ProgramRun() { stop(); }

  // True once a line holds `text`; false when the program ended or the time
  // ran out first.
  bool waitForLine(const QString& text, int ms) {
    (void)QTest::qWaitFor([&] { return log_.contains(text) || process_.state() == QProcess::NotRunning; }, ms);
    return log_.contains(text);
  }

  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!QTest::qWaitFor([this] { return process_.state() == QProcess::NotRunning; }, kStopMs)) {
      process_.kill();
      EXPECT_TRUE(QTest::qWaitFor([this] { return process_.state() == QProcess::NotRunning; }, kStopMs));
    }
  }

  QStringList lines() const { return log_.split(QLatin1Char('\n')); }
  const QString& log() const { return log_; }

 private:
  QProcess process_;
  QString log_;
};

// The first line at or after `from` that holds `text`; -1 when none.
qsizetype lineWith(const QStringList& lines, const QString& text, qsizetype from = 0) {
  for (qsizetype i = from; i < lines.size(); ++i) {
    if (lines[i].contains(text)) return i;
  }
  return -1;
}

int missingCount(const QStringList& lines) {
  static const QRegularExpression re(QStringLiteral("\\[STARTUP\\] collectMissingFiles \\d+ms missing=(\\d+)"));
  for (const QString& line : lines) {
    const QRegularExpressionMatch m = re.match(line);
    if (m.hasMatch()) return m.captured(1).toInt();
  }
  return -1;
}

QString startupLines(const QStringList& lines) {
  return lines.filter(QStringLiteral("[STARTUP]")).join(QLatin1Char('\n'));
}

class FirstStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    ASSERT_TRUE(service_.start());
    QString error;
    ASSERT_TRUE(service_.serveModelFiles(standin::defaultModelCacheDir(), &error)) << error.toStdString();
  }

  QProcessEnvironment programEnv() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    testing_support::pointAtHome(env, home_.path());
    QDir(home_.path()).mkpath(QStringLiteral("tmp"));
    env.insert(QStringLiteral("TMPDIR"), home_.path() + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ZV_BACKEND_BASE_URL"), service_.baseUrl());
    // The download host comes from the stand-in's configuration, as it
    // would from the maker's service.
    env.remove(QStringLiteral("ZV_MODEL_DOWNLOAD_HOST"));
    env.insert(QStringLiteral("ZORVIK_AI_INSTANCE_NAME"),
               QStringLiteral("zv_e2e_%1").arg(QCoreApplication::applicationPid()));
    return env;
  }

  // Files below the home whose name is `name`.
  QStringList filesNamed(const QString& name) const {
    QStringList out;
    QDirIterator it(home_.path(), {name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    return out;
  }

  // A session for the main account, as the login page would get it.
  QJsonObject loginMainAccount() {
    QNetworkAccessManager client;
    QNetworkRequest request(QUrl(service_.baseUrl() + QStringLiteral("/login/code/v2")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("version", "10000");
    request.setRawHeader("platform", "windows");
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("mobileNum"), QString::fromLatin1(standin::kPhotogMobile));
    form.addQueryItem(QStringLiteral("mobileNumPrefix"), QStringLiteral("86"));
    form.addQueryItem(QStringLiteral("code"), QString::fromLatin1(standin::kValidSmsCode));
    std::unique_ptr<QNetworkReply> reply(client.post(request, form.toString(QUrl::FullyEncoded).toUtf8()));
    EXPECT_TRUE(QTest::qWaitFor([&reply] { return reply->isFinished(); }, 10000));
    const QJsonObject envelope = QJsonDocument::fromJson(reply->readAll()).object();
    EXPECT_EQ(envelope.value(QStringLiteral("code")).toString(), QStringLiteral("0000"));
    return envelope.value(QStringLiteral("data")).toObject();
  }

  // Stores the account with the application's own code, in the storage
  // and token file the program reads: this process takes the program's
  // home and names for the while.
  void storeAccount(const QJsonObject& account, const QString& storageFolder) {
    testing_support::useHome(home_.path());
    QCoreApplication::setOrganizationName(QStringLiteral("com.varnobelic.ai"));
    QCoreApplication::setApplicationName(QStringLiteral("zorvik_ai"));
    ASSERT_EQ(appStorageFolder(), storageFolder) << "the program keeps its storage elsewhere";
    const QString tokenFile = SessionTokenVault::defaultTokenFilePath();
    SessionTokenVault::instance().useBackends(nullptr, std::make_unique<FileTokenBackend>(tokenFile));
    // A walk earlier in this process may have left the storage open in its
    // own home, which is gone by now.
    releaseAppStorageForReset();
    initAppStorage();
    Photog::saveToLocal(Photog::fromJson(account));
    ASSERT_TRUE(appStorage().flushNow());
    ASSERT_TRUE(QTest::qWaitFor([&tokenFile] { return QFileInfo(tokenFile).size() > 0; }, 5000));
  }

  // Made before the home it outlives: the process's own home comes back.
  testing_support::HomeVariablesKept process_home_;
  QTemporaryDir home_;
  standin::OnlineServiceStandIn service_;
};

TEST_F(FirstStartTest, EmptyHomeReachesLoginThenAStoredAccountReachesTheMainShell) {
  QString storageFolder;
  {
    ProgramRun first(programEnv());
    const bool atLogin = first.waitForLine(QStringLiteral("[ROUTE] login"), kFirstStartMs);
    first.stop();
    ASSERT_TRUE(atLogin) << first.log().toStdString();
    const QStringList lines = first.lines();
    qsizetype at = lineWith(lines, QStringLiteral("[ROUTE] splash"));
    ASSERT_GE(at, 0);
    for (const QString& step : kStartupOrder) {
      at = lineWith(lines, QStringLiteral("[STARTUP] ") + step + QLatin1Char(' '), at + 1);
      ASSERT_GE(at, 0) << "no [STARTUP] " << step.toStdString() << " after the steps before it in:\n"
                       << startupLines(lines).toStdString();
    }
    EXPECT_GT(lineWith(lines, QStringLiteral("[ROUTE] login"), at), at);
    EXPECT_EQ(missingCount(lines), 30);
    EXPECT_EQ(service_.modelDownloads(), 30);
    EXPECT_EQ(filesNamed(QStringLiteral("*.onnx")).size(), 29);
    EXPECT_EQ(filesNamed(QStringLiteral("tokenizer.json")).size(), 1);
    const QStringList storage = filesNamed(QStringLiteral("zorvik_ai_storage.gs"));
    ASSERT_EQ(storage.size(), 1);
    storageFolder = QFileInfo(storage.first()).absolutePath();
  }

  const QJsonObject account = loginMainAccount();
  const QString token = account.value(QStringLiteral("sessionToken")).toString();
  ASSERT_FALSE(token.isEmpty());
  storeAccount(account, storageFolder);
  ASSERT_FALSE(HasFatalFailure());

  ProgramRun second(programEnv());
  const bool atMain = second.waitForLine(QStringLiteral("[ROUTE] app"), kStartMs);
  // The shell refreshes the account with the stored session.
  const bool refreshed = QTest::qWaitFor(
      [this, &token] {
        for (const standin::HttpRequest& r : service_.requestsTo(QStringLiteral("/photog/info"))) {
          if (r.header(QStringLiteral("sessiontoken")) == token) return true;
        }
        return false;
      },
      kStartMs);
  second.stop();
  ASSERT_TRUE(atMain) << second.log().toStdString();
  EXPECT_TRUE(refreshed);
  EXPECT_EQ(lineWith(second.lines(), QStringLiteral("[ROUTE] login")), -1) << second.log().toStdString();
  EXPECT_EQ(missingCount(second.lines()), 0);
  EXPECT_EQ(service_.modelDownloads(), 30) << "the second start fetched models again";
}

}  // namespace
}  // namespace zv
