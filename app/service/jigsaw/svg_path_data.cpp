/*
 * Turns SVG path text into a QPainterPath in one pass. A small tokenizer hands out letters,
 * numbers and arc flags, and the parser loop keeps the current point, the subpath start and the
 * last control point, from which relative and smooth commands are resolved. Arcs are converted to
 * cubic curves on the way. A missing number or unknown letter ends the parse with no path at all,
 * so callers get no partial outline.
 */
#include "service/jigsaw/svg_path_data.h"

#include <QPointF>
#include <QTransform>

#include <cmath>

namespace zv::jigsaw {

namespace {

// A cursor over the text. It keeps only a reference, so the string must outlive it.
class SvgPathTokens {
 public:
  explicit SvgPathTokens(const QString& s) : s_(s) {}

  void skipSeparators() {
    while (i_ < s_.size() && (s_[i_].isSpace() || s_[i_] == QLatin1Char(','))) ++i_;
  }
  bool atEnd() {
    skipSeparators();
    return i_ >= s_.size();
  }
  // `e` and `E` are left out because they belong to exponents and name no path command.
  bool atCommand() {
    skipSeparators();
    return i_ < s_.size() && s_[i_].isLetter() && s_[i_] != QLatin1Char('e') && s_[i_] != QLatin1Char('E');
  }
  // Reads without a bounds check, so call it only after atCommand() has returned true, which also
  // skips the separators.
  QChar command() { return s_[i_++]; }

  // Takes the longest number at the cursor, which is how unseparated values split: `10-20` gives
  // 10 and -20, and `.5.5` gives 0.5 twice. When no digit is found the cursor goes back to where
  // the number began.
  std::optional<double> number() {
    skipSeparators();
    const qsizetype start = i_;
    auto digits = [&] {
      const qsizetype d = i_;
      while (i_ < s_.size() && s_[i_].isDigit()) ++i_;
      return i_ > d;
    };
    if (i_ < s_.size() && (s_[i_] == QLatin1Char('+') || s_[i_] == QLatin1Char('-'))) ++i_;
    bool any = digits();
    if (i_ < s_.size() && s_[i_] == QLatin1Char('.')) {
      ++i_;
      any = digits() || any;
    }
    if (!any) {
      i_ = start;
      return std::nullopt;
    }
    if (i_ < s_.size() && (s_[i_] == QLatin1Char('e') || s_[i_] == QLatin1Char('E'))) {
      const qsizetype e = i_++;
      if (i_ < s_.size() && (s_[i_] == QLatin1Char('+') || s_[i_] == QLatin1Char('-'))) ++i_;
      // An `e` without digits after it is not an exponent, so the cursor returns to it and the
      // number ends before it.
      if (!digits()) i_ = e;
    }
    bool ok = false;
    const double v = s_.mid(start, i_ - start).toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
  }

  // An arc flag: a single 0 or 1, which may be written without a separator.
  std::optional<bool> flag() {
    skipSeparators();
    if (i_ < s_.size() && (s_[i_] == QLatin1Char('0') || s_[i_] == QLatin1Char('1'))) return s_[i_++] == QLatin1Char('1');
    return std::nullopt;
  }

