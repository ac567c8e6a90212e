/*
 * Writes doubles as their shortest round-trip text and reads decimal and integer texts back,
 * giving an empty optional for a text it refuses. The writer gets its digits from std::to_chars
 * and only decides where the point, the padding zeros and the exponent go. Both readers trim first
 * and deal with the sign before converting.
 */
#include "utils/number_text.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace zv {

QString formatShortestDouble(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
  if (value == 0) return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

  // Shortest round-trip digits in scientific form: [-]d[.ddd]e[+-]xx.
  char buffer[64];
  // NaN and infinity have to be gone by here: their text has no 'e', and the digit loop and the
  // exponent are both located by it.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string sci(buffer, ec == std::errc() ? end : buffer);
  const bool negative = sci.front() == '-';
  const std::size_t ePos = sci.find('e');
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < ePos; ++i) {
    if (sci[i] != '.') digits.push_back(sci[i]);
  }
  const int k = int(digits.size());
  // For 123.456 the buffer holds 1.23456e+02, so the digits are 123456, k is 6 and n is 3: the
  // point goes after the third digit.
  const int n = std::atoi(sci.c_str() + ePos + 1) + 1;  // value = 0.digits x 10^n

  std::string out = negative ? "-" : "";
  if (k <= n && n <= 21) {
    out += digits + std::string(std::size_t(n - k), '0') + ".0";
  } else if (0 < n && n <= 21) {
    out += digits.substr(0, std::size_t(n)) + "." + digits.substr(std::size_t(n));
  } else if (-6 < n && n <= 0) {
    // 1e-6 has n = -5 and gets five zeros, 0.000001; 1e-7 has n = -6 and takes the exponential
    // branch.
    out += "0." + std::string(std::size_t(-n), '0') + digits;
  } else {
    out += digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    const int e = n - 1;
    out += e < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(e));
  }
  return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

std::optional<double> parseDecimalDouble(QStringView text) {
  static const QRegularExpression decimal(
      QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
  const QString t = text.trimmed().toString();
  if (t.isEmpty()) return std::nullopt;
  const bool negative = t.startsWith(QLatin1Char('-'));
  const QStringView body = (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) ? QStringView(t).mid(1)
                                                                                               : QStringView(t);
  if (body == QLatin1String("NaN")) return std::nan("");
  if (body == QLatin1String("Infinity")) return negative ? -HUGE_VAL : HUGE_VAL;
  // The pattern also keeps out spellings such as "inf", which std::from_chars would accept.
  if (!decimal.match(t).hasMatch()) return std::nullopt;
  const std::string s = t.toStdString();
  double v = 0;
  // std::from_chars takes a leading minus but not a plus, so the plus is stepped over.
  const char* first = s.data() + (s.front() == '+' ? 1 : 0);
  const auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), v);
  if (ptr != s.data() + s.size()) return std::nullopt;
  // Out of range: the nearest value, as a script engine's reader gives.
  if (ec == std::errc::result_out_of_range) return std::strtod(s.c_str(), nullptr);
  if (ec != std::errc()) return std::nullopt;
  return v;
}

std::optional<qint64> parseIntegerText(QStringView text) {
  QString t = text.trimmed().toString();
  bool negative = false;
  if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
    negative = t.front() == QLatin1Char('-');
    t.remove(0, 1);
  }
  int base = 10;
  if (t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("0X"))) {
    base = 16;
    t.remove(0, 2);
  }
  if (t.isEmpty() || t.front() == QLatin1Char('+') || t.front() == QLatin1Char('-')) return std::nullopt;
  bool ok = false;
  // Read unsigned because the lowest qint64 has a magnitude of 2^63, one more than the highest
  // qint64 can hold.
  const qulonglong magnitude = t.toULongLong(&ok, base);
  if (!ok) return std::nullopt;
  constexpr qulonglong kMax = qulonglong(std::numeric_limits<qint64>::max());
  if (negative) {
    if (magnitude > kMax + 1) return std::nullopt;
    // That magnitude cannot be made a qint64 and then negated, so the minimum is returned
    // directly.
    return magnitude == kMax + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
  }
  if (magnitude > kMax) return std::nullopt;
  return qint64(magnitude);
}

}  // namespace zv
