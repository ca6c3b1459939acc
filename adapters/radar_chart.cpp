/*
 * Scores a member on eight axes from the engine's result cells and draws the scores as polygons.
 * LevelsOf turns cells into whole levels, AxisEnd and LevelPoint turn levels into positions, and
 * DrawChart paints one chart at a given centre. MemberImage wraps a single chart, while
 * PaintCharts lays out either one shared chart or one per entry. ChartsImage and other callers of
 * PaintCharts should take the size from ChartsSize, since the layout works in those unscaled
 * coordinates.
 */
#include "adapters/radar_chart.h"

#include <QFont>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "analysis/analysis_engine.h"
#include "core/text.h"

namespace scriv::radar {

namespace {
// Cosine and sine of the diagonals' angle.
constexpr double kDx = 0.6641741, kDy = 0.7475779;
// Windows colour values (0x00BBGGRR) of the member polygons.
constexpr unsigned kColours[] = {0xFF0000, 0x0000FF, 0x008000, 0x008080,
                                 0x800000, 0x800080, 0x808080, 0xF0CAA6};

// Cuts the fraction before limiting, so 2.9 gives 2, -0.7 gives 0 and 7.2 gives 5.
int Clamp(double v) { return std::clamp(static_cast<int>(std::trunc(v)), 0, 5); }

// Number of a cell, and whether it is not empty.
bool Num(const AnalysisEngine& e, int row, int col, double& v) {
  // A cell of spaces only counts as empty. In that case v keeps its old value, so callers must
  // test the result before using it.
  const std::string text = e.cell(row, col);
  if (text.find_first_not_of(' ') == std::string::npos) return false;
  v = ParseLeadingDouble(text);
  return true;
}
bool NumOf(const AnaGrid& g, int row, int col, double& v) {
  // Indexes outside the grid read as empty, which also allows for rows of different lengths.
  if (row < 0 || row >= static_cast<int>(g.size())) return false;
  const auto& r = g[static_cast<std::size_t>(row)];
  if (col < 0 || col >= static_cast<int>(r.size()) || r[static_cast<std::size_t>(col)].empty())
    return false;
  v = r[static_cast<std::size_t>(col)].number();
  return true;
}
}  // namespace

const std::array<const char*, kAxes>& AxisTitles() {
  static const std::array<const char*, kAxes> titles = {
      "平均入力", "連係余力", "字平均", "効率の良さ", "字数超過", "入文", "消字率", "全消率"};
  return titles;
}

// Axes run clockwise on screen from the right: 0 right, 2 down, 4 left, 6 up. The diagonals lie
// nearer the horizontal than 45 degrees: with r 100, axis 1 ends about 74.8 right and 66.4 down.
// The mask wraps k, so 8 is axis 0 again.
QPointF AxisEnd(QPointF c, double r, int k) {
  switch (k & 7) {
    case 0: return {c.x() + r, c.y()};
    case 1: return {c.x() + kDy * r, c.y() + kDx * r};
    case 2: return {c.x(), c.y() + r};
    case 3: return {c.x() - kDy * r, c.y() + kDx * r};
    case 4: return {c.x() - r, c.y()};
    case 5: return {c.x() - kDy * r, c.y() - kDx * r};
    case 6: return {c.x(), c.y() - r};
    default: return {c.x() + kDy * r, c.y() - kDx * r};
  }
}

QPointF LevelPoint(QPointF c, double r, int k, int level) {
  // Each level is a fifth of the axis: level 3 with r 100 lies 60 from the centre, level 0 on the
  // centre itself.
  return c + (AxisEnd(c, r, k) - c) * (level * 0.2);
}

QColor MemberColour(int i) {
  // The low byte is red, so entry 0, 0xFF0000, is blue. Index 8 starts the colours again.
  const unsigned v = kColours[static_cast<unsigned>(i) % 8];
  return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>((v >> 16) & 0xFF));
}

