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
  // The error of an earlier file stays with the player until the next one settles: only an
  // error of this file counts.
  bool failed = false;
  QEventLoop loop;
  QTimer bound;
  bound.setSingleShot(true);
  connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
  auto settled = [this, &failed] {
    const auto s = player_.mediaStatus();
    return failed || s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::InvalidMedia;
  };
  const auto c1 = connect(&player_, &QMediaPlayer::mediaStatusChanged, &loop, [&] {
    if (settled()) loop.quit();
  });
  const auto c2 = connect(&player_, &QMediaPlayer::errorOccurred, &loop, [&] {
    failed = true;
    loop.quit();
  });
  player_.setSource(QUrl::fromLocalFile(file));
  // Loading is asynchronous: wait, within a bound, until the file is loaded or refused.
  if (!settled()) {
    bound.start(kOpenWaitMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  disconnect(c1);
  disconnect(c2);
  if (failed || player_.mediaStatus() != QMediaPlayer::LoadedMedia) {
    if (error)
      *error = failed && !lastError_.empty() ? lastError_ : std::string("cannot be played");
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
