#pragma once
// The in-process voice player over Qt Multimedia (QMediaPlayer with a QAudioOutput): open with
// a bounded wait for the file to load, seek in ms, playback rate = speed / 1000. Without an
// audio device playing fails cleanly: the error is kept as a text and every call returns.
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QObject>
#include <memory>
#include <string>

#include "replay/voice_control.h"

namespace scriv {

class QtVoicePlayer : public QObject, public VoicePlayer {
  Q_OBJECT
 public:
  explicit QtVoicePlayer(QObject* parent = nullptr);
  ~QtVoicePlayer() override;

  bool Open(const std::string& path, std::string* error) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  std::int64_t LengthMs() const override;
  void SetSpeed(int thousandths) override;
  void SeekMs(std::int64_t ms) override;
  void Play() override;
  void Stop() override;

  // The last playback error ("" when none).
  const std::string& lastError() const { return lastError_; }

  // How long Open waits for the file to load.
  static constexpr int kOpenWaitMs = 5000;

 signals:
  void failed(const std::string& text);

 private:
  QMediaPlayer player_;
  QAudioOutput output_;
  bool open_ = false;
  std::string lastError_;
};

}  // namespace scriv
