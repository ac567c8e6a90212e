/*
 * Turns the bytes a connection has buffered into one request, a refusal or a wait for more.
 * readPickHttpHead starts from the front of the buffer at each call and keeps nothing between
 * calls, so its caller adds bytes and calls again until a head is whole. The helpers cut lines,
 * check names and rule out bodies, and a failed check returns at once with the status and short
 * body to send.
 */
#include "service/pick_server/transport/pick_http_request.h"

namespace zv {

namespace {

PickHttpHeadRead refused(int status, const char* reason) {
  PickHttpHeadRead r;
  r.kind = PickHttpHeadRead::kRefused;
  r.status = status;
  r.reason = QByteArray(reason);
  return r;
}

bool isTokenChar(char c) {
  // Plain ranges, so a byte above 127, negative where char is signed, simply fails them.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(const QByteArray& s) {
  // An empty name is no token: " / HTTP/1.1" splits into three parts, and only this turns its
  // empty method away.
  if (s.isEmpty()) return false;
  for (char c : s) {
    if (!isTokenChar(c)) return false;
  }
  return true;
}

// The end of the line starting at `from` (the index of its '\n'), or -1.
qsizetype lineEnd(const QByteArray& b, qsizetype from) { return b.indexOf('\n', from); }

QByteArray lineAt(const QByteArray& b, qsizetype from, qsizetype end) {
  qsizetype stop = end;
  // Takes off one '\r', so lines may end in "\r\n" or a bare '\n'. The check against `from` keeps
  // an empty line from looking at the byte before it.
  if (stop > from && b[stop - 1] == '\r') --stop;
  return b.mid(from, stop - from);
}

// Content-Length and Transfer-Encoding: a GET may carry neither a length
// above zero nor a coding, and a length that does not read is refused.
std::optional<PickHttpHeadRead> bodyRefusal(const PickHttpRequest& r) {
  if (r.header("transfer-encoding")) return refused(413, "body not allowed");
  // Walks the headers itself, since header() stops at the first match and a 0 followed by a 5
  // would pass.
  for (const auto& [name, length] : r.headers) {
    if (name != "content-length") continue;
    if (length.isEmpty()) return refused(400, "bad length");
    for (char c : length) {
      if (c < '0' || c > '9') return refused(400, "bad length");
    }
    // Compares digits instead of converting them, so no length can overflow: "000" passes, "10"
    // has one zero in two digits and is refused.
    if (length.count('0') != length.size()) return refused(413, "body not allowed");
  }
  return std::nullopt;
}

}  // namespace

bool pickHttpListHasToken(const QByteArray& list, const char* token) {
  for (const QByteArray& part : list.split(',')) {
    // Compares whole elements: "Keep-Alive, x" holds "keep-alive", but "closed" does not hold
    // "close".
    if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// Gives the first header of that name. The comparison is exact, so a name passed with a capital
// finds nothing.
std::optional<QByteArray> PickHttpRequest::header(const QByteArray& lowerName) const {
  for (const auto& [name, value] : headers) {
    if (name == lowerName) return value;
  }
  return std::nullopt;
}

PickHttpHeadRead readPickHttpHead(const QByteArray& buffer, const PickTransportLimits& limits) {
  // Blank lines before a request are allowed.
  qsizetype start = 0;
  while (start < buffer.size() && (buffer[start] == '\r' || buffer[start] == '\n')) ++start;
  const qsizetype firstEnd = lineEnd(buffer, start);
  if (firstEnd < 0) {
    // An unended line exactly at the limit still waits; one byte more is refused.
    if (buffer.size() - start > limits.requestLineBytes) return refused(414, "uri too long");
    return {};
  }
  if (firstEnd - start > limits.requestLineBytes) return refused(414, "uri too long");
  const QList<QByteArray> parts = lineAt(buffer, start, firstEnd).split(' ');
  if (parts.size() != 3 || !isToken(parts[0]) || !parts[1].startsWith('/')) return refused(400, "bad request");
  PickHttpRequest request;
  request.method = parts[0];
  if (parts[2] == "HTTP/1.1") {
    request.keepAlive = true;
  } else if (parts[2] == "HTTP/1.0") {
    request.keepAlive = false;
  } else {
    return refused(505, "version");
  }
  request.url = QUrl::fromEncoded(parts[1], QUrl::StrictMode);
  if (!request.url.isValid() || !request.url.isRelative()) return refused(400, "bad request");

  qsizetype at = firstEnd + 1;
  for (;;) {
    const qsizetype end = lineEnd(buffer, at);
    const qsizetype lineBytes = (end < 0 ? buffer.size() : end) - at;
    // Both limits come before the wait for the line's end, so an endless line cannot keep the
    // buffer growing.
    if (lineBytes > limits.headerLineBytes) return refused(431, "header too large");
    // Counted from the first header, earlier line ends included: after "A: 1\r\n" (6 bytes), "B:
    // 2\r" makes 11.
    if (at + lineBytes - (firstEnd + 1) > limits.headerBytes) return refused(431, "headers too large");
    if (end < 0) return {};
    const QByteArray line = lineAt(buffer, at, end);
    at = end + 1;
    if (line.isEmpty()) break;
    const qsizetype colon = line.indexOf(':');
    // No folded lines and no space before the colon: either lets two
    // readers of one request see different headers.
    if (colon <= 0 || !isToken(line.left(colon))) return refused(400, "bad header");
    // Checked before appending, so exactly `headerCount` headers are accepted.
    if (request.headers.size() >= limits.headerCount) return refused(431, "too many headers");
    request.headers.append({line.left(colon).toLower(), line.mid(colon + 1).trimmed()});
  }
  if (request.method == "GET" || request.method == "HEAD") {
    if (std::optional<PickHttpHeadRead> refusal = bodyRefusal(request)) return *refusal;
  }
  // The version set the default above; this header may turn it either way.
  if (const std::optional<QByteArray> connection = request.header("connection")) {
    if (pickHttpListHasToken(*connection, "close")) request.keepAlive = false;
    if (pickHttpListHasToken(*connection, "keep-alive")) request.keepAlive = true;
  }
  PickHttpHeadRead read;
  read.kind = PickHttpHeadRead::kRequest;
  read.request = std::move(request);
  // An index from the buffer's start, so it also covers skipped blank lines and the empty line
  // ending the head. What follows is the next pipelined request.
  read.consumed = at;
  return read;
}

}  // namespace zv
