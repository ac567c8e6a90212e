/*
 * Paints a captioned font field and opens a searchable dialog to choose a family. The field holds
 * the family list, the current value and a loading flag, and hands copies of the first two to the
 * dialog when it opens. A pick closes the dialog and goes to the callback; the field does not
 * change its own value, so the owner has to answer with setValue. Two free functions supply the
 * ordering of families and the search filter.
 */
#include "page/component/group_photo_roster/gpr_font_picker_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>

#include "page/component/common/box_layouts.h"
#include "page/component/dialog/dialog_route.h"

namespace zv {

namespace {

// The order here is the order shown at the head of the picker.
const char* const kGprFontFrontList[] = {"MiSans",       "Microsoft YaHei UI", "Microsoft YaHei", "PingFang SC",
                                         "Hiragino Sans GB", "Noto Sans CJK SC", "Source Han Sans SC", "SimSun",
                                         "SimHei",       "KaiTi",              "FangSong"};

const QColor kGprFontFieldSecondary(255, 255, 255, 128);

QWidget* buildGprFontPickerDialog(DialogRoute* route, const QStringList& families, const QString& current,
                                  const std::function<void(const QString&)>& onChanged) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("gprFontPickerDialog"));
  box->setFixedSize(420, 520);
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("#gprFontPickerDialog{background:#2B2B2E;border-radius:8px;}"
                                    "QLabel{color:white;} QListWidget{background:transparent;border:none;color:white;}"
                                    "QListWidget::item{border-radius:4px;padding:4px;}"
                                    "QListWidget::item:selected{background:rgba(255,255,255,0.12);}"));
  auto* layout = columnLayout(box, {16, 16, 16, 16});
  auto* title = new QLabel(QStringLiteral("选择字体"), box);
  QFont tf = title->font();
  tf.setPixelSize(16);
  tf.setWeight(QFont::DemiBold);
  title->setFont(tf);
  layout->addWidget(title);
  auto* search = new QLineEdit(box);
  search->setObjectName(QStringLiteral("gprFontSearch"));
  search->setPlaceholderText(QStringLiteral("搜索字体名称"));
  layout->addWidget(search);
  auto* list = new QListWidget(box);
  list->setObjectName(QStringLiteral("gprFontList"));
  layout->addWidget(list, 1);
  auto* none = new QLabel(QStringLiteral("无匹配字体"), box);
  none->setObjectName(QStringLiteral("gprFontNoMatch"));
  none->setAlignment(Qt::AlignCenter);
  none->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.5);"));
  layout->addWidget(none, 1);
  auto* cancel = new QPushButton(QStringLiteral("取消"), box);
  layout->addWidget(cancel, 0, Qt::AlignHCenter);

  // Captures copies of the families and the current value, so a later change to the field does not
  // reach an open dialog. The raw widget pointers are children of box, which is also the context
  // of the connection, so the slot goes away with them.
  auto refill = [list, none, families, current](const QString& query) {
    list->clear();
    for (const QString& family : filterGprFontFamilies(families, query)) {
      // Passing the list as parent also inserts the item, which has to happen before setSelected
      // can take effect.
      auto* item = new QListWidgetItem(family, list);
      QFont f = list->font();
      f.setPixelSize(13);
      f.setWeight(family == current ? QFont::DemiBold : QFont::Normal);
      item->setFont(f);
      if (family == current) item->setSelected(true);
    }
    // The list and the notice are shown in turn, and both have stretch 1, so whichever is visible
    // fills the same space.
    list->setVisible(list->count() > 0);
    none->setVisible(list->count() == 0);
  };
  // The first fill is made by hand because textChanged does not fire for the initially empty
  // search box.
  refill(QString());
  QObject::connect(search, &QLineEdit::textChanged, box, refill);
  QPointer<DialogRoute> guard(route);
  QObject::connect(list, &QListWidget::itemClicked, box, [guard, onChanged](QListWidgetItem* item) {
    // The name is copied before the pop, as closing the dialog may destroy the item. The callback
    // runs last, once the dialog has been told to close.
    const QString family = item->text();
    if (guard) guard->pop();
    if (onChanged) onChanged(family);
  });
  QObject::connect(cancel, &QPushButton::clicked, box, [guard] {
    if (guard) guard->pop();
  });
  search->setFocus();
  return box;
}

}  // namespace

