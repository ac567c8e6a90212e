// A connection whose socket blocks were given back goes on as before.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <malloc.h>

#include <memory>
#include <utility>
#include <vector>

#include "service/pick_server/transport/pick_socket_blocks.h"

namespace zv {
namespace {

struct PickSocketPair {
  QTcpSocket client;
  QTcpSocket* server = nullptr;
};

std::unique_ptr<PickSocketPair> connectPickSocketPair(QTcpServer& listening) {
  auto pair = std::make_unique<PickSocketPair>();
  pair->client.connectToHost(QHostAddress::LocalHost, listening.serverPort());
  if (!QTest::qWaitFor([&] { return listening.hasPendingConnections(); }, 5000)) return nullptr;
  pair->server = listening.nextPendingConnection();
  if (!QTest::qWaitFor([&] { return pair->client.state() == QAbstractSocket::ConnectedState; }, 5000)) return nullptr;
  return pair;
}

// [count] connected pairs on a port of their own; fewer when one did not
// connect.
std::vector<std::unique_ptr<PickSocketPair>> connectPickSocketPairs(QTcpServer& listening, int count) {
  std::vector<std::unique_ptr<PickSocketPair>> pairs;
  listening.setMaxPendingConnections(count);
  if (!listening.listen(QHostAddress::LocalHost, 0)) return pairs;
  for (int i = 0; i < count; ++i) {
    auto pair = connectPickSocketPair(listening);
    if (!pair) break;
    pairs.push_back(std::move(pair));
  }
  return pairs;
}

// What one side sent, as the other read it.
QByteArray pickReceived(QTcpSocket& from, QTcpSocket& to, const QByteArray& bytes) {
  from.write(bytes);
  QByteArray got;
  const bool whole = QTest::qWaitFor(
      [&] {
        got += to.readAll();
        return got.size() >= bytes.size();
      },
      5000);
  return whole ? got : QByteArray("(not all came: ") + got + ")";
}

TEST(PickSocketBlocks, AConnectionGivenItsBlocksBackReadsWritesAndKeepsWhatWaits) {
  QTcpServer listening;
  ASSERT_TRUE(listening.listen(QHostAddress::LocalHost, 0));
  const auto pair = connectPickSocketPair(listening);
  ASSERT_TRUE(pair);
  QTcpSocket& server = *pair->server;
  EXPECT_EQ(pickReceived(pair->client, server, "one"), QByteArray("one"));
  EXPECT_EQ(pickReceived(server, pair->client, "two"), QByteArray("two"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.bytesToWrite() == 0; }, 5000));
  pickReleaseIdleBlocks(server);
  EXPECT_EQ(server.state(), QAbstractSocket::ConnectedState);
  EXPECT_EQ(server.openMode(), QIODevice::ReadWrite);
  EXPECT_EQ(pickReceived(pair->client, server, "three"), QByteArray("three"));
  EXPECT_EQ(pickReceived(server, pair->client, "four"), QByteArray("four"));

  // Bytes read but not taken yet stay for their reader.
  pair->client.write("five");
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.bytesAvailable() == 4; }, 5000));
  pickReleaseIdleBlocks(server);
  EXPECT_EQ(server.readAll(), QByteArray("five"));
  // So do bytes not written yet.
  server.write("six");
  pickReleaseIdleBlocks(server);
  EXPECT_EQ(server.bytesToWrite(), 3);
  QByteArray got;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        got += pair->client.readAll();
        return got == "six";
      },
      5000))
      << got.toStdString();

  // The guest's end is still seen.
  pair->client.disconnectFromHost();
  EXPECT_TRUE(QTest::qWaitFor([&] { return server.state() == QAbstractSocket::UnconnectedState; }, 5000));
}

TEST(PickSocketBlocks, ConnectionsThatReadAndWroteOnceHoldNoBlocksOnceGivenBack) {
  QTcpServer listening;
  constexpr int kPairs = 64;
  const std::vector<std::unique_ptr<PickSocketPair>> pairs = connectPickSocketPairs(listening, kPairs);
  ASSERT_EQ(pairs.size(), size_t(kPairs));
  for (const auto& pair : pairs) {
    QTcpSocket& server = *pair->server;
    ASSERT_EQ(pickReceived(pair->client, server, "request"), QByteArray("request"));
    ASSERT_EQ(pickReceived(server, pair->client, "answer"), QByteArray("answer"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.bytesToWrite() == 0; }, 5000));
  }
  const size_t before = mallinfo2().uordblks;
  for (const auto& pair : pairs) pickReleaseIdleBlocks(*pair->server);
  const size_t after = mallinfo2().uordblks;
  // A read block and a write block each, of 16 KB: half of that at least.
  EXPECT_GE(qint64(before) - qint64(after), qint64(kPairs) * 16 * 1024) << before << " " << after;
}

// Ended by their guests, each with the block the read that found the end
// took: given back before the sockets are freed, unless bytes still wait.
TEST(PickSocketBlocks, ConnectionsTheirGuestsEndedGiveBackTheBlockTheEndTook) {
  QTcpServer listening;
  constexpr int kPairs = 64;
  const std::vector<std::unique_ptr<PickSocketPair>> pairs = connectPickSocketPairs(listening, kPairs);
  ASSERT_EQ(pairs.size(), size_t(kPairs));
  // The last one sends a word before it ends: that stays to be read.
  pairs.back()->client.write("last");
  for (const auto& pair : pairs) pair->client.disconnectFromHost();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const auto& pair : pairs) {
          if (pair->server->state() != QAbstractSocket::UnconnectedState) return false;
        }
        return true;
      },
      5000));
  const size_t before = mallinfo2().uordblks;
  for (const auto& pair : pairs) pickReleaseEndedBlocks(*pair->server);
  const size_t after = mallinfo2().uordblks;
  EXPECT_GE(qint64(before) - qint64(after), qint64(kPairs - 1) * 8 * 1024) << before << " " << after;
  EXPECT_EQ(pairs.back()->server->readAll(), QByteArray("last"));
}

}  // namespace
}  // namespace zv
