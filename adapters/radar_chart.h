#pragma once
// The radar chart of the analysis: eight axes scored 0..5 per member, drawn with QPainter.
// The analysis window shows it; the HTML report draws a member's chart into a picture.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QSize>
#include <array>
#include <string>
#include <vector>

namespace scriv {

class AnalysisEngine;

namespace radar {

inline constexpr int kAxes = 8;
inline constexpr double kRadius = 100;
using Levels = std::array<int, kAxes>;

// Axis titles, in axis order.
const std::array<const char*, kAxes>& AxisTitles();
// The end of axis k for a chart centred at c with radius r (screen y grows downward).
QPointF AxisEnd(QPointF c, double r, int k);
// The polygon's point of axis k at that level (0..5).
QPointF LevelPoint(QPointF c, double r, int k, int level);
// The member polygon colours, in order of the chosen members (8, repeating).
QColor MemberColour(int i);

// The levels of member row from the result table and the efficiency matrix (Matrix2); the
// OverCharLine threshold scores 字平均.
Levels LevelsOf(const AnalysisEngine& engine, int row, int overCharLine);

struct Polygon {
  Levels levels{};
  QColor colour;
};

// One chart centred at c: level circles, axes, labels, then the polygons. coeffNoPlot leaves
// the efficiency axes (1 and 3) out of the polygons.
void DrawChart(QPainter& painter, QPointF c, const std::vector<Polygon>& polygons,
               bool coeffNoPlot, const QString& title = {});

// A member's chart alone, centred in a white picture of the given size (the HTML report).
QImage MemberImage(const AnalysisEngine& engine, int row, int overCharLine, QSize size,
                   bool coeffNoPlot = false);

// The analysis window's picture. rows are the member rows of every entry of the member list,
// checked says which of them carry a polygon. byUser false: one chart for the checked members,
// centred in a picture of size pageSize. byUser true: a chart per entry, 850 pixels wide and
// (n div 2) * 350 + 500 high.
// scale > 1 draws the same picture with that many pixels per pixel (print resolution).
QImage ChartsImage(const AnalysisEngine& engine, const std::vector<int>& rows,
                   const std::vector<bool>& checked, const std::vector<std::string>& names,
                   int overCharLine, bool byUser, bool coeffNoPlot, QSize pageSize, int scale = 1);
// The same picture painted into any painter (an SVG file), and its size.
QSize ChartsSize(int entries, bool byUser, QSize pageSize);
void PaintCharts(QPainter& painter, const AnalysisEngine& engine, const std::vector<int>& rows,
                 const std::vector<bool>& checked, const std::vector<std::string>& names,
                 int overCharLine, bool byUser, bool coeffNoPlot, QSize size);

}  // namespace radar
}  // namespace scriv