// Drops exact duplicates, moves the preferred families to the front and sorts the rest without
// regard to case. For Zapfino, arial, SimHei, arial the result is MiSans, SimHei, arial, Zapfino.
// MiSans is seeded first, so even an empty input yields one entry.
QStringList sortGprFontFamiliesForPicker(const QStringList& families) {
  QStringList set{QStringLiteral("MiSans")};
  QSet<QString> seen{set.front()};
  for (const QString& f : families) {
    if (!seen.contains(f)) {
      seen.insert(f);
      set << f;
    }
  }
  QStringList front;
  for (const char* name : kGprFontFrontList) {
    const QString n = QString::fromUtf8(name);
    if (set.removeOne(n)) front << n;
  }
  // A stable sort keeps names that differ only in case in their incoming order.
  std::stable_sort(set.begin(), set.end(),
                   [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
  return front + set;
}

QStringList filterGprFontFamilies(const QStringList& families, const QString& query) {
  // A query of spaces counts as empty and returns the whole list. Otherwise matching is by
  // substring, ignoring case, and keeps the input order: " yahei " finds both Microsoft YaHei
  // entries.
  const QString q = query.trimmed().toLower();
  if (q.isEmpty()) return families;
  QStringList out;
  for (const QString& f : families) {
    if (f.toLower().contains(q)) out << f;
  }
  return out;
}

GprFontPickerField::GprFontPickerField(std::function<void(const QString&)> onChanged, QWidget* parent)
    : HoverRepaint(parent), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("gprFontPickerField"));
  // 24 for the caption area plus 36 for the box; boxRect uses the same numbers and has to change
  // with them.
  setFixedHeight(24 + 36);
  // Makes Qt repaint the widget when the pointer enters or leaves, which the hover fill in
  // paintEvent depends on.
  setAttribute(Qt::WA_Hover);
}

void GprFontPickerField::setFamilies(const QStringList& families) {
  families_ = families;
  update();
}

void GprFontPickerField::setValue(const QString& value) {
  value_ = value;
  update();
}

void GprFontPickerField::setLoading(bool loading) {
  loading_ = loading;
  setCursor(loading ? Qt::ArrowCursor : Qt::PointingHandCursor);
  update();
}

// A blank value reads as MiSans. The dialog receives this same text as the current family, so the
// MiSans row is marked when nothing has been set.
QString GprFontPickerField::displayValue() const {
  const QString v = value_.trimmed();
  return v.isEmpty() ? QStringLiteral("MiSans") : v;
}

QRect GprFontPickerField::boxRect() const { return QRect(0, 24, width(), 36); }

void GprFontPickerField::openPicker() {
  // Nothing opens while loading or before families arrive. The copies below let the dialog's
  // builder work without reaching back into the field.
  if (loading_ || families_.isEmpty()) return;
  const QStringList families = families_;
  const QString current = displayValue();
  const std::function<void(const QString&)> onChanged = onChanged_;
  showMyDialog(this, [families, current, onChanged](DialogRoute* route) {
    return buildGprFontPickerDialog(route, families, current, onChanged);
  });
}

void GprFontPickerField::mousePressEvent(QMouseEvent* event) {
  // Only the box reacts; a press on the caption, above y = 24, does nothing.
  if (event->button() == Qt::LeftButton && boxRect().contains(event->position().toPoint())) openPicker();
}

void GprFontPickerField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QFont label = font();
  label.setPixelSize(12);
  p.setFont(label);
  p.setPen(kGprFontFieldSecondary);
  p.drawText(QRect(0, 0, width(), 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("字体"));
  const QRect box = boxRect();
  QPainterPath path;
  path.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  p.fillPath(path, QColor(255, 255, 255, isHovered() && !loading_ ? 26 : 15));
  if (loading_) {
    const QRectF ring(box.left() + 10, box.center().y() - 7, 14, 14);
    p.setPen(QPen(kGprFontFieldSecondary, 2));
    // Angles are in sixteenths of a degree: the arc starts at the top and runs 270 degrees
    // clockwise, leaving the upper left quarter open.
    p.drawArc(ring, 90 * 16, -270 * 16);
    return;
  }
  p.setPen(Qt::white);
  // The 28 pixels kept free on the right hold the chevron, which is centred 14 from the edge and
  // reaches 5 to each side, so elided text cannot run into it.
  const QRect text = box.adjusted(10, 0, -28, 0);
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(label).elidedText(displayValue(), Qt::ElideRight, text.width()));
  // Down chevron.
  p.setPen(QPen(kGprFontFieldSecondary, 1.5));
  const QPointF c(box.right() - 14, box.center().y());
  p.drawPolyline(QList<QPointF>{c + QPointF(-5, -2.5), c + QPointF(0, 2.5), c + QPointF(5, -2.5)});
}

}  // namespace zv

#include "moc_gpr_font_picker_field.cpp"
