#include "ui/Scriv_playwave.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QThread>
#include <QVBoxLayout>
#include <thread>

#include "adapters/sound_engine_link.h"
#include "adapters/voice_player.h"
#include "core/datagram_sender.h"
#include "core/prompt.h"
#include "replay/replay_engine.h"
#include "replay/voice_formulas.h"
#include "replay/voice_protocol.h"
#include "session/recorder_session.h"
#include "session/replay_session.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "音声Op (音声ファイル再生)";
const char* const kLoadFile = "ファイルを開く";
const char* const kPlay = "試聴";
const char* const kStop = "停止";
const char* const kPlay2 = "再生";
const char* const kPlayWithData = "入力データと再生/記録の同期をする。";
const char* const kUseDLL = "WMP連携機能をつかう";
const char* const kRemotePlay = "周辺のパソコンも音声追従させる";
const char* const kPlayPosLabel = "現在開始位置";
const char* const kHintRecording = "☆記録時に設定。再生時は再生指示の画面で変更してください。";
const char* const kHintSpeedLow = "※WMP使用時、スピードを下げすぎないようにしましょう。";
const char* const kHintSpeedDrift = "実現できない速度を指定すると、文字と音声にズレが生じます。";
const char* const kFileFilter =
    "音声・動画ファイル(*.mp3)|*.mp3;*.wma;*.wav;*.mp?;*.avi;*.wmv|すべてのファイル(*.*)|*.*";
const char* const kFailedToOpenName = "名称未設定";
const char* const kLinkErrorCaption = "連携エラー";
const char* const kLinkErrorText =
    "連携アプリを起動できませんでした。\r\n\r\n(Scriv_Sound.exeを手動で起動すると解決します）";
const char* const kRoutesCaption = "動作について";
const char* const kRoutesText =
    "ネットワーク経路が2つ以上あります。\r\nできるだけネットワークは１つに絞ってください。\r\n"
    "音声が遅れたり、ファイル指定画面が複数出る場合があります。";
const char* const kLenLogPrefix = "Wave:WMP-LEN時間:";
const char* const kCannotOpen = "音声ファイルを開けませんでした：";
const char* const kCannotPlay = "音声を再生できません：";
constexpr int kTimer1Interval = 3000;
constexpr int kEngineStartWaitMs = 5000;

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
}  // namespace

