#include "adapters/sound_engine_link.h"

#include <QCoreApplication>
#include <algorithm>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkDatagram>

#include "replay/voice_protocol.h"

namespace scriv {

namespace {
QString DefaultProgram() {
#ifdef Q_OS_WIN
  const char* name = "Scriv_sound.exe";
#else
  const char* name = "Scriv_sound";
#endif
  return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name));
}
}  // namespace

SoundEngineLink::SoundEngineLink(QObject* parent)
    : QObject(parent), program_(DefaultProgram()), commandPort_(kSoundEngineCommandPort) {
  // Reports come from the local engine or, with remote play, from the engines of the segment.
  if (positions_.bind(QHostAddress::AnyIPv4, 0))
    connect(&positions_, &QUdpSocket::readyRead, this, [this] { ReadPositions(); });
}

SoundEngineLink::~SoundEngineLink() {
  // The quit command has gone by now (FormDestroy); an engine that does not end is ended.
  if (process_ && process_->state() != QProcess::NotRunning) {
    if (!process_->waitForFinished(1000)) {
      process_->kill();
      process_->waitForFinished(1000);
    }
  }
}

int SoundEngineLink::positionPort() const {
  return positions_.state() == QAbstractSocket::BoundState ? positions_.localPort() : 0;
}

SoundEngineLink::StartResult SoundEngineLink::Start(int timeoutMs) {
  if (process_ && process_->state() != QProcess::NotRunning) return StartResult::AlreadyRunning;
  delete process_;
  process_ = new QProcess(this);
  process_->setProgram(program_);
  process_->setArguments(arguments_);
  process_->setProcessChannelMode(QProcess::SeparateChannels);
  process_->setStandardErrorFile(QProcess::nullDevice());
  process_->start(QIODevice::ReadOnly);
  if (!process_->waitForStarted(timeoutMs)) return StartResult::NotStarted;
  // Wait for "Scrivlog Sound Engine <port>" (the engine's title), within the bound.
  QElapsedTimer clock;
  clock.start();
  const QByteArray title = QByteArray(kSoundEngineTitle) + ' ';
  while (clock.elapsed() < timeoutMs) {
    while (process_->canReadLine()) {
      const QByteArray line = process_->readLine().trimmed();
      if (line.startsWith(title)) {
        bool ok = false;
        const int port = line.mid(title.size()).toInt(&ok);
        if (ok && port > 0 && port < 65536) commandPort_ = port;
        return StartResult::Started;
      }
    }
    if (process_->state() == QProcess::NotRunning) return StartResult::AlreadyRunning;
    process_->waitForReadyRead(static_cast<int>(std::max<qint64>(1, timeoutMs - clock.elapsed())));
  }
  return StartResult::AlreadyRunning;
}

void SoundEngineLink::ReadPositions() {
  while (positions_.hasPendingDatagrams()) {
    const QByteArray bytes = positions_.receiveDatagram().data();
    if (auto v = ParseEnginePositionReport(std::string_view(bytes.constData(), bytes.size())))
      emit positionReported(*v);
  }
}

}  // namespace scriv
