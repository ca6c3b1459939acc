// Scriv_sound: the sound engine the voice window drives over UDP. It plays one voice file with
// Qt Multimedia and answers the commands of replay/voice_protocol.h:
//   READY, and CMD with OPEN, GETLEN, PITCH, SETPOS, PLAY, STOP, CLOSE, GETSTARTPOS, QUIT,
// received on the command port (20450, all local addresses, broadcasts included); the replies
// READY, LEN and STARTPOS go to the reply port (20451) of the address the command came from.
// While playing it reports its position in hundredths of a second, every 100 ms, by a datagram
// to the port the play command gave (0: no reports), at that same address.
//
//   Scriv_sound [--port N] [--reply-port N] [--bind ADDRESS]
//
// Once it listens it prints "Scrivlog Sound Engine <port>" on a line of its standard output.
// Nothing here waits: opening is asynchronous, and a length request waits for the file (at
// most 5 s) on the event loop. A file that cannot be opened or played, or a machine without an
// audio device, gives a line on standard error and the length "00:00:00", never a hang.
#include <QAudioOutput>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QMediaPlayer>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>
#include <cstdio>
#include <string>

#include "replay/voice_formulas.h"
#include "replay/voice_protocol.h"

#if defined(__SANITIZE_ADDRESS__)
// Qt Multimedia's sound service leaves libpulse's context behind when no sound server answers
// (a machine without an audio device): not ours to free, so the leak check passes over it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\n"; }
#endif

namespace {

constexpr int kPositionIntervalMs = 100;
constexpr int kLengthWaitMs = 5000;
constexpr int kLengthPollMs = 20;

void Note(const std::string& text) {
  std::fprintf(stderr, "Scriv_sound: %s\n", text.c_str());
  std::fflush(stderr);
}

class SoundEngine : public QObject {
 public:
  SoundEngine(quint16 replyPort) : replyPort_(replyPort) {
    player_.setAudioOutput(&output_);
    connect(&socket_, &QUdpSocket::readyRead, this, [this] { Drain(); });
    connect(&positionTimer_, &QTimer::timeout, this, [this] { ReportPosition(); });
    positionTimer_.setInterval(kPositionIntervalMs);
    connect(&lengthTimer_, &QTimer::timeout, this, [this] { PollLength(); });
    lengthTimer_.setInterval(kLengthPollMs);
    connect(&player_, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) {
              Note("playback error: " + text.toStdString());
              failed_ = true;
              positionTimer_.stop();
            });
  }

  bool Listen(const QHostAddress& address, quint16 port) {
    if (!socket_.bind(address, port, QUdpSocket::DefaultForPlatform)) {
      Note("cannot listen on port " + std::to_string(port) + ": " +
           socket_.errorString().toStdString());
      return false;
    }
    return true;
  }
  quint16 port() const { return socket_.localPort(); }

 private:
  void Drain() {
    while (socket_.hasPendingDatagrams()) {
      const QNetworkDatagram d = socket_.receiveDatagram();
      const QByteArray bytes = d.data();
      const auto cmd = scriv::ParseEngineCommand(std::string_view(bytes.constData(), bytes.size()));
      if (!cmd) continue;
      peer_ = d.senderAddress();
      Handle(*cmd);
    }
  }

  void Reply(const std::string& text) {
    socket_.writeDatagram(text.data(), static_cast<qint64>(text.size()), peer_, replyPort_);
  }

