// The formatting step and the column selection at the end of a run.
#include <cmath>
#include <cstdio>

#include "analysis/analysis_engine.h"
#include "analysis/analysis_internal.h"

namespace scriv {

using namespace ana;

namespace {

// Spread of samples around m: sqrt(mean(d^2) - mean(d)^2) with d = |s - m|.
bool Spread(const std::vector<double>& values, const std::vector<bool>& use, double m,
            double& out) {
  // Sums the distances and their squares in one pass. With distances 1 and 3, sd is 4 and sd2 is
  // 10, so the variance is 10/2 - (4/2)^2 = 1 and the result is 1.
  double sd = 0, sd2 = 0;
  long n = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (!use[k]) continue;
    const double d = std::fabs(values[k] - m);
    sd += d;
    sd2 += d * d;
    ++n;
  }
  // With no sample in use, out is left as it was and the caller writes "0.0" itself.
  if (n < 1) return false;
  const double var = sd2 / n - (sd / n) * (sd / n);
  out = var > 0 ? std::sqrt(var) : 0.0;  // rounding can leave a tiny negative variance
  return true;
}

}  // namespace

// Rewrites each value in place as rounded text, starting at row 1 because member rows start there.
// It needs a members_ entry for each of those rows.
void AnalysisEngine::FormatResults() {
  // Once a cell is text, number() parses that text, so later readers get the rounded value.
  auto fmt = [](AnaCell& c, double v, int prec) { c.setText(FormatFixed(v, 10, prec)); };
  using enum AnaColumn;
  // From the last column back to 送信回数: a column reads the columns after it formatted and
  // those before it as the run left them.
  for (int colIndex = kAnaColumns - 1; colIndex >= static_cast<int>(Sends); --colIndex) {
    const auto col = static_cast<AnaColumn>(colIndex);
    for (int r = 1; r < rowCount(); ++r) {
      auto& rowCells = grid_[r];
      auto row = [&rowCells](AnaColumn c) -> AnaCell& { return rowCells[Col(c)]; };
      AnaCell& c = row(col);
      const Member& m = members_[r];
      switch (col) {
        case Sends:
        case OverLength:
        case EscErases:
        case BsErases:
        case ClearAll:
        case UndoRecalls:
        case DelRecalls:
        case Collisions:
        case TurnBreaks:
          if (!c.empty()) fmt(c, c.number(), 0);
          break;
        case LineChars:
        case EscErasedChars:
        case BsErasedChars:
        case SentChars:
          if (!c.empty()) fmt(c, c.number(), 1);
          break;
        case InputTime:
        case ShowInterval:
          if (!c.empty()) fmt(c, c.number(), 2);
          break;
        case ErasedChars:
          // One filled operand is enough, as an empty cell counts as 0. The total can therefore
          // land in a cell that was empty until now.
          if (!row(BsErasedChars).empty() || !row(EscErasedChars).empty()) {
            const double v = row(EscErasedChars).number() + row(BsErasedChars).number();
            if (opt_.debugVisible) {
              calcList_.push_back(FormatFixed(0.0, 0, 6) + "," + row(Address).str() + "," +
                                  std::to_string(colIndex) + "," + FormatFixed(v, 0, 6));
            }
            fmt(c, v, 1);
          }
          break;
        case EraseRate:
          // The sent total must be positive because it is the divisor. It is already rounded to
          // one decimal here, while the two erased counts are not: 5 and 15 erased of 200 sent
          // give 10.0.
          if (row(SentChars).number() > 0 &&
              (!row(EscErasedChars).empty() || !row(BsErasedChars).empty()))
            fmt(c,
                (row(EscErasedChars).number() + row(BsErasedChars).number()) /
                    row(SentChars).number() * 100,
                1);
          break;
        case InputSpeed:
          if (c.empty()) break;
          // Either the cell's own value is kept, or the speed is recomputed from the member's
          // totals: 300 characters in 120 seconds give 150.0. Without any input time the cell
          // stays unformatted.
          if (!opt_.totalCalInput)
            fmt(c, c.number(), 1);
          else if (m.totalInputTime > 0)
            fmt(c, m.totalChars / m.totalInputTime * 60, 1);
          break;
        case WorkRatio:
          // A share of the recording: 30 of 600 gives 5.00. The length test prevents a division by
          // zero.
          if (!c.empty() && recordingLength_ > 0) fmt(c, c.number() / recordingLength_ * 100, 2);
          break;
        case InputEfficiency:
          if (!c.empty()) fmt(c, in_ && in_->multiChannel ? 0.0 : c.number(), 1);
          break;
        case InputSpread: {
          if (c.empty()) break;
          double v = 0;
          std::vector<bool> use(m.sizeSamples.size());
          // Samples that are not positive are left out of the spread but still count towards the
          // minimum of two below, so a single positive one gives 0.
          for (std::size_t k = 0; k < use.size(); ++k) use[k] = m.sizeSamples[k] > 0;
          if (m.sizeSamples.size() >= 2 && !row(LineChars).empty() &&
              Spread(m.sizeSamples, use, row(LineChars).number(), v))
            fmt(c, v, 1);
          else
            c.setText("0.0");
          break;
        }
        case ShowSpread: {
          if (c.empty()) break;
          double v = 0;
          // Interval sample k counts where size sample k is positive (an index beyond the
          // size samples has none).
          std::vector<bool> use(m.intervalSamples.size());
          for (std::size_t k = 0; k < use.size(); ++k)
            use[k] = k < m.sizeSamples.size() && m.sizeSamples[k] > 0;
          if (m.intervalSamples.size() >= 2 && !row(InputTime).empty() &&
              Spread(m.intervalSamples, use, row(InputTime).number(), v))
            fmt(c, v, 1);
          else
            c.setText("0.0");
          break;
        }
        default: break;
      }
    }
  }
  const bool ratio = opt_.totalCalInput && opt_.matrixColumn == AnaColumn::InputEfficiency;
  for (std::size_t y = 2; y < matrix_.size(); ++y) {
    for (std::size_t x = 2; x < matrix_[y].size(); ++x) {
      AnaCell& c = matrix_[y][x];
      if (c.empty()) continue;
      double v = c.number();
      // The matrix has one more leading row and column than the pair stores, so cell [2][3]
      // belongs to member rows 1 and 2.
      const std::size_t r = y - 1, p = x - 1;
      // The cell is replaced by the mean of its pair, 150 over 3 entries becoming 50.0. A pair
      // outside the stores or without entries keeps the cell's value.
      if (ratio && r < pairCount_[0].size() && p < pairCount_[0][r].size() &&
          pairCount_[0][r][p] >= 1)
        v = pairSum_[0][r][p] / pairCount_[0][r][p];
      c.setText(FormatFixed(v, 10, 1));
    }
  }
}

// Must run after FormatResults: dropping columns shifts the later ones left, so AnaColumn no
// longer indexes the grid. With only Sends unchecked, InputTime moves from index 3 to 2.
void AnalysisEngine::SelectColumns() {
  std::vector<int> keep{static_cast<int>(AnaColumn::Address), static_cast<int>(AnaColumn::Name)};
  for (int col = static_cast<int>(AnaColumn::Sends); col < kAnaColumns; ++col) {
    const std::size_t k = static_cast<std::size_t>(col - 2);
    if (k >= opt_.viewColumns.size() || opt_.viewColumns[k]) keep.push_back(col);
  }
  for (auto& row : grid_) {
    std::vector<AnaCell> out;
    out.reserve(keep.size());
    // A row shorter than the kept index is padded with an empty cell, so all rows end up equally
    // wide.
    for (int col : keep) out.push_back(col < static_cast<int>(row.size()) ? row[col] : AnaCell{});
    row = std::move(out);
  }
}

}  // namespace scriv
