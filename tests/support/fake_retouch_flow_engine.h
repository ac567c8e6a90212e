// A stand-in for the engine's retouch-to-file in tests of the page's runs:
// records each call, writes a small JPEG at the asked path, fails the inputs
// it is told to fail (after leaving a cut-off file, as a crashing encoder
// would), answers the memory note it is given for an input and can hold one
// call open until the test releases it.
#pragma once

#include "controller/portrait_retouch/pr_retouch_flows.h"
#include "data/portrait_retouch/xmp_util.h"
#include "service/portrait_retouch/portrait_retouching_service.h"
#include "utils/data_errors.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPromise>
#include <QSet>

#include <memory>
#include <optional>

namespace zv::testing {

struct FakeRetouchCall {
  QString input;
  QString output;
  bridge::PortraitRetouchParams params;
  RetouchExportOptions options;
};

class FakeRetouchFlowEngine {
 public:
  QList<FakeRetouchCall> calls;
  QSet<QString> failInputs;
  // The engine's memory note for an input, as for a photo its plan kept over the budget.
  QHash<QString, QString> memoryNotes;
  // What a failed input's error says; %1 is its path.
  QString failureText = QStringLiteral("编码失败");
  int releaseCount = 0;
  int trimCount = 0;
  // The call of this number (0-based) stays open until release() runs.
  std::optional<int> holdCall;

  QFuture<RetouchExportWritten> retouch(const QString& in, const QString& out, const bridge::PortraitRetouchParams& p,
                                        const RetouchExportOptions& o) {
    calls.append({in, out, p, o});
    if (failInputs.contains(in)) {
      QFile half(out);
      if (half.open(QIODevice::WriteOnly)) half.write("\xFF\xD8 cut", 6);
      return QtFuture::makeExceptionalFuture<RetouchExportWritten>(FileSystemError(failureText.arg(in)));
    }
    if (holdCall && *holdCall == int(calls.size()) - 1) {
      held_ = std::make_shared<QPromise<RetouchExportWritten>>();
      held_->start();
      heldOutput_ = {out, memoryNotes.value(in)};
      return held_->future();
    }
    write(out);
    return QtFuture::makeReadyFuture(RetouchExportWritten{out, memoryNotes.value(in)});
  }

  bool isHolding() const { return held_ != nullptr; }
  void release() {
    if (!held_) return;
    write(heldOutput_.path);
    held_->addResult(heldOutput_);
    held_->finish();
    held_.reset();
  }

  PrFlowServices services(XmpUtil* sidecars) {
    PrFlowServices s;
    s.retouchPortraitImage = [this](const QString& in, const QString& out, const bridge::PortraitRetouchParams& p,
                                    const RetouchExportOptions& o) { return retouch(in, out, p, o); };
    s.releaseAllPreviewSessions = [this] {
      ++releaseCount;
      return QtFuture::makeReadyFuture();
    };
    s.trimMemory = [this] {
      ++trimCount;
      return QtFuture::makeReadyFuture();
    };
    s.sidecars = sidecars;
    s.pickPageDelayMs = 0;
    return s;
  }

 private:
  static void write(const QString& path) {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(path, "JPEG", 90);
  }
  std::shared_ptr<QPromise<RetouchExportWritten>> held_;
  RetouchExportWritten heldOutput_;
};

}  // namespace zv::testing
