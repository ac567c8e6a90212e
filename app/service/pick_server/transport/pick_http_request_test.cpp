// Request heads as a guest on the open internet may send them.
#include <gtest/gtest.h>

#include "service/pick_server/transport/pick_http_request.h"

namespace zv {
namespace {

QByteArray repeated(char c, int n) { return QByteArray(n, c); }

// One row of the table below. `status` stays 0 for rows that expect no refusal, which matches the
// default of PickHttpHeadRead, so it is compared for them too.
struct HeadCase {
  const char* what;
  QByteArray bytes;
  PickHttpHeadRead::Kind kind;
  int status = 0;
};

// Each row is read in a single call with the default limits. Rows that stop before a line's end
// show that a refusal does not wait for it, and the accepted rows next to them show that the
// limits do not bite too early.
TEST(PickHttpHead, RefusesPastEachLimitAsSoonAsItIsSeen) {
  PickTransportLimits limits;
  // The path alone fills the limit, so "GET /" and the version push the line past it.
  const QByteArray longUri = "GET /" + repeated('a', limits.requestLineBytes) + " HTTP/1.1\r\n\r\n";
  const QByteArray headerLine = "GET / HTTP/1.1\r\nX: " + repeated('b', limits.headerLineBytes + 100) + "\r\n\r\n";
  QByteArray manyHeaders = "GET / HTTP/1.1\r\n";
  // Numbered from 0, so the text before "X-100:" holds exactly a hundred headers, X-0 to X-99. Two
  // rows below cut there: one ends the head and is accepted, the other adds one more header and is
  // refused.
  for (int i = 0; i < 10000; ++i) manyHeaders += "X-" + QByteArray::number(i) + ": v\r\n";
  QByteArray bigHeaders = "GET / HTTP/1.1\r\n";
  // 90 times 800 is 72,000 bytes of values, in fewer headers than the hundred another row accepts,
  // so the count cannot be what refuses them.
  for (int i = 0; i < 90; ++i) bigHeaders += "X-" + QByteArray::number(i) + ": " + repeated('v', 800) + "\r\n";
  const HeadCase cases[] = {
      {"plain get", "GET /pick?x=1 HTTP/1.1\r\nHost: a\r\n\r\n", PickHttpHeadRead::kRequest},
      {"half a head waits", "GET /pick HTTP/1.1\r\nHost: a\r\n", PickHttpHeadRead::kIncomplete},
      {"long uri", longUri, PickHttpHeadRead::kRefused, 414},
      {"long uri, line not ended yet", longUri.left(limits.requestLineBytes + 10), PickHttpHeadRead::kRefused, 414},
      {"long header line", headerLine, PickHttpHeadRead::kRefused, 431},
      {"long header line, not ended yet", headerLine.left(headerLine.size() - 10), PickHttpHeadRead::kRefused, 431},
      {"ten thousand headers", manyHeaders, PickHttpHeadRead::kRefused, 431},
      {"ninety long headers", bigHeaders, PickHttpHeadRead::kRefused, 431},
      {"a hundred and one short headers", manyHeaders.left(manyHeaders.indexOf("X-100:")) + "X-100: v\r\n\r\n",
       PickHttpHeadRead::kRefused, 431},
      {"a hundred short headers", manyHeaders.left(manyHeaders.indexOf("X-100:")) + "\r\n", PickHttpHeadRead::kRequest},
      {"get with a body", "GET / HTTP/1.1\r\nContent-Length: 300000000\r\n\r\n", PickHttpHeadRead::kRefused, 413},
      {"get with a second length", "GET / HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: 5\r\n\r\n",
       PickHttpHeadRead::kRefused, 413},
      {"get chunked", "GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", PickHttpHeadRead::kRefused, 413},
      {"head with a body", "HEAD / HTTP/1.1\r\nContent-Length: 3\r\n\r\n", PickHttpHeadRead::kRefused, 413},
      {"get with an empty body", "GET / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", PickHttpHeadRead::kRequest},
      {"length that does not read", "GET / HTTP/1.1\r\nContent-Length: +5\r\n\r\n", PickHttpHeadRead::kRefused, 400},
      {"post is read, refused later", "POST / HTTP/1.1\r\nContent-Length: 300000000\r\n\r\n", PickHttpHeadRead::kRequest},
      {"absolute target", "GET http://a/ HTTP/1.1\r\n\r\n", PickHttpHeadRead::kRefused, 400},
      {"folded header", "GET / HTTP/1.1\r\nX: a\r\n b\r\n\r\n", PickHttpHeadRead::kRefused, 400},
      {"space before colon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", PickHttpHeadRead::kRefused, 400},
      {"other version", "GET / HTTP/2.0\r\n\r\n", PickHttpHeadRead::kRefused, 505},
      {"two spaces", "GET  / HTTP/1.1\r\n\r\n", PickHttpHeadRead::kRefused, 400},
  };
  for (const HeadCase& c : cases) {
    // Names the row in a failure. The checks are EXPECTs, so one bad row does not hide those after
    // it.
    SCOPED_TRACE(c.what);
    const PickHttpHeadRead read = readPickHttpHead(c.bytes, limits);
    EXPECT_EQ(read.kind, c.kind);
    EXPECT_EQ(read.status, c.status);
    if (read.kind == PickHttpHeadRead::kRefused) {
      // The reason becomes the body of the answer, so a refusal without one would tell the guest
      // nothing.
      EXPECT_FALSE(read.reason.isEmpty());
    }
  }
}

// Reads two requests out of one buffer, as a connection does when a guest sends the second before
// the first is answered, then checks how version and Connection header decide whether it stays
// open.
TEST(PickHttpHead, ReadsOneRequestOfAPipelineWithItsConnectionRule) {
  const QByteArray first = "GET /pick/api/thumb?projectId=1&t=a%2Bb HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n";
  const QByteArray bytes = first + "GET /next HTTP/1.1\r\n\r\n";
  const PickHttpHeadRead read = readPickHttpHead(bytes, {});
  ASSERT_EQ(read.kind, PickHttpHeadRead::kRequest);
  // One byte more or less would start the next read in the wrong place.
  EXPECT_EQ(read.consumed, first.size());
  EXPECT_EQ(read.request.url.path(), QStringLiteral("/pick/api/thumb"));
  // The escaped plus must stay "%2B": decoded to '+', it could later be taken for a space.
  EXPECT_EQ(read.request.url.query(QUrl::FullyEncoded), QStringLiteral("projectId=1&t=a%2Bb"));
  EXPECT_EQ(read.request.header("host"), QByteArray("a"));
  EXPECT_FALSE(read.request.keepAlive);

  const PickHttpHeadRead next = readPickHttpHead(bytes.mid(read.consumed), {});
  ASSERT_EQ(next.kind, PickHttpHeadRead::kRequest);
  // The first request's "close" does not carry over: each read starts from its own version's
  // default.
  EXPECT_TRUE(next.request.keepAlive);
  EXPECT_FALSE(readPickHttpHead("GET / HTTP/1.0\r\n\r\n", {}).request.keepAlive);
  // The header overrides the 1.0 default, whatever its case.
  EXPECT_TRUE(readPickHttpHead("GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", {}).request.keepAlive);
}

}  // namespace
}  // namespace zv
