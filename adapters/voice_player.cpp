#include "adapters/voice_player.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace scriv {

QtVoicePlayer::QtVoicePlayer(QObject* parent) : QObject(parent) {
  player_.setAudioOutput(&output_);
  connect(&player_, &QMediaPlayer::errorOccurred, this,
          [this](QMediaPlayer::Error, const QString& text) {
            lastError_ = text.toStdString();
            emit failed(lastError_);
          });
}

QtVoicePlayer::~QtVoicePlayer() { player_.stop(); }

bool QtVoicePlayer::Open(const std::string& path, std::string* error) {
  Close();
  lastError_.clear();
  const QString file = QString::fromStdString(path);
  if (path.empty() || !QFileInfo(file).isFile()) {
    if (error) *error = "no such file";
    return false;
  }
  player_.setSource(QUrl::fromLocalFile(file));
  // Loading is asynchronous: wait, within a bound, until the file is loaded or refused.
  QEventLoop loop;
  QTimer bound;
  bound.setSingleShot(true);
  connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
  auto settled = [this] {
    const auto s = player_.mediaStatus();
    return s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::InvalidMedia ||
           player_.error() != QMediaPlayer::NoError;
  };
  const auto check = [&] {
    if (settled()) loop.quit();
  };
  const auto c1 = connect(&player_, &QMediaPlayer::mediaStatusChanged, &loop, check);
  const auto c2 = connect(&player_, &QMediaPlayer::errorOccurred, &loop, check);
  if (!settled()) {
    bound.start(kOpenWaitMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  disconnect(c1);
  disconnect(c2);
  if (player_.mediaStatus() != QMediaPlayer::LoadedMedia) {
    if (error)
      *error = player_.errorString().isEmpty() ? std::string("cannot be played")
                                               : player_.errorString().toStdString();
    player_.setSource(QUrl());
    return false;
  }
  open_ = true;
  return true;
}

void QtVoicePlayer::Close() {
  player_.stop();
  if (open_) player_.setSource(QUrl());
  open_ = false;
}

std::int64_t QtVoicePlayer::LengthMs() const { return open_ ? player_.duration() : 0; }

void QtVoicePlayer::SetSpeed(int thousandths) {
  if (thousandths > 0) player_.setPlaybackRate(thousandths / 1000.0);
}

void QtVoicePlayer::SeekMs(std::int64_t ms) {
  if (open_) player_.setPosition(ms);
}

void QtVoicePlayer::Play() {
  if (open_) player_.play();
}

void QtVoicePlayer::Stop() {
  if (open_) player_.pause();
}

}  // namespace scriv