TPlayVoice::TPlayVoice(ScrivWindows& all)
    : ScrivWindow(all, "TPlayVoice", QString::fromUtf8(kCaption)),
      control_(
          [this](const std::string& d, const std::string& a, bool b) { SendToEngine(d, a, b); }) {
  LoadFile = new QPushButton(Q(kLoadFile), this);
  LoadFile->setObjectName("LoadFile");
  ViewFileName = new QLabel(Q(scriv::kUntitledVoiceFile), this);
  ViewFileName->setObjectName("ViewFileName");
  ViewFileName->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long path does not widen the window; the whole of it is in the tip.
  ViewFileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  ViewFileName->setMinimumWidth(120);
  Play = new QPushButton(Q(kPlay), this);
  Play->setObjectName("Play");
  Stop = new QPushButton(Q(kStop), this);
  Stop->setObjectName("Stop");
  Play2 = new QPushButton(Q(kPlay2), this);
  Play2->setObjectName("Play2");
  Play2->hide();
  PlayWithData = new QCheckBox(Q(kPlayWithData), this);
  PlayWithData->setObjectName("PlayWithData");
  UseDLL = new QCheckBox(Q(kUseDLL), this);
  UseDLL->setObjectName("UseDLL");
  RemotePlay = new QCheckBox(Q(kRemotePlay), this);
  RemotePlay->setObjectName("RemotePlay");
  SelLen = new QSlider(Qt::Horizontal, this);
  SelLen->setObjectName("SelLen");
  SelLen->setRange(0, 0);
  SelLen->setTickPosition(QSlider::TicksBelow);
  SelLen->setTickInterval(10);
  PlayTime = new QLabel(QStringLiteral("00:00:00"), this);
  PlayTime->setObjectName("PlayTime");
  PlaySpeed = new QSlider(Qt::Horizontal, this);
  PlaySpeed->setObjectName("PlaySpeed");
  PlaySpeed->setRange(1, 201);
  PlaySpeed->setValue(100);
  SpeedPercent = new QLabel(QStringLiteral("100 %"), this);
  SpeedPercent->setObjectName("SpeedPercent");
  Button4 = new QPushButton(Q("▲"), this);
  Button4->setObjectName("Button4");
  Button5 = new QPushButton(Q("▼"), this);
  Button5->setObjectName("Button5");
  Button7 = new QPushButton(Q("○"), this);
  Button7->setObjectName("Button7");
  for (QPushButton* b : {Button4, Button5, Button7}) b->setMaximumWidth(40);
  PlayPosStr = new QLabel(QStringLiteral("00:00:00"), this);
  PlayPosStr->setObjectName("PlayPosStr");
  PlayPosLabel = new QLabel(Q(kPlayPosLabel), this);
  PlayPosLabel->setObjectName("PlayPosLabel");
  PlayPosStr->hide();
  PlayPosLabel->hide();
  Status = new QLabel(this);
  Status->setObjectName("Status");
  Status->setWordWrap(true);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(kTimer1Interval);

  auto* lay = new QVBoxLayout(this);
  auto* file = new QHBoxLayout;
  file->addWidget(LoadFile);
  file->addWidget(ViewFileName, 1);
  lay->addLayout(file);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Play);
  buttons->addWidget(Stop);
  buttons->addWidget(Play2);
  buttons->addStretch();
  buttons->addWidget(PlayPosLabel);
  buttons->addWidget(PlayPosStr);
  lay->addLayout(buttons);
  auto* start = new QHBoxLayout;
  start->addWidget(SelLen, 1);
  start->addWidget(PlayTime);
  lay->addLayout(start);
  auto* speed = new QHBoxLayout;
  speed->addWidget(PlaySpeed, 1);
  speed->addWidget(SpeedPercent);
  speed->addWidget(Button4);
  speed->addWidget(Button5);
  speed->addWidget(Button7);
  lay->addLayout(speed);
  lay->addWidget(new QLabel(Q(kHintSpeedLow), this));
  lay->addWidget(new QLabel(Q(kHintSpeedDrift), this));
  lay->addWidget(PlayWithData);
  lay->addWidget(new QLabel(Q(kHintRecording), this));
  lay->addWidget(UseDLL);
  lay->addWidget(RemotePlay);
  lay->addWidget(Status);
  lay->addStretch();

  connect(LoadFile, &QPushButton::clicked, this, [this] { LoadFileClick(true); });
  connect(Play, &QPushButton::clicked, this, [this] { PlayClick(); });
  connect(Stop, &QPushButton::clicked, this, [this] { StopClick(); });
  connect(Play2, &QPushButton::clicked, this, [this] { Play2Click(); });
  connect(SelLen, &QSlider::valueChanged, this, [this] { SelLenChange(); });
  connect(PlaySpeed, &QSlider::valueChanged, this, [this] { PlaySpeedChange(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
  connect(PlayWithData, &QCheckBox::toggled, this, [this] { PlayWithDataClick(); });
  connect(UseDLL, &QCheckBox::toggled, this, [this] { UseDLLClick(); });
  connect(RemotePlay, &QCheckBox::toggled, this, [this] { RemotePlayClick(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  all.Form1->SetReadyBit(TForm1::kReadyVoice);  // FormCreate
}

TPlayVoice::~TPlayVoice() {
  // FormDestroy: the local engine quits.
  control_.SendQuit();
}

// ---- Wiring ------------------------------------------------------------------------------

void TPlayVoice::UsePlayer(std::unique_ptr<scriv::VoicePlayer> player) {
  player_ = std::move(player);
  control_.setPlayer(*player_);
}

scriv::VoicePlayer& TPlayVoice::Player() {
  if (!player_) {
    auto p = std::make_unique<scriv::QtVoicePlayer>();
    connect(p.get(), &scriv::QtVoicePlayer::failed, this,
            [this](const std::string& text) { Status->setText(Q(kCannotPlay) + Q(text)); });
    UsePlayer(std::move(p));
  }
  return *player_;
}

scriv::SoundEngineLink& TPlayVoice::EngineLink() {
  if (!link_) {
    link_ = std::make_unique<scriv::SoundEngineLink>();
    connect(link_.get(), &scriv::SoundEngineLink::positionReported, this,
            [this](std::int64_t v) { EnginePositionReported(v); });
  }
  return *link_;
}

void TPlayVoice::SendToEngine(const std::string& datagram, const std::string& address,
                              bool broadcast) {
  if (!sender_) return;  // a failed send is ignored
  // The local engine may listen elsewhere when it said so at its start (tests).
  const int port = address == scriv::kSoundEngineLocalAddress && link_
                       ? link_->commandPort()
                       : scriv::kSoundEngineCommandPort;
  sender_->sendDatagram(datagram, address, port, broadcast);
}

void TPlayVoice::SyncControl() {
  // No player before the first file: the player's steps have nothing to act on.
  control_.useEngine = UseDLL->isChecked();
  control_.remotePlay = RemotePlay->isChecked();
  control_.voiceSpeed = PlaySpeed->value();
  control_.startSeconds = SelLen->value();
}

scriv::ReplayView TPlayVoice::Replay() const {
  scriv::ReplayView r;
  scriv::ReplaySession& s = *all_.replay;
  r.speed = s.Read([](auto& engine) { return engine.speed(); });
  r.playPos = s.playPos();
  r.playing = s.playing();
  return r;
}

// ---- File ----------------------------------------------------------------------------------

std::string TPlayVoice::FileName() const { return ViewFileName->text().toStdString(); }

void TPlayVoice::ShowFileName(const std::string& name) {
  ViewFileName->setText(Q(name));
  ViewFileName->setToolTip(Q(name));
}

bool TPlayVoice::OpenInPlayer(const std::string& path) {
  std::string error;
  if (Player().Open(path, &error)) {
    Status->clear();
    return true;
  }
  Status->setText(Q(kCannotOpen) + Q(error));
  return false;
}

void TPlayVoice::LoadFileClick(bool withSender) {
  if (withSender) {
    const std::optional<std::string> chosen =
        prompt().chooseOpenFile(kLoadFile, kFileFilter, dialogFileName_);
    if (!chosen) return;
    dialogFileName_ = *chosen;
  }
  Player().Close();
  control_.remotePlay = RemotePlay->isChecked();
  control_.OpenInEngine(dialogFileName_);
  ShowFileName(dialogFileName_);
  bool opened = OpenInPlayer(dialogFileName_);
  if (!opened && !withSender) {
    // Called with a name that does not open: the user may point at the file once.
    if (std::optional<std::string> again =
            prompt().chooseOpenFile(kLoadFile, kFileFilter, dialogFileName_)) {
      dialogFileName_ = *again;
      control_.OpenInEngine(dialogFileName_);
      ShowFileName(dialogFileName_);
      opened = OpenInPlayer(dialogFileName_);
    }
  }
  if (!opened) {
    ShowFileName(kFailedToOpenName);
    return;
  }
  const std::int64_t seconds = Player().LengthMs() / 1000;
  SelLen->setMaximum(static_cast<int>(std::min<std::int64_t>(seconds, INT32_MAX)));
  SelLen->setTickInterval(seconds < 600 ? 10 : 60);
}

void TPlayVoice::OpenSoundFile(const std::string& path) {
  dialogFileName_ = path;
  LoadFileClick(false);
}

void TPlayVoice::CloseSoundFile() {
  SyncControl();
  control_.Close();
  if (control_.useEngine) {
    QThread::msleep(200);
    StartEngine();
    QThread::msleep(1000);
  }
}

// ---- Playing ---------------------------------------------------------------------------

void TPlayVoice::PlayClick() {
  SyncControl();
  if (control_.useEngine) control_.handle = EngineLink().positionPort();
  control_.Preview(Replay());
}

void TPlayVoice::Play2Click() {
  SyncControl();
  if (control_.useEngine) control_.handle = EngineLink().positionPort();
  control_.PlayWithData(Replay());
}

void TPlayVoice::StopClick() {
  SyncControl();
  control_.Stop(Replay());
}

void TPlayVoice::SelLenChange() {
  PlayTime->setText(Q(scriv::VoiceTimeText(SelLen->value())));
  SyncControl();
  control_.ApplyStartPosition(Replay());
}

void TPlayVoice::PlaySpeedChange() {
  if (!PlaySpeed->isEnabled()) return;
  SpeedPercent->setText(QString::number(PlaySpeed->value()) + QStringLiteral(" %"));
  SyncControl();
  control_.ApplySpeed(Replay());
}

void TPlayVoice::Button4Click() { PlaySpeed->setValue(PlaySpeed->value() + 25); }
void TPlayVoice::Button5Click() { PlaySpeed->setValue(PlaySpeed->value() - 25); }
void TPlayVoice::Button7Click() { PlaySpeed->setValue(100); }

void TPlayVoice::PlayWithDataClick() {
  all_.recorder->setPlayVoiceWithData(PlayWithData->isChecked());
}

// ---- The sound engine --------------------------------------------------------------------

void TPlayVoice::StartEngine() {
  using Result = scriv::SoundEngineLink::StartResult;
  if (EngineLink().Start(kEngineStartWaitMs) == Result::NotStarted)
    prompt().message(kLinkErrorCaption, kLinkErrorText, scriv::PromptIcon::Error);
}

void TPlayVoice::UseDLLClick() {
  control_.remotePlay = RemotePlay->isChecked();
  if (UseDLL->isChecked()) {
    StartEngine();
    Timer1->start();
    PlayPosStr->show();
    PlayPosLabel->show();
    // The first entry of the address box is "【通信OFF】": more than two entries are two routes.
    if (all_.Form1->IPAddr->count() > 2)
      prompt().message(kRoutesCaption, kRoutesText, scriv::PromptIcon::Warning);
  } else {
    Timer1->stop();
    control_.SendQuit();
    PlayPosStr->hide();
    PlayPosLabel->hide();
  }
}

void TPlayVoice::RemotePlayClick() {
  control_.remotePlay = RemotePlay->isChecked();
  if (RemotePlay->isChecked()) {
    UseDLL->setChecked(true);  // runs UseDLLClick when it was off
    UseDLL->setEnabled(false);
  } else {
    UseDLL->setEnabled(true);
  }
}

void TPlayVoice::Timer1Timer() {
  control_.remotePlay = RemotePlay->isChecked();
  control_.SendReadyCheck();
}

void TPlayVoice::LinkageWaveletUDPRead(const std::string& bytes) {
  const std::optional<scriv::EngineReply> reply = scriv::ParseEngineReply(bytes);
  if (!reply) return;  // fewer than two lines
  switch (reply->kind) {
    case scriv::EngineReplyKind::Ready:
      Timer1->stop();
      control_.remotePlay = RemotePlay->isChecked();
      control_.OpenInEngine(FileName());
      break;
    case scriv::EngineReplyKind::Len: all_.Form1->AddLog(kLenLogPrefix + reply->value); break;
    case scriv::EngineReplyKind::StartPos:
    case scriv::EngineReplyKind::Other: break;
  }
}

void TPlayVoice::EnginePositionReported(std::int64_t hundredths) {
  enginePosition_ = hundredths;
  if (control_.enginePlaying()) PlayPosStr->setText(Q(scriv::VoiceTimeText(hundredths / 100)));
}

void TPlayVoice::ReleaseExternalEngine() {
  {
    const QSignalBlocker block(UseDLL);  // the handler runs once, below
    UseDLL->setChecked(false);
  }
  UseDLLClick();
}