  void Handle(const scriv::EngineCommand& c) {
    if (c.name == "READY") {
      Reply(scriv::EngineReadyReply());
    } else if (c.name == "OPEN") {
      Open(c.argument);
    } else if (c.name == "GETLEN") {
      lengthPeer_ = peer_;
      lengthWait_.start();
      lengthTimer_.start();
      PollLength();
    } else if (c.name == "PITCH") {
      bool ok = false;
      const double rate = QString::fromStdString(c.argument).toDouble(&ok);  // C locale
      if (ok && rate > 0) player_.setPlaybackRate(rate);
    } else if (c.name == "SETPOS") {
      bool ok = false;
      const qint64 seconds = QString::fromStdString(c.argument).toLongLong(&ok);
      if (ok && seconds >= 0) {
        startSeconds_ = seconds;
        player_.setPosition(seconds * 1000);
      }
    } else if (c.name == "PLAY") {
      bool ok = false;
      const int handle = QString::fromStdString(c.argument).toInt(&ok);
      reportPort_ = ok && handle > 0 && handle < 65536 ? static_cast<quint16>(handle) : 0;
      reportPeer_ = peer_;
      if (!opened_ || failed_) {
        Note("nothing to play");
        return;
      }
      player_.play();
      if (reportPort_ != 0) positionTimer_.start();
    } else if (c.name == "STOP") {
      player_.pause();
      positionTimer_.stop();
    } else if (c.name == "CLOSE") {
      positionTimer_.stop();
      player_.stop();
      player_.setSource(QUrl());
      opened_ = false;
    } else if (c.name == "GETSTARTPOS") {
      Reply(scriv::EngineStartPosReply(startSeconds_));
    } else if (c.name == "QUIT") {
      positionTimer_.stop();
      player_.stop();
      QCoreApplication::quit();
    }
  }

  void Open(const std::string& path) {
    positionTimer_.stop();
    player_.stop();
    failed_ = false;
    const QString file = QString::fromStdString(path);
    if (path.empty() || !QFileInfo(file).isFile()) {
      Note("no such file: " + path);
      player_.setSource(QUrl());
      opened_ = false;
      failed_ = true;
      return;
    }
    player_.setSource(QUrl::fromLocalFile(file));
    opened_ = true;
  }

  // Answers a length request once the file's length is known, it failed, or 5 s passed.
  void PollLength() {
    const auto status = player_.mediaStatus();
    const qint64 ms = player_.duration();
    const bool settled = failed_ || !opened_ || status == QMediaPlayer::InvalidMedia ||
                         status == QMediaPlayer::NoMedia ||
                         (ms > 0 && status != QMediaPlayer::LoadingMedia);
    if (!settled && lengthWait_.elapsed() < kLengthWaitMs) return;
    lengthTimer_.stop();
    if (status == QMediaPlayer::InvalidMedia) failed_ = true;
    const qint64 length = failed_ || !opened_ ? 0 : ms / 1000;
    if (!settled) Note("the file's length is not known");
    const std::string reply = scriv::EngineLenReply(scriv::VoiceTimeText(length));
    socket_.writeDatagram(reply.data(), static_cast<qint64>(reply.size()), lengthPeer_, replyPort_);
  }

  void ReportPosition() {
    const std::string report = scriv::EnginePositionReport(player_.position() / 10);
    socket_.writeDatagram(report.data(), static_cast<qint64>(report.size()), reportPeer_,
                          reportPort_);
  }

  QUdpSocket socket_;
  QMediaPlayer player_;
  QAudioOutput output_;
  QTimer positionTimer_;
  QTimer lengthTimer_;
  QElapsedTimer lengthWait_;
  QHostAddress peer_;
  QHostAddress lengthPeer_;
  QHostAddress reportPeer_;
  quint16 replyPort_;
  quint16 reportPort_ = 0;
  qint64 startSeconds_ = 0;
  bool opened_ = false;
  bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("Scriv_sound");
  QCommandLineParser parser;
  parser.addHelpOption();
  const QCommandLineOption portOpt("port", "command port (0: any free port)", "N",
                                   QString::number(scriv::kSoundEngineCommandPort));
  const QCommandLineOption replyOpt("reply-port", "port of the replies", "N",
                                    QString::number(scriv::kSoundEngineReplyPort));
  const QCommandLineOption bindOpt("bind", "local address to listen on", "ADDRESS", "0.0.0.0");
  parser.addOptions({portOpt, replyOpt, bindOpt});
  parser.process(app);
  bool okPort = false, okReply = false;
  const uint port = parser.value(portOpt).toUInt(&okPort);
  const uint reply = parser.value(replyOpt).toUInt(&okReply);
  const QHostAddress address(parser.value(bindOpt));
  if (!okPort || port > 65535 || !okReply || reply == 0 || reply > 65535 || address.isNull()) {
    Note("bad arguments");
    return 2;
  }
  SoundEngine engine(static_cast<quint16>(reply));
  if (!engine.Listen(address, static_cast<quint16>(port))) return 1;
  std::printf("%s %u\n", scriv::kSoundEngineTitle, static_cast<unsigned>(engine.port()));
  std::fflush(stdout);
  return app.exec();
}
