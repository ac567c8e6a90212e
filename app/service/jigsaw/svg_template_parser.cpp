/*
 * Reads a template's canvas size and its photo slots out of SVG text. The XML becomes a small
 * tree, which is then searched twice: first for clip paths, then, for slot numbers still free, for
 * plain shapes. Each outline is mapped through the transforms of its element and ancestors into
 * canvas units, and the slots are sorted by number at the end. Bad numbers mostly fall back to
 * defaults, while broken XML, a DTD or malformed path data yields no geometry.
 */
#include "service/jigsaw/svg_template_parser.h"

#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "service/jigsaw/svg_path_data.h"

namespace zv::jigsaw {

namespace {

// A small element tree: the parser needs ancestors and direct children.
struct SvgTemplateNode {
  QString name;       // as written, prefix included
  QString localName;
  QXmlStreamAttributes attributes;
  // Does not own. Children sit behind unique_ptr, so a node keeps its address when the vector
  // grows and these pointers stay valid.
  SvgTemplateNode* parent = nullptr;
  std::vector<std::unique_ptr<SvgTemplateNode>> children;

  QString attr(const char* key) const {
    for (const auto& a : attributes)
      if (a.qualifiedName() == QLatin1String(key)) return a.value().toString();
    return {};
  }
  bool hasAttr(const char* key) const {
    for (const auto& a : attributes)
      if (a.qualifiedName() == QLatin1String(key)) return true;
    return false;
  }
  // 0 for an absent or unreadable value; a unit makes it unreadable, so `10px` counts as 0.
  double number(const char* key) const {
    bool ok = false;
    const double v = attr(key).trimmed().toDouble(&ok);
    return ok ? v : 0.0;
  }
};

// The returned node is a nameless holder above the document element. `at` is the innermost open
// element, so new nodes hang below it and an end tag steps back up.
std::unique_ptr<SvgTemplateNode> readSvgTree(const QString& text) {
  QXmlStreamReader xml(text);
  auto root = std::make_unique<SvgTemplateNode>();
  SvgTemplateNode* at = root.get();
  while (!xml.atEnd()) {
    switch (xml.readNext()) {
      case QXmlStreamReader::DTD:
        return nullptr;
      case QXmlStreamReader::StartElement: {
        auto node = std::make_unique<SvgTemplateNode>();
        node->name = xml.qualifiedName().toString();
        node->localName = xml.name().toString();
        node->attributes = xml.attributes();
        node->parent = at;
        SvgTemplateNode* raw = node.get();
        at->children.push_back(std::move(node));
        at = raw;
        break;
      }
      case QXmlStreamReader::EndElement:
        at = at->parent;
        break;
      default:
        break;
    }
  }
  // The reader stops at the first error, so a truncated or mismatched document is noticed only
  // here, and the part already built is dropped.
  if (xml.hasError() || root->children.empty()) return nullptr;
  return root;
}

// Appends depth first, a parent before its children, which is document order. It compares the name
// with its prefix, so `svg:rect` is not found as `rect`. The pointers live only as long as the
// tree.
void collectSvgElements(SvgTemplateNode* node, const QString& name, QList<SvgTemplateNode*>& out) {
  for (auto& c : node->children) {
    if (c->name == name) out.append(c.get());
    collectSvgElements(c.get(), name, out);
  }
}

const QRegularExpression& svgSeparators() {
  static const QRegularExpression re(QStringLiteral("[\\s,]+"));
  return re;
}

// An unreadable piece becomes 0 and keeps its place, so later values do not shift: `0,x,5` gives
// 0, 0, 5.
QList<double> svgNumbers(const QString& text) {
  QList<double> out;
  for (const QString& piece : text.split(svgSeparators(), Qt::SkipEmptyParts)) {
    bool ok = false;
    const double v = piece.toDouble(&ok);
    out.append(ok ? v : 0.0);
  }
  return out;
}

QTransform svgAccumulatedTransform(const SvgTemplateNode* node) {
  QTransform t;
  // The element's own transform acts first, the outermost ancestor's last.
  for (const SvgTemplateNode* n = node; n && n->parent; n = n->parent) {
    const QString text = n->attr("transform");
    // QTransform applies the left factor first. With translate(5,0) on a shape inside a scale(2)
    // group, (1, 1) goes to (6, 1) and then to (12, 2). The holder node has no parent and ends the
    // loop.
    if (!text.trimmed().isEmpty()) t = t * parseSvgTransform(text);
  }
  return t;
}

// The element's outline; none for malformed path data.
std::optional<QPainterPath> svgShapePath(const SvgTemplateNode& n, const QString& kind) {
  QPainterPath p;
  if (kind == QLatin1String("path")) return parseSvgPathData(n.attr("d"));
  if (kind == QLatin1String("rect")) {
    p.addRect(QRectF(n.number("x"), n.number("y"), n.number("width"), n.number("height")));
  } else if (kind == QLatin1String("circle")) {
    const double r = n.number("r");
    p.addEllipse(QPointF(n.number("cx"), n.number("cy")), r, r);
  } else if (kind == QLatin1String("ellipse")) {
    p.addEllipse(QPointF(n.number("cx"), n.number("cy")), n.number("rx"), n.number("ry"));
  } else if (kind == QLatin1String("polygon") || kind == QLatin1String("polyline")) {
    const QList<double> v = svgNumbers(n.attr("points"));
    // Fewer than two points give an empty outline, not a failure, so the slot is still listed.
    if (v.size() < 4) return p;
    p.moveTo(v[0], v[1]);
    // An odd number left at the end is ignored.
    for (qsizetype i = 2; i + 1 < v.size(); i += 2) p.lineTo(v[i], v[i + 1]);
    if (kind == QLatin1String("polygon")) p.closeSubpath();
  }
  return p;
}

// `slot-12` gives 12; `slot-a` gives the fallback.
int svgSlotNumber(const QString& id, int fallback) {
  bool ok = false;
  const int n = id.mid(id.indexOf(QLatin1String("slot-")) + 5).toInt(&ok);
  return ok ? n : fallback;
}

}  // namespace

// Splits on blanks and commas and reads the third and fourth values as whole numbers. Each side
// falls back on its own: `0 0 1080.5 1920` gives 1200 × 1920.
QSize svgViewBoxSize(const QString& viewBox) {
  const QStringList parts = viewBox.split(svgSeparators(), Qt::SkipEmptyParts);
  if (parts.size() < 4) return {1200, 1200};
  bool okW = false, okH = false;
  const int w = parts[2].toInt(&okW), h = parts[3].toInt(&okH);
  return {okW ? w : 1200, okH ? h : 1200};
}

QTransform parseSvgTransform(const QString& text) {
  static const QRegularExpression fn(QStringLiteral("(\\w+)\\s*\\(([^)]*)\\)"));
  QTransform total;
  for (auto it = fn.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    const QString name = m.captured(1).toLower();
    const QList<double> a = svgNumbers(m.captured(2));
    auto arg = [&](int i, double d) { return i < a.size() ? a[i] : d; };
    QTransform f;
    if (name == QLatin1String("translate")) {
      f.translate(arg(0, 0), arg(1, 0));
    } else if (name == QLatin1String("scale")) {
      const double sx = arg(0, 1);
      // A single argument scales both axes.
      f.scale(sx, arg(1, sx));
    } else if (name == QLatin1String("rotate")) {
      const double r = arg(0, 0) * M_PI / 180.0;
      const QTransform rot(std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0);
      if (a.size() < 3) {
        f = rot;
      } else {
        // Moves the centre to the origin, turns, and moves back: rotate(90 50 50) takes (100, 50)
        // to (50, 0), (0, 50) and finally (50, 100).
        f = QTransform::fromTranslate(-a[1], -a[2]) * rot * QTransform::fromTranslate(a[1], a[2]);
      }
    } else if (name == QLatin1String("skewx")) {
      f = QTransform(1, 0, std::tan(arg(0, 0) * M_PI / 180.0), 1, 0, 0);
    } else if (name == QLatin1String("skewy")) {
      f = QTransform(1, std::tan(arg(0, 0) * M_PI / 180.0), 0, 1, 0, 0);
    } else if (name == QLatin1String("matrix") && a.size() >= 6) {
      f = QTransform(a[0], a[1], a[2], a[3], a[4], a[5]);
    }
    // Written left to right, applied right to left.
    total = f * total;
  }
  return total;
}

// `photoCount` is tested after each slot is added, in both passes, so it stops a pass but does not
// strictly cap the result.
std::optional<SvgTemplateGeometry> parseSvgTemplate(const QString& svgText, int photoCount) {
  const auto tree = readSvgTree(svgText);
  if (!tree) return std::nullopt;
  SvgTemplateGeometry g;
  const SvgTemplateNode& root = *tree->children.front();
  const QString viewBox = root.attr("viewBox");
  const QSize size = viewBox.isEmpty() ? QSize(1200, 1200) : svgViewBoxSize(viewBox);
  g.width = size.width();
  g.height = size.height();

  QList<SvgTemplateNode*> clips;
  collectSvgElements(tree.get(), QStringLiteral("clipPath"), clips);
  for (SvgTemplateNode* clip : clips) {
    const QString id = clip->attr("id");
    if (!id.startsWith(QLatin1String("slot-"))) continue;
    QPainterPath slotPath;
    for (auto& child : clip->children) {
      const QString& kind = child->localName;
      // Only direct children of these four kinds count; a polygon or a group inside the clip path
      // is skipped.
      if (kind != QLatin1String("path") && kind != QLatin1String("rect") && kind != QLatin1String("circle") &&
          kind != QLatin1String("ellipse"))
        continue;
      auto shape = svgShapePath(*child, kind);
      if (!shape) return std::nullopt;
      // The walk up from the child also takes in the transform of the clipPath element itself.
      slotPath.addPath(svgAccumulatedTransform(child.get()).map(*shape));
    }
    // A clip whose number cannot be read becomes slot 0, whereas the shape pass below skips such
    // an id.
    g.photoSlots.append({svgSlotNumber(id, 0), slotPath, slotPath.boundingRect()});
    if (g.photoSlots.size() >= photoCount) break;
  }

  QSet<int> taken;
  // Numbers claimed by clip paths are closed to the shapes below.
  for (const auto& s : g.photoSlots) taken.insert(s.index);
  bool full = false;
  // Shapes are searched kind by kind, so a path comes before a rect that precedes it in the
  // document. This decides which wins when two share a number or the count is reached.
  for (const char* kind : {"path", "rect", "circle", "ellipse", "polygon", "polyline"}) {
    if (full) break;
    QList<SvgTemplateNode*> shapes;
    collectSvgElements(tree.get(), QLatin1String(kind), shapes);
    for (SvgTemplateNode* n : shapes) {
      const QString id = n->attr("id");
      if (!id.startsWith(QLatin1String("slot-"))) continue;
      const int index = svgSlotNumber(id, -1);
      if (index < 0 || taken.contains(index)) continue;
      auto shape = svgShapePath(*n, QLatin1String(kind));
      if (!shape) return std::nullopt;
      const QPainterPath mapped = svgAccumulatedTransform(n).map(*shape);
      g.photoSlots.append({index, mapped, mapped.boundingRect()});
      taken.insert(index);
      if (g.photoSlots.size() >= photoCount) {
        full = true;
        break;
      }
    }
  }
  // Clip paths may share a number, and a stable sort keeps those in document order.
  std::stable_sort(g.photoSlots.begin(), g.photoSlots.end(),
                   [](const SvgPhotoSlot& a, const SvgPhotoSlot& b) { return a.index < b.index; });
  return g;
}

}  // namespace zv::jigsaw
