#pragma once
// The program's side of the sound engine (tools/scriv_sound.cpp): starting the engine from the
// program's folder and waiting, within a bound, until it listens; the command port it listens
// on; and the socket that receives its position reports (its port is the "handle" the play
// command carries). The commands themselves go through the main window's UDP client and the
// replies arrive on the listener set's voice listener (LinkageWavelet).
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QUdpSocket>
#include <cstdint>
#include <string>

namespace scriv {

class SoundEngineLink : public QObject {
  Q_OBJECT
 public:
  enum class StartResult { Started, AlreadyRunning, NotStarted };

  explicit SoundEngineLink(QObject* parent = nullptr);
  ~SoundEngineLink() override;

  // The engine program: "Scriv_sound" beside the running program by default.
  void setProgram(const QString& path) { program_ = path; }
  const QString& program() const { return program_; }
  // Extra arguments for the engine (tests: a free port on the loopback address).
  void setArguments(const QStringList& args) { arguments_ = args; }

  // Starts the engine and waits at most timeoutMs for it to announce that it listens.
  // NotStarted: the program could not be started. AlreadyRunning: it ended at once (another
  // engine holds the port) or did not announce itself in time; the ready checks find out.
  StartResult Start(int timeoutMs = 5000);
  // The port the local engine takes commands on (20450 unless the started engine said other).
  int commandPort() const { return commandPort_; }
  // The port position reports come to (0 when the socket could not be opened).
  int positionPort() const;

 signals:
  // A position report: hundredths of a second.
  void positionReported(std::int64_t hundredths);

 private:
  void ReadPositions();

  QString program_;
  QStringList arguments_;
  QProcess* process_ = nullptr;
  QUdpSocket positions_;
  int commandPort_;
};

}  // namespace scriv
