// A request body that can be read only once. Qt's HTTP layer re-sends a
// request by itself when the connection closes before an answer; with this
// body it cannot, so a request that must not be repeated (an SMS code, an
// event batch) goes out at most once.
#pragma once

#include <QByteArray>
#include <QIODevice>

namespace zv {

class OneShotBody : public QIODevice {
 public:
  explicit OneShotBody(QByteArray data, QObject* parent = nullptr);
  bool isSequential() const override { return true; }
  bool reset() override { return false; }
  qint64 bytesAvailable() const override { return data_.size() - pos_ + QIODevice::bytesAvailable(); }
  qint64 size() const override { return data_.size(); }

 protected:
  qint64 readData(char* out, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray data_;
  qint64 pos_ = 0;
};

}  // namespace zv
