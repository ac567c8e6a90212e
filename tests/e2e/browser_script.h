// A browser driven by one of the pick walks' scripts (tests/support/pick/,
// run by python3): its JSON configuration given at the start, one JSON line
// out for each step it reached, lines in to go on. A script still running at
// the end gets its input closed, then half a minute before it is killed.
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

#include "widget_probe.h"

namespace zv::e2e {

class BrowserScript {
 public:
  BrowserScript() {
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { pending_ += process_.readAllStandardOutput(); });
  }
  ~BrowserScript() { close(); }

  // [script] is a file name under tests/support/pick/.
  void start(const QString& script, const QJsonObject& config) {
    process_.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(ZV_SOURCE_DIR "/tests/support/pick/") + script,
                    QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))});
  }
  void write(const QByteArray& line) { process_.write(line); }
  // Waits up to [ms] for the next line or the script's end; false, with a
  // test failure naming [what], when neither came.
  bool awaitLine(const char* what, int ms) {
    return testing_support::awaitCondition(
        [&] { return pending_.contains('\n') || process_.state() == QProcess::NotRunning; }, what, ms);
  }
  // The next line read as JSON; empty, with a test failure naming [what]
  // and the script's errors, when none [came].
  QJsonObject takeLine(const char* what, bool came) {
    const qsizetype nl = pending_.indexOf('\n');
    if (!came || nl < 0) {
      ADD_FAILURE() << what << ": the browser stopped: " << process_.readAllStandardError().toStdString();
      return {};
    }
    const QJsonObject line = QJsonDocument::fromJson(pending_.left(nl)).object();
    pending_.remove(0, nl + 1);
    return line;
  }
  void close() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(30000)) process_.kill();
    process_.waitForFinished(5000);
  }
  QProcess& process() { return process_; }

 private:
  QProcess process_;
  QByteArray pending_;
};

}  // namespace zv::e2e