 private:
  const QString& s_;
  qsizetype i_ = 0;
};

// An elliptical arc from the current point as cubic curves (the endpoint
// form of the SVG arc, turned into its centre form).
void svgArcTo(QPainterPath& path, QPointF p0, double rx, double ry, double angle, bool large, bool sweep, QPointF p1) {
  if (p0 == p1) return;
  rx = std::fabs(rx), ry = std::fabs(ry);
  if (rx == 0 || ry == 0) {
    path.lineTo(p1);
    return;
  }
  const double phi = angle * M_PI / 180.0, c = std::cos(phi), s = std::sin(phi);
  // Half the chord, next turned into the ellipse's own axes, so that the centre can be found
  // without the rotation.
  const double dx = (p0.x() - p1.x()) / 2, dy = (p0.y() - p1.y()) / 2;
  const double x1 = c * dx + s * dy, y1 = -s * dx + c * dy;
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  // Radii too small to span the two points grow until they just do: radius 10 over a chord of 100
  // gives lambda 25, so both become 50.
  if (lambda > 1) rx *= std::sqrt(lambda), ry *= std::sqrt(lambda);
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // Rounding can push the quotient slightly below zero, and the square root would then be NaN.
  double k = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
  // Two ellipses pass through both points; the sign of k picks the centre that suits the two
  // flags.
  if (large == sweep) k = -k;
  const double cx1 = k * rx * y1 / ry, cy1 = -k * ry * x1 / rx;
  const double cx = c * cx1 - s * cy1 + (p0.x() + p1.x()) / 2, cy = s * cx1 + c * cy1 + (p0.y() + p1.y()) / 2;
  auto angleOf = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double t1 = angleOf(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
  double dt = angleOf((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
  // atan2 gives the shorter turn, so a full turn is added or taken away when its direction
  // disagrees with `sweep`.
  if (!sweep && dt > 0) dt -= 2 * M_PI;
  if (sweep && dt < 0) dt += 2 * M_PI;
  // Each curve covers at most a quarter turn, where a cubic follows an ellipse closely; a turn of
  // 100 degrees takes two.
  const int segments = int(std::ceil(std::fabs(dt) / (M_PI / 2)));
  const double step = dt / segments, alpha = 4.0 / 3.0 * std::tan(step / 4);
  auto point = [&](double t, double ox, double oy) {
    const double ex = rx * std::cos(t) + ox, ey = ry * std::sin(t) + oy;
    return QPointF(c * ex - s * ey + cx, s * ex + c * ey + cy);
  };
  double t = t1;
  for (int i = 0; i < segments; ++i) {
    const double t2 = t + step;
    const QPointF c1 = point(t, -alpha * rx * std::sin(t), alpha * ry * std::cos(t));
    const QPointF c2 = point(t2, alpha * rx * std::sin(t2), -alpha * ry * std::cos(t2));
    // The last curve ends on the given point itself, so rounding leaves no gap before the next
    // segment.
    const QPointF end = i + 1 == segments ? p1 : point(t2, 0, 0);
    path.cubicTo(c1, c2, end);
    t = t2;
  }
}

}  // namespace

std::optional<QPainterPath> parseSvgPathData(const QString& data) {
  QPainterPath path;
  SvgPathTokens in(data);
  QPointF cur, start, lastControl;
  QChar lastCommand;
  while (!in.atEnd()) {
    if (!in.atCommand()) return std::nullopt;
    const QChar cmd = in.command();
    const bool rel = cmd.isLower();
    const char op = char(cmd.toUpper().toLatin1());
    // Offsets from `cur` when relative. `cur` moves only after a whole segment is read, so both
    // control points and the end count from the segment's start.
    auto pt = [&](double x, double y) { return rel ? cur + QPointF(x, y) : QPointF(x, y); };
    bool first = true;
    // One letter may be followed by several argument sets, so the body repeats until the next
    // letter or the end.
    do {
      // Takes no arguments and leaves the inner loop, so a number after it, as in `z 5`, is
      // malformed.
      if (op == 'Z') {
        path.closeSubpath();
        cur = start;
        lastCommand = cmd;
        break;
      }
      auto n = [&]() { return in.number(); };
      QChar effective = cmd;
      switch (op) {
        case 'M':
        case 'L': {
          auto x = n(), y = n();
          if (!x || !y) return std::nullopt;
          cur = pt(*x, *y);
          // Only the first pair after M moves; later pairs draw lines, so `m1 1 2 2 3 3` ends at
          // (6, 6).
          if (op == 'M' && first) {
            path.moveTo(cur);
            start = cur;
            effective = rel ? QLatin1Char('l') : QLatin1Char('L');
          } else {
            path.lineTo(cur);
          }
          break;
        }
        case 'H':
        case 'V': {
          auto v = n();
          if (!v) return std::nullopt;
          if (op == 'H') cur.setX(rel ? cur.x() + *v : *v);
          else cur.setY(rel ? cur.y() + *v : *v);
          path.lineTo(cur);
          break;
        }
        case 'C':
        case 'S': {
          QPointF c1;
          if (op == 'C') {
            auto x1 = n(), y1 = n();
            if (!x1 || !y1) return std::nullopt;
            c1 = pt(*x1, *y1);
          } else {
            const char prev = char(lastCommand.toUpper().toLatin1());
            // Mirrors the previous control point through the current point, for a smooth join: at
            // (10, 0) with control (10, 10) it gives (10, -10). After any command but C or S there
            // is nothing to mirror.
            c1 = prev == 'C' || prev == 'S' ? 2 * cur - lastControl : cur;
          }
          auto x2 = n(), y2 = n(), x = n(), y = n();
          if (!x2 || !y2 || !x || !y) return std::nullopt;
          const QPointF c2 = pt(*x2, *y2), end = pt(*x, *y);
          path.cubicTo(c1, c2, end);
          lastControl = c2;
          cur = end;
          break;
        }
        case 'Q':
        case 'T': {
          QPointF c1;
          if (op == 'Q') {
            auto x1 = n(), y1 = n();
            if (!x1 || !y1) return std::nullopt;
            c1 = pt(*x1, *y1);
          } else {
            const char prev = char(lastCommand.toUpper().toLatin1());
            c1 = prev == 'Q' || prev == 'T' ? 2 * cur - lastControl : cur;
          }
          auto x = n(), y = n();
          if (!x || !y) return std::nullopt;
          const QPointF end = pt(*x, *y);
          path.quadTo(c1, end);
          // For T this stores the mirrored point, so a run of T commands keeps alternating from
          // it.
          lastControl = c1;
          cur = end;
          break;
        }
        case 'A': {
          auto rx = n(), ry = n(), angle = n();
          auto large = in.flag(), sweep = in.flag();
          auto x = n(), y = n();
          if (!rx || !ry || !angle || !large || !sweep || !x || !y) return std::nullopt;
          const QPointF end = pt(*x, *y);
          svgArcTo(path, cur, *rx, *ry, *angle, *large, *sweep, end);
          cur = end;
          break;
        }
        default:
          return std::nullopt;
      }
      lastCommand = effective;
      first = false;
    } while (!in.atEnd() && !in.atCommand());
  }
  return path;
}

}  // namespace zv::jigsaw