// Levels start at 0, and an axis whose cell is empty stays there unless a branch below says
// otherwise.
Levels LevelsOf(const AnalysisEngine& e, int row, int overCharLine) {
  Levels l{};
  const auto col = [](AnaColumn c) { return static_cast<int>(Col(c)); };
  // Team mean efficiency and the efficiency of the member's partners (values above 3).
  double v = 0, c = 0;
  {
    double sum = 0, x = 0;
    int n = 0;
    // Row 0 is left out. Values of 3 or less are not counted in the divisor either: 40, 2 and 60
    // average to 50.
    for (int r = 1; r < e.rowCount(); ++r)
      if (Num(e, r, col(AnaColumn::InputEfficiency), x) && x > 3) sum += x, ++n;
    v = n ? sum / n : 0;
    sum = 0, n = 0;
    const AnaGrid& m2 = e.matrix2();
    // Reads down the member's column, row + 1, starting at matrix row 2.
    for (int r = 2; r < static_cast<int>(m2.size()); ++r)
      if (NumOf(m2, r, row + 1, x) && x > 3) sum += x, ++n;
    c = n ? sum / n : 0;
  }
  double x = 0, y = 0;
  // Up to 5 scores full, then each 2 more cost a level: 9 gives 3.
  if (Num(e, row, col(AnaColumn::InputTime), x)) l[0] = Clamp(5 - (x - 5) * 0.5);
  const bool eff = Num(e, row, col(AnaColumn::InputEfficiency), x);
  // Full up to 60, then a level per 10: 85 gives 2.5, cut to 2.
  if (eff) l[1] = Clamp(5 - (x - 60) * 0.1);
  if (Num(e, row, col(AnaColumn::LineChars), x)) l[2] = Clamp(5 - (x - overCharLine) * 0.5);
  // Scores how close the partners' mean c is to the team mean v, in either direction: v 50 and c
  // 46.5 differ by 3 after truncation, giving 3.5, cut to 3. A team mean below 10 or no efficiency
  // of the member's own gives 0.
  l[3] = eff && v >= 10 ? Clamp(5 - std::abs(std::trunc(c - v)) * 0.5) : 0;
  const bool sends = Num(e, row, col(AnaColumn::Sends), y);
  if (Num(e, row, col(AnaColumn::OverLength), x)) {
    // Scores the share of sends: 2 of 10 gives 4. The zero test avoids a division by zero and
    // leaves the level at 0.
    if (sends && y != 0) l[4] = Clamp(5 - x / y * 5);
  } else if (sends) {
    // An empty count beside a filled sends cell is taken as no such lines and scores full.
    l[4] = 5;
  }
  // Here higher is better: 100 gives 2, 160 gives 4.4, cut to 4, and 175 or more gives 5.
  if (Num(e, row, col(AnaColumn::InputSpeed), x)) l[5] = Clamp((x - 100) * 0.04 + 2);
  // An empty rate or one up to 10 scores full; 25 gives 3.5, cut to 3.
  l[6] = Num(e, row, col(AnaColumn::EraseRate), x) && x > 10 ? Clamp(5 - (x - 10) * 0.1) : 5;
  if (Num(e, row, col(AnaColumn::ClearAll), x)) {
    // Works in percent of sends, with 10 percent free: 2 of 10 is 20 percent and gives 3.
    if (sends && y != 0) l[7] = Clamp(5 - (x / y * 100 - 10) * 0.2);
  } else if (sends) {
    l[7] = 5;
  }
  return l;
}

void DrawChart(QPainter& p, QPointF c, const std::vector<Polygon>& polygons, bool coeffNoPlot,
               const QString& title) {
  // Paired with restore below, so the caller's pen, font and hints survive and charts can be drawn
  // in a row.
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::gray, 1, Qt::DashDotLine));
  for (int level = 5; level >= 1; --level) {
    const double r = kRadius * level / 5;
    p.drawEllipse(c, r, r);
  }
  p.setPen(QPen(Qt::black, 1));
  QFont font = p.font();
  font.setPixelSize(12);
  p.setFont(font);
  for (int k = 0; k < kAxes; ++k) {
    p.drawLine(c, AxisEnd(c, kRadius, k));
    // Labels sit beyond the axis ends; the two on the left are shifted further so that their text
    // clears the chart.
    const QPointF at = AxisEnd(c, kRadius * 1.2, k) + QPointF(k == 3 || k == 4 ? -30 : -10, 0);
    p.drawText(at, QString::fromUtf8(AxisTitles()[static_cast<std::size_t>(k)]));
  }
  if (!title.isEmpty()) p.drawText(c + QPointF(-kRadius, -kRadius * 1.2 - 14), title);
  for (const Polygon& poly : polygons) {
    QPolygonF shape;
    for (int k = 0; k < kAxes; ++k) {
      int axis = k;
      // A left-out axis repeats its neighbour's point, so the outline runs straight past it
      // instead of dipping to the centre.
      if (coeffNoPlot && k == 1) axis = 0;
      if (coeffNoPlot && k == 3) axis = 4;
      shape << LevelPoint(c, kRadius, axis, poly.levels[static_cast<std::size_t>(axis)]);
    }
    p.setPen(QPen(poly.colour, 2));
    p.drawPolygon(shape);
  }
  p.restore();
}

