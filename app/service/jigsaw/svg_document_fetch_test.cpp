#include "service/jigsaw/svg_document_fetch.h"

#include <gtest/gtest.h>

#include "future_error.h"
#include "online_service/backend_test_env.h"
#include "online_service/stand_in_jigsaw.h"

namespace {

using namespace zv::jigsaw;
using zv::standin::HttpResponse;

class SvgDocumentFetchTest : public zv::standin::BackendTestEnv {
 protected:
  // Waits for the future and yields its error text, so refusals can be compared as strings.
  static QString failure(const QString& url) { return zv::testing_support::awaitErrorText(fetchSvgDocument(url)); }
};

TEST_F(SvgDocumentFetchTest, FetchesOverLoopbackAndRefusesOtherAddressesFailedStatusesAndOversizedFiles) {
  const QString url = base() + zv::standin::kJigsawSvgPrefix + QStringLiteral("three_shapes.svg");
  EXPECT_TRUE(take(fetchSvgDocument(url)).contains(QStringLiteral("slot-2")));

  // The third address is loopback but has the wrong scheme, so the host alone does not admit it.
  for (const QString& refused : {QStringLiteral("http://example.com/a.svg"), QStringLiteral("file:///etc/passwd"),
                                 QStringLiteral("ftp://127.0.0.1/a.svg"), QStringLiteral("not a url")})
    EXPECT_TRUE(failure(refused).startsWith(QStringLiteral("SVG 模板地址不被允许: "))) << refused.toStdString();

  EXPECT_EQ(failure(base() + zv::standin::kJigsawSvgPrefix + QStringLiteral("gone.svg")),
            QStringLiteral("SVG 模板下载失败 (HTTP 404): ") + base() + zv::standin::kJigsawSvgPrefix +
                QStringLiteral("gone.svg"));

  const QString big = zv::standin::kJigsawSvgPrefix + QStringLiteral("big.svg");
  // One byte over the limit, the smallest body that must be refused.
  service.queueFault(big, HttpResponse::bytes(QByteArray(kMaxSvgDocumentBytes + 1, ' '), "image/svg+xml"));
  EXPECT_EQ(failure(base() + big), QStringLiteral("SVG 模板文件过大: ") + base() + big);

  const QString latin = zv::standin::kJigsawSvgPrefix + QStringLiteral("latin.svg");
  // The bytes 0xff and 0xfe occur nowhere in valid UTF-8.
  service.queueFault(latin, HttpResponse::bytes(QByteArray("<svg>\xff\xfe</svg>"), "image/svg+xml"));
  EXPECT_TRUE(failure(base() + latin).startsWith(QStringLiteral("SVG 模板不是有效的 UTF-8 文本: ")));
}

}  // namespace
