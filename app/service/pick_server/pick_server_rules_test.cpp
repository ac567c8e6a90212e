// Tokens, snapshots and the address filter of the local pick server.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "database/pp_db_fixture.h"
#include "pick/pick_service_fixture.h"
#include "service/pick_server/transport/ipv6_address.h"
#include "service/pick_server/pick_remote_token_validity.h"
#include "service/pick_server/pick_row_changes.h"
#include "service/pick_server/pick_server_service.h"
#include "service/pick_server/pick_snapshot.h"
#include "storage/app_storage.h"

namespace zv {
namespace {

using testing_support::awaitResult;

// Test bodies are not coroutines, so the task's future is waited for here and its plain value
// returned.
template <typename T>
T tokenResult(AsyncTask<T> task) {
  return awaitResult(task.future());
}

// Text that does not parse gives an empty object, so a broken snapshot shows up as missing values
// in the checks that follow.
QJsonObject parsed(const QByteArray& text) { return QJsonDocument::fromJson(text).object(); }

// A photo as the snapshot's read hands it over, stored at `orderNum`.
void addPhoto(PickSnapshotPhotos& photos, const PpImageMarks& p, qint64 orderNum = 0) {
  // The views below only point into these byte arrays, so the arrays must live until photos.add()
  // has returned.
  const QByteArray name = p.name.toUtf8();
  const QByteArray tags = p.tags.value_or(QString()).toUtf8();
  const QByteArray remark = p.remark.value_or(QString()).toUtf8();
  PpImageMarksView v;
  v.id = p.id;
  v.name = QUtf8StringView(name.constData(), name.size());
  v.width = p.width;
  v.height = p.height;
  v.status = p.status;
  v.stars = p.stars;
  v.flag = p.flag;
  v.recommended = p.recommended;
  // The view stays unset for a missing text, which keeps "no tags" apart from "empty tags".
  if (p.tags) v.tags = QUtf8StringView(tags.constData(), tags.size());
  if (p.remark) v.remark = QUtf8StringView(remark.constData(), remark.size());
  v.orderNum = orderNum;
  photos.add(v);
}

// The keys of the object that starts at `from` in `text`, in written order.
QStringList topKeys(const QByteArray& text) {
  // QJsonObject sorts its keys, so the written order can only be checked on the raw text. For
  // {"a":{"b":1},"c":"x"} the result is a and c: b closes at depth 2, and x is not followed by a
  // colon.
  QStringList keys;
  int depth = 0;
  bool inString = false;
  QByteArray current;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // The character after a backslash is taken as it is, so an escaped quote in a project name
        // does not end the string.
        current += text[++i];
      } else if (c == '"') {
        inString = false;
        // The colon must follow the quote directly, so this works on compact JSON without spaces.
        if (depth == 1 && i + 1 < text.size() && text[i + 1] == ':') keys << QString::fromUtf8(current);
      } else {
        current += c;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
      current.clear();
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return keys;
}

TEST(PickTokenValidity, PeriodsBoundariesAndUnknownCodes) {
  const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'000'000'000'000);
  const qint64 t = start.toMSecsSinceEpoch();
  struct Case {
    int code;
    // In milliseconds, codes 0 to 3 give 1, 3, 7 and 30 days, and 4 gives no end. Code 5 ends one
    // millisecond before the start, so it has expired at once. The unknown codes 7 and -2 get the
    // three days of code 1.
    std::optional<qint64> expiry;
  } cases[] = {{0, t + 86'400'000}, {1, t + 259'200'000}, {2, t + 604'800'000}, {3, t + 2'592'000'000},
               {4, std::nullopt},   {5, t - 1},           {7, t + 259'200'000}, {-2, t + 259'200'000}};
  for (const Case& c : cases) EXPECT_EQ(PickRemoteTokenValidity::expiresAtMs(c.code, start), c.expiry) << c.code;
  EXPECT_FALSE(PickRemoteTokenValidity::isExpired(t, t));  // the same millisecond still holds
  EXPECT_TRUE(PickRemoteTokenValidity::isExpired(t - 1, t));
  EXPECT_FALSE(PickRemoteTokenValidity::isExpired(std::nullopt, t));
}

TEST(PickTokenText, ThirtyTwoUrlSafeCharactersEachTimeNew) {
  const QString a = PickServerService::randomToken();
  const QString b = PickServerService::randomToken();
  EXPECT_EQ(a.size(), 32);
  // These 64 characters need no percent-encoding in a link.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{32}$")).match(a).hasMatch()) << a.toStdString();
  EXPECT_NE(a, b);
}

class PickTokens : public testing_support::PickServiceFixture {
 protected:
  // first() needs a row, so the id must belong to an existing project.
  QVariantMap projectRow(qint64 id) { return rows("SELECT * FROM pp_projects WHERE id = ?", {id}).first(); }
};

TEST_F(PickTokens, EnsureMakesOneTokenThatValidatesExactlyAndRevokingMakesANewThreeDayOne) {
  const qint64 id = addProject();
  // Before a token is made, an empty one must not count as equal to the project's missing one.
  EXPECT_FALSE(tokenResult(service->validateProjectToken(id, QString())));  // no token, empty t
  const QString token = tokenResult(service->ensureProjectToken(id));
  // Asking again must give the same text, or links already handed out would stop working.
  EXPECT_EQ(tokenResult(service->ensureProjectToken(id)), token);
  EXPECT_TRUE(tokenResult(service->validateProjectToken(id, token)));
  EXPECT_FALSE(tokenResult(service->validateProjectToken(id, token.toLower())));
  EXPECT_FALSE(tokenResult(service->validateProjectToken(id, QString())));
  EXPECT_FALSE(tokenResult(service->validateDeliveryToken(id, token)));  // the links are separate

  // Invalidate as the sharing dialog does: validity 5, an empty token.
  testing_support::settle(projects->setRemotePickTokenValidity(id, 5));
  testing_support::settle(projects->setRemotePickToken(id, QString(),
                                                       PickRemoteTokenValidity::expiresAtMs(5, QDateTime::currentDateTime())));
  EXPECT_FALSE(tokenResult(service->validateProjectToken(id, token)));
  // Taken before the token is made, this gives the lower bound for the expiry; the clock is read
  // again afterwards for the upper one. The test then holds however long the call takes.
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  const QString fresh = tokenResult(service->ensureProjectToken(id));
  EXPECT_NE(fresh, token);
  const QVariantMap row = projectRow(id);
  // The new token does not inherit code 5 from the invalidation, which would have made it expire
  // at once.
  EXPECT_EQ(row.value("remote_pick_token_validity").toInt(), 1);
  const qint64 expiry = row.value("remote_pick_token_expires_at").toLongLong();
  EXPECT_GE(expiry, before + 259'200'000);
  EXPECT_LE(expiry, QDateTime::currentMSecsSinceEpoch() + 259'200'000);
}

// Asked together (a flood's sockets attaching), a project's token is read
// once for all; a change of its row since sends later askers to a read of
// their own. What was read holds for a second, until its row changes.
TEST_F(PickTokens, ValidationsAskedTogetherShareOneReadAndItHoldsForASecondUntilTheRowChanges) {
  const qint64 id = addProject();
  const QString token = tokenResult(service->ensureProjectToken(id));
  // Once alone: the database's hook is set on its connection from then on.
  EXPECT_TRUE(tokenResult(service->validateProjectToken(id, token)));
  std::shared_ptr<PickRowChanges> changes = PickRowChanges::of(db());
  // As the database's hook notes a write of the row.
  const auto rowWritten = [&] { changes->noteRow("pp_projects", id); };
  // This drops what the validation above has read, so the count below starts with nothing held.
  rowWritten();
  // Reads are counted from here on, leaving out those made while setting up.
  const int before = service->pickTokenReads();
  const auto reads = [&] { return service->pickTokenReads() - before; };
  QList<AsyncTask<bool>> asked;
  // The ten tasks are started without waiting for any of them. The last one asks with a changed
  // token, which shows that the read is shared and not the verdict: one read must answer both yes
  // and no.
  for (int i = 0; i < 10; ++i) asked << service->validateProjectToken(id, i == 9 ? token.toLower() : token);
  EXPECT_EQ(reads(), 1);
  // The row changes while the first ten are still unawaited. The eleventh must not join their
  // read, which may have seen the old row.
  rowWritten();
  asked << service->validateProjectToken(id, token);
  EXPECT_EQ(reads(), 2);
  // Only index 9, the changed token, may fail; index 10 is the one asked after the row change.
  for (int i = 0; i < asked.size(); ++i) EXPECT_EQ(tokenResult(asked[i]), i != 9) << i;

  EXPECT_TRUE(tokenResult(service->validateProjectToken(id, token)));
  EXPECT_FALSE(tokenResult(service->validateProjectToken(id, token.toLower())));
  EXPECT_EQ(reads(), 2) << "what was read holds";
  rowWritten();
  EXPECT_TRUE(tokenResult(service->validateProjectToken(id, token)));
  EXPECT_EQ(reads(), 3) << "its row changed";
  // The wait is a little over the second for which a read holds, so this fourth read comes from
  // age alone, without a row change.
  QTest::qWait(1100);
  EXPECT_TRUE(tokenResult(service->validateProjectToken(id, token)));
  EXPECT_EQ(reads(), 4) << "a second on";
  // A stranger's made-up project: read each time, nothing kept.
  EXPECT_FALSE(tokenResult(service->validateProjectToken(id + 1000, token)));
  EXPECT_FALSE(tokenResult(service->validateProjectToken(id + 1000, token)));
  EXPECT_EQ(reads(), 6);
}

TEST_F(PickTokens, AnExpiredTokenComesBackWithANewPeriodAndAnUnknownCodeCountsAsThreeDays) {
  // The expiry of 5 is five milliseconds after the epoch, so the token is long past whatever its
  // code says.
  const qint64 id = addProject(QStringLiteral("p"), QStringLiteral("/x"),
                               {{"remote_pick_token", "old-token"}, {"remote_pick_token_expires_at", 5},
                                {"remote_pick_token_validity", 7}});
  EXPECT_FALSE(tokenResult(service->validateProjectToken(id, QStringLiteral("old-token"))));
  // Choosing seven days makes the same text valid again.
  testing_support::settle(projects->setRemotePickTokenValidity(id, 2));
  testing_support::settle(projects->setRemotePickTokenExpiresAt(
      id, PickRemoteTokenValidity::expiresAtMs(2, QDateTime::currentDateTime())));
  EXPECT_TRUE(tokenResult(service->validateProjectToken(id, QStringLiteral("old-token"))));
  // Once the token is valid again it is kept, so links sent out earlier work again.
  EXPECT_EQ(tokenResult(service->ensureProjectToken(id)), QStringLiteral("old-token"));
}

TEST_F(PickTokens, ALegacyTokenMovesIntoTheProjectOnceWithoutExpiry) {
  const qint64 id = addProject();
  const QString key = QStringLiteral("remote_pick_token_") + QString::number(id);
  // The old place is a key in the app storage, named after the project's id.
  appStorage().write(key, QStringLiteral("legacy-token"));
  EXPECT_TRUE(tokenResult(service->validateProjectToken(id, QStringLiteral("legacy-token"))));
  // Validation itself does the move: the key is gone afterwards and the token sits in the
  // project's row.
  EXPECT_FALSE(appStorage().contains(key));
  const QVariantMap row = projectRow(id);
  EXPECT_EQ(row.value("remote_pick_token").toString(), QStringLiteral("legacy-token"));
  // A null expiry means the token does not run out, as isExpired shows for nullopt.
  EXPECT_TRUE(row.value("remote_pick_token_expires_at").isNull());
}

TEST(PickSnapshot, KeysInOrderPinnedNamesAndSortedSelection) {
  PickSnapshotRows rows;
  rows.projectId = 3;
  rows.project = PpProject{};
  rows.project->name = QStringLiteral("婚礼 \"A\"");
  rows.project->pickPhase = 2;
  PpProjectSettings s;
  s.recommendPinFirst = 1;
  s.selectedUpsellPackageIds = QStringLiteral("[5,2]");
  rows.settings = s;
  // The photos go in against the expected order. IMG_9 must come before IMG_10, so numbers in
  // names compare by value: compared as plain text, "IMG_10" would come first.
  for (auto [name, rec] : {std::pair{"IMG_10", 0}, {"IMG_9", 0}, {"IMG_2", 1}}) {
    PpImageMarks p;
    p.id = rows.photos.size() + 1;
    p.name = QString::fromLatin1(name);
    p.recommended = rec;
    addPhoto(rows.photos, p);
  }
  PpProjectUpsellPackage pkg;
  pkg.id = 2;
  pkg.name = QStringLiteral("套餐");
  pkg.services = {QStringLiteral("精修")};
  rows.packages << pkg;
  const QByteArray text = composePickSnapshot(std::move(rows), 9);
  EXPECT_EQ(topKeys(text), (QStringList{"type", "projectId", "projectName", "pickPhase", "settings", "photos", "revision"}));
  const QJsonObject o = parsed(text);
  EXPECT_EQ(o.value("projectName").toString(), QStringLiteral("婚礼 \"A\""));
  QStringList names;
  for (const QJsonValue& p : o.value("photos").toArray()) names << p.toObject().value("name").toString();
  EXPECT_EQ(names, (QStringList{"IMG_2", "IMG_9", "IMG_10"}));
  const QJsonObject settings = o.value("settings").toObject();
  // The stored "[5,2]" comes out sorted as 2, 5.
  EXPECT_EQ(settings.value("selectedUpsellPackageIds").toArray(), (QJsonArray{2, 5}));
  EXPECT_EQ(settings.value("upsellPackages").toArray().first().toObject().value("services").toArray(),
            QJsonArray{QStringLiteral("精修")});
  // This cuts the settings object out of the text so that topKeys sees its keys at depth 1.
  // "settings": with its quotes and colon is 11 characters long, and the twelfth taken off is the
  // comma before "photos".
  const qsizetype settingsAt = text.indexOf("\"settings\":");
  const QByteArray settingsText = text.mid(settingsAt + 11, text.indexOf("\"photos\":") - settingsAt - 12);
  const QStringList settingKeys = topKeys(settingsText);
  EXPECT_EQ(settingKeys.first(), QStringLiteral("upsellPackages"));
  EXPECT_EQ(settingKeys.mid(settingKeys.size() - 2), (QStringList{"wmRevision", "selectedUpsellPackageIds"}));
  EXPECT_EQ(settingKeys.size(), 22);
  PpImage photo;
  photo.id = 1;
  // A patch for one photo carries neither the project's name and phase nor the settings, so a
  // change to those needs a full snapshot.
  EXPECT_EQ(topKeys(composePickPatch(3, photo, 10)),
            (QStringList{"type", "projectId", "photos", "revision"}));
}

TEST(PickSnapshot, MissingRowsRandomOrderAndBrokenSelections) {
  // b is stored before a.
  auto rowsWith = [](std::optional<PpProjectSettings> settings) {
    PickSnapshotRows rows;
    rows.projectId = 4;
    rows.settings = std::move(settings);
    PpImageMarks b;
    b.name = QStringLiteral("b");
    addPhoto(rows.photos, b, 0);
    PpImageMarks a;
    a.name = QStringLiteral("a");
    addPhoto(rows.photos, a, 1);
    return rows;
  };
  // A deleted project, without a settings row.
  QJsonObject o = parsed(composePickSnapshot(rowsWith(std::nullopt), 1));
  EXPECT_EQ(o.value("projectName").toString(), QString());
  // The fallback of -1 tells a written 0 from a missing key.
  EXPECT_EQ(o.value("pickPhase").toInt(-1), 0);
  // Without a settings row the object is still there, holding just the package list.
  EXPECT_EQ(o.value("settings").toObject().keys(), QStringList{"upsellPackages"});
  EXPECT_EQ(o.value("photos").toArray().first().toObject().value("name").toString(), QStringLiteral("a"));

  PpProjectSettings random;
  // With randomOrder set, the photos follow their stored position, so b comes first.
  random.randomOrder = 1;
  random.selectedUpsellPackageIds = QStringLiteral("not json");
  o = parsed(composePickSnapshot(rowsWith(random), 2));
  EXPECT_EQ(o.value("photos").toArray().first().toObject().value("name").toString(), QStringLiteral("b"));
  // A selection that cannot be read becomes an empty array and does not spoil the rest of the
  // snapshot.
  EXPECT_EQ(o.value("settings").toObject().value("selectedUpsellPackageIds").toArray(), QJsonArray{});
}

// A large shoot's photos are composed in blocks on several threads; the
// text must still be one array of every photo, in order, each whole.
TEST(PickSnapshot, AFiveThousandPhotoSnapshotIsEveryPhotoOnceInNameOrder) {
  PickSnapshotRows rows;
  rows.projectId = 5;
  // Photos are added from 5000 down to 1, so the rising order below must come from sorting.
  for (int i = 5000; i >= 1; --i) {
    PpImageMarks p;
    p.id = i;
    p.name = QStringLiteral("IMG_%1.jpg").arg(i);
    // Stars follow from the id, so a photo joined with another's values would show: photo 5000
    // must have 5000 % 6 = 2.
    p.stars = i % 6;
    // Every seventh photo has tags with quotes in them, which must be escaped for the whole text
    // to parse.
    if (i % 7 == 0) p.tags = QStringLiteral("[\"精修\"]");
    addPhoto(rows.photos, p);
  }
  const QJsonArray photos = parsed(composePickSnapshot(std::move(rows), 3)).value("photos").toArray();
  ASSERT_EQ(photos.size(), 5000);
  for (int i = 0; i < 5000; ++i) {
    const QJsonObject p = photos[i].toObject();
    ASSERT_EQ(p.value("id").toInteger(), i + 1) << "at " << i;
    ASSERT_EQ(p.value("name").toString(), QStringLiteral("IMG_%1.jpg").arg(i + 1));
    ASSERT_EQ(p.value("stars").toInt(), (i + 1) % 6);
    // Photos with and without tags have the same ten keys, so a missing value does not drop its
    // key.
    ASSERT_EQ(p.keys().size(), 10);
  }
}

TEST(PickSnapshot, WatermarkRevisionFollowsEachOfItsColumns) {
  PpPickRules base;
  const qint64 r = pickWmRevision(base);
  EXPECT_EQ(pickWmRevision(base), r);
  // Below 2^53 a page's JavaScript number holds the revision exactly; above it two revisions could
  // round to the same value.
  EXPECT_LT(r, qint64(1) << 53);
  // Each entry changes one column to something other than its default. A value equal to the
  // default would leave the revision as it was and fail the check.
  std::vector<std::function<void(PpPickRules&)>> changes = {
      [](PpPickRules& x) { x.wmEnabled = 1; },        [](PpPickRules& x) { x.wmType = 1; },
      [](PpPickRules& x) { x.wmLayout = 1; },         [](PpPickRules& x) { x.wmGridIndex = 2; },
      [](PpPickRules& x) { x.wmOpacity = 31; },       [](PpPickRules& x) { x.wmText = QStringLiteral("样片"); },
      [](PpPickRules& x) { x.wmTextColor = 0xFF000000LL; }, [](PpPickRules& x) { x.wmImageFile = QStringLiteral("wm_custom.png"); }};
  for (size_t i = 0; i < changes.size(); ++i) {
    // Every change starts again from the base, so a column left out of the revision cannot hide
    // behind an earlier change.
    PpPickRules changed = base;
    changes[i](changed);
    EXPECT_NE(pickWmRevision(changed), r) << i;
  }
}

TEST(PickServerAddress, GlobalUnicastFilterAndTextOrder) {
  // In turn these are loopback, link-local in both letter cases, unique local from both halves of
  // fc00::/7, and an IPv4 address.
  const char* refused[] = {"::1", "fe80::1", "FE80::fc:ff:fe00:1", "fd00::2", "fc00::7", "192.168.1.2"};
  for (const char* a : refused) EXPECT_FALSE(isGlobalUnicastIpv6ForQr(QHostAddress(QString::fromLatin1(a)))) << a;
  EXPECT_TRUE(isGlobalUnicastIpv6ForQr(QHostAddress(QStringLiteral("2001:db8::5"))));

  // The fake list stands in for the machine's own addresses, so the result does not depend on
  // where the test runs.
  setNetworkAddressListerForTesting([] {
    return QList<QHostAddress>{QHostAddress(QStringLiteral("::1")), QHostAddress(QStringLiteral("fe80::1")),
                               QHostAddress(QStringLiteral("fd00::2")), QHostAddress(QStringLiteral("fc00::3"))};
  });
  EXPECT_FALSE(pickPreferredGlobalIpv6().has_value());
  setNetworkAddressListerForTesting([] {
    return QList<QHostAddress>{QHostAddress(QStringLiteral("240e:3b0::7")), QHostAddress(QStringLiteral("2409:8a00::5"))};
  });
  // The second address listed wins because the texts are compared: "2409" sorts before "240e", as
  // 9 comes before e.
  EXPECT_EQ(pickPreferredGlobalIpv6(), QHostAddress(QStringLiteral("2409:8a00::5")));
  EXPECT_TRUE(pickCheckGlobalIpv6().read);
  // A lister that throws must not reach the caller. The result is no address, and the read flag
  // keeps this apart from a list that was read but held none.
  setNetworkAddressListerForTesting([]() -> QList<QHostAddress> { throw std::runtime_error("no interfaces"); });
  EXPECT_FALSE(pickPreferredGlobalIpv6().has_value());
  EXPECT_FALSE(pickCheckGlobalIpv6().read) << "unread, not read as none";
  // The lister is shared state, so a fake one left in place would leak into later tests of the
  // same process.
  setNetworkAddressListerForTesting({});
}

}  // namespace
}  // namespace zv
