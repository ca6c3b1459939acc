#include "adapters/radar_jpeg.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPolygonF>

#include <array>
#include <stdexcept>

#include "core/codec.h"

namespace scriv {

namespace {

// Text needs a GUI application; a program without one (the command-line tool) gets an
// offscreen one the first time a picture is drawn.
void EnsureGuiApplication() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "scrivlog-cli";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
}

constexpr double kDx = 0.6641741, kDy = 0.7475779;  // the diagonals' cosine and sine
const char* const kAxisLabels[8] = {"平均入力", "連係余力", "字平均", "効率の良さ",
                                    "字数超過", "入文",     "消字率", "全消率"};

}  // namespace

void QtRadarPictures::SaveMemberJpeg(const AnalysisEngine& engine, int row,
                                     const std::string& path) {
  EnsureGuiApplication();
  const RadarLevels levels = ComputeRadarLevels(engine, row);
  QImage image(400, 400, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(200, 200);
    const double r = 100;
    const std::array<QPointF, 8> ends = {c + QPointF(r, 0),  c + QPointF(kDy * r, kDx * r),
                                         c + QPointF(0, r),  c + QPointF(-kDy * r, kDx * r),
                                         c + QPointF(-r, 0), c + QPointF(-kDy * r, -kDx * r),
                                         c + QPointF(0, -r), c + QPointF(kDy * r, -kDx * r)};
    p.setPen(QPen(Qt::gray, 1, Qt::DashDotLine));
    for (int k = 5; k >= 1; --k) p.drawEllipse(c, r * k / 5, r * k / 5);
    p.setPen(QPen(Qt::gray, 1));
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    for (int k = 0; k < 8; ++k) {
      p.drawLine(c, ends[k]);
      const QPointF label = c + (ends[k] - c) * 1.2 + QPointF(k == 3 || k == 4 ? -30 : -10, 0);
      p.setPen(Qt::black);
      p.drawText(label, QString::fromUtf8(kAxisLabels[k]));
      p.setPen(QPen(Qt::gray, 1));
    }
    QPolygonF polygon;
    for (int k = 0; k < 8; ++k) polygon << c + (ends[k] - c) * (levels.level[k] * 0.2);
    p.setPen(QPen(QColor(0x00, 0x00, 0xFF), 2));  // BGR 0xFF0000
    p.drawPolygon(polygon);
    p.setPen(Qt::black);
    p.drawText(QPointF(10, 20),
               QString::fromStdString(DisplayText(
                   engine.cell(row, 1).empty() ? engine.cell(row, 0) : engine.cell(row, 1))));
  }
  QImageWriter writer(QString::fromStdString(path), "jpeg");
  writer.setQuality(100);
  writer.setProgressiveScanWrite(true);
  if (!writer.write(image))
    throw std::runtime_error(path + ": " + writer.errorString().toStdString());
}

namespace {
struct Registrar {
  Registrar() {
    static QtRadarPictures pictures;
    SetLinkedRadarPictures(&pictures);
  }
} const kRegistrar;
}  // namespace

}  // namespace scriv
