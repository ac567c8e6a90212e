#include "host/command_line.h"

#include <QStringDecoder>

namespace zv::host {

QStringList collectArguments(int argc, const char* const* argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) {
      args << QString();
      continue;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(QByteArray(argv[i]));
    args << (decoder.hasError() ? QString() : text);
  }
  return args;
}

}  // namespace zv::host
