/*
 * Offers a download button and tells of the key's last failure. A click either runs the page's own
 * action or asks findMissing first, then starts the service with the files that are missing, or
 * calls onReady when there are none. The failure line is driven by the service alone, through the
 * listener and sync, so a run started elsewhere under the same key shows here too. The service
 * must outlive the prompt.
 */
#include "page/component/model_download/model_download_prompt.h"

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/window_chrome/window_glyph.h"
#include "page/component/controls/app_buttons.h"
#include "service/model/model_download_service.h"

#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zv {

namespace {
QLabel* centredLine(const QString& text, int size, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setFont(theme::font(size));
  // HexArgb writes the alpha into the style sheet; the default name() drops it, and the
  // translucent whites used here would turn opaque.
  label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(color.name(QColor::HexArgb)));
  return label;
}
}  // namespace

ModelDownloadPrompt::ModelDownloadPrompt(QString key, const QString& message, const QString& hint,
                                         FindMissing findMissing, std::function<void()> onReady, int buttonWidth,
                                         QWidget* parent, ModelDownloadService* service)
    : QWidget(parent),
      key_(std::move(key)),
      find_missing_(std::move(findMissing)),
      on_ready_(std::move(onReady)),
      service_(service ? service : &ModelDownloadService::instance()) {
  setObjectName(QStringLiteral("ModelDownloadPrompt"));
  auto* column = columnLayout(this, {0, 0, 0, 0}, 12);
  column->addWidget(centredLine(message, 15, theme::white(0.9), this));
  failure_ = centredLine(QStringLiteral("下载失败，请重试"), 13, theme::kSeverityError, this);
  failure_->setObjectName(QStringLiteral("modelDownloadFailed"));
  column->addWidget(failure_);
  button_ = makeFilledButton(QStringLiteral("下载模型"), this);
  button_->setObjectName(QStringLiteral("modelDownloadButton"));
  button_->setIcon(windowGlyphIcon(WindowGlyph::download, 16, theme::kBearBackground));
  button_->setFixedWidth(buttonWidth);
  column->addWidget(button_, 0, Qt::AlignHCenter);
  column->addWidget(centredLine(hint, 12, theme::white(0.5), this));
  connect(button_, &QPushButton::clicked, this, &ModelDownloadPrompt::onDownload);
  QPointer<ModelDownloadPrompt> self(this);
  listener_ = service_->addListener([self] {
    if (self) self->sync();
  });
  // Sets the failure line's first visibility, so a prompt built after a failed run shows it at
  // once.
  sync();
}

ModelDownloadPrompt::~ModelDownloadPrompt() { service_->removeListener(listener_); }

void ModelDownloadPrompt::sync() { failure_->setVisible(service_->isFailed(key_)); }

void ModelDownloadPrompt::onDownload() {
  // The page's action replaces the whole path below: neither findMissing nor the service is asked.
  if (download_action_) {
    download_action_();
    return;
  }
  if (!find_missing_) return;
  QPointer<ModelDownloadPrompt> self(this);
  // The check is asynchronous, so its answer is handled in the prompt's own thread, where widgets
  // may be touched.
  find_missing_()
      .then(this,
            [self](const ModelFileMap& missing) {
              if (!self) return;
              // An empty map means every file is in place, so there is nothing to start and the
              // page is told directly.
              if (missing.isEmpty()) {
                if (self->on_ready_) self->on_ready_();
                return;
              }
              // Not awaited: the panel and this prompt follow the service.
              self->service_->startDownload(self->key_, missing);
            })
      .onFailed(this, [](const std::exception& e) {
        // A check that throws is only logged; no run has started, so the failure line does not
        // change.
        qWarning().noquote() << "[ModelDownload] 无法检查模型文件:" << e.what();
      });
}

}  // namespace zv

#include "moc_model_download_prompt.cpp"
