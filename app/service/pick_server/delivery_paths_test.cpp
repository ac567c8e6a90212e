// What of a delivery folder a guest's "rel" may name.
#include "service/pick_server/delivery_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace zv {
namespace {

// "a/../b" is refused although it would end below the root, while "..." passes as an ordinary
// name. A lone "/" means the root itself, but a slash before a name is refused.
TEST(DeliveryPaths, RelativePathsStayLexicallyBelowTheRoot) {
  const struct {
    const char* rel;
    const char* expected;  // null: refused
  } cases[] = {
      {"", "/srv/out"},          {"/", "/srv/out"},          {"a/./b", "/srv/out/a/b"},
      {"a\\b.jpg", "/srv/out/a/b.jpg"}, {"a//b", "/srv/out/a/b"}, {"a/../b", nullptr},
      {"..\\x", nullptr},        {"..", nullptr},            {"/etc/passwd", nullptr},
      {"\\server\\share", nullptr}, {"C:\\Windows", nullptr}, {"c:/x", nullptr},
      {"...", "/srv/out/..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    // The root goes in with a trailing slash, which the results must neither double nor keep: ""
    // gives "/srv/out".
    const std::optional<QString> got = resolveDeliveryPath(QStringLiteral("/srv/out/"), QString::fromUtf8(c.rel));
    if (c.expected) {
      EXPECT_EQ(got, QString::fromUtf8(c.expected));
    } else {
      EXPECT_FALSE(got.has_value());
    }
  }
}

TEST(DeliveryPaths, TheHomeFolderItsAncestorsAndSystemFoldersAreNeverDeliveryRoots) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const QString& refused : {QDir::homePath(), QStringLiteral("/"), QStringLiteral("/etc"), QStringLiteral("/usr/share"),
                                 QStringLiteral("/proc/self"), QString(), QStringLiteral("  ")}) {
    EXPECT_TRUE(isRefusedDeliveryRoot(refused)) << refused.toStdString();
  }
  const QString home = QDir::homePath();
  // With a home of "/home/u" the parent "/home" is checked. With "/root" the parent is "/", which
  // the list above already covers.
  if (home.count(QLatin1Char('/')) > 1) {
    EXPECT_TRUE(isRefusedDeliveryRoot(QFileInfo(home).absolutePath()));  // holds the home folder
  }
  EXPECT_FALSE(isRefusedDeliveryRoot(dir.path()));
  // A link to a system folder is judged by where it leads.
  const QString link = dir.filePath(QStringLiteral("etc-link"));
  // The link lies in a folder accepted just above, so only its target can cause the refusal.
  ASSERT_TRUE(QFile::link(QStringLiteral("/etc"), link));
  EXPECT_TRUE(isRefusedDeliveryRoot(link));
}

}  // namespace
}  // namespace zv