QImage MemberImage(const AnalysisEngine& engine, int row, int overCharLine, QSize size,
                   bool coeffNoPlot) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  DrawChart(p, QPointF(size.width() / 2, size.height() / 2),
            {{LevelsOf(engine, row, overCharLine), MemberColour(0)}}, coeffNoPlot,
            QString::fromStdString(engine.cell(row, 1)));
  return image;
}

QSize ChartsSize(int entries, bool byUser, QSize pageSize) {
  // Per entry the page size is ignored: 3 entries give 850 by 850. Otherwise at least 1 by 1 is
  // kept, as an empty image cannot be painted on.
  return byUser ? QSize(850, (entries / 2) * 350 + 500) : pageSize.expandedTo(QSize(1, 1));
}

void PaintCharts(QPainter& p, const AnalysisEngine& engine, const std::vector<int>& rows,
                 const std::vector<bool>& checked, const std::vector<std::string>& names,
                 int overCharLine, bool byUser, bool coeffNoPlot, QSize size) {
  const int n = static_cast<int>(rows.size());
  p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  auto isChecked = [&](int i) {
    // Entries beyond the end of checked count as unchecked.
    return i < static_cast<int>(checked.size()) && checked[static_cast<std::size_t>(i)];
  };
  if (!byUser) {
    std::vector<Polygon> polys;
    // Advances only for checked entries, so the colours follow the order of the chosen members,
    // not their list position.
    int colour = 0;
    for (int i = 0; i < n; ++i)
      if (isChecked(i))
        polys.push_back({LevelsOf(engine, rows[static_cast<std::size_t>(i)], overCharLine),
                         MemberColour(colour++)});
    DrawChart(p, QPointF(size.width() / 2, size.height() / 2), polys, coeffNoPlot);
    return;
  }
  int colour = 0;
  for (int i = 0; i < n; ++i) {
    // Two columns centred at x 200 and 550, rows 300 apart: entry 3 lies at (550, 500). One or two
    // entries are centred vertically instead.
    const QPointF c((i % 2) * 350 + 200, n > 2 ? (i / 2) * 300 + 200 : size.height() / 2);
    std::vector<Polygon> polys;
    // An unchecked entry still gets its axes and title, just no polygon.
    if (isChecked(i))
      polys.push_back({LevelsOf(engine, rows[static_cast<std::size_t>(i)], overCharLine),
                       MemberColour(colour++)});
    const QString title = i < static_cast<int>(names.size())
                              ? QString::fromStdString(names[static_cast<std::size_t>(i)])
                              : QString();
    DrawChart(p, c, polys, coeffNoPlot, title);
  }
}

QImage ChartsImage(const AnalysisEngine& engine, const std::vector<int>& rows,
                   const std::vector<bool>& checked, const std::vector<std::string>& names,
                   int overCharLine, bool byUser, bool coeffNoPlot, QSize pageSize, int scale) {
  const QSize size = ChartsSize(static_cast<int>(rows.size()), byUser, pageSize);
  QImage image(size * std::max(1, scale), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  // The painter is scaled as much as the image, so PaintCharts gets the unscaled size. A scale
  // below 1 is treated as 1.
  p.scale(std::max(1, scale), std::max(1, scale));
  PaintCharts(p, engine, rows, checked, names, overCharLine, byUser, coeffNoPlot, size);
  return image;
}

}  // namespace scriv::radar
