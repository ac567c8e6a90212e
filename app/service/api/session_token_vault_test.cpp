#include "service/api/session_token_vault.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

#include "fake_keyring.h"
#include "future_wait.h"

namespace zv {
namespace {

using testing_support::FakeKeyringBackend;
using testing_support::FakeKeyringState;

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(FileTokenBackend, AWriteReplacesTheFileWholeAndOwnerOnly) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("sub/token"));
  FileTokenBackend file(path);
  ASSERT_TRUE(testing_support::awaitFuture(file.write(QStringLiteral("first-token"))));
  EXPECT_EQ(QFile(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // A second name for the old file: a write in place would change what it
  // reads too; a new file renamed over the name leaves it whole.
  const QString link = dir.filePath(QStringLiteral("old_token"));
  ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
  ASSERT_TRUE(testing_support::awaitFuture(file.write(QStringLiteral("second"))));
  EXPECT_EQ(fileBytes(link), "first-token");
  EXPECT_EQ(fileBytes(path), "second");
  EXPECT_EQ(QFile(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
  EXPECT_EQ(QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files), QStringList{"token"});
}

// A keyring that answers reads but refuses writes: the token stored in one
// start is read in the next, from the file.
TEST(SessionTokenVault, ATokenSurvivesARestartWithAKeyringThatRefusesWrites) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("session_token"));
  auto keyring = std::make_shared<FakeKeyringState>();
  keyring->refusesWrites = true;
  SessionTokenVault& vault = SessionTokenVault::instance();
  auto start = [&] {
    vault.useBackends(std::make_unique<FakeKeyringBackend>(keyring), std::make_unique<FileTokenBackend>(path));
    return testing_support::awaitFuture(vault.ready());
  };
  ASSERT_TRUE(start());
  vault.store(QStringLiteral("tok-1"));
  testing_support::processPendingEvents();
  EXPECT_EQ(fileBytes(path), "tok-1");

  ASSERT_TRUE(start());
  testing_support::processPendingEvents();
  EXPECT_EQ(vault.token(), "tok-1");
  EXPECT_TRUE(QFile::exists(path));

  // Once the keyring takes it, the file goes.
  keyring->refusesWrites = false;
  ASSERT_TRUE(start());
  testing_support::processPendingEvents();
  EXPECT_EQ(keyring->stored, QStringLiteral("tok-1"));
  EXPECT_FALSE(QFile::exists(path));
  ASSERT_TRUE(start());
  EXPECT_EQ(vault.token(), "tok-1");
  vault.useBackends(nullptr, std::make_unique<FileTokenBackend>(dir.filePath(QStringLiteral("unused"))));
}

}  // namespace
}  // namespace zv
