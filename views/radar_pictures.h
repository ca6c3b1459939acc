#pragma once
// The radar chart picture of one member, as the batch report saves it: drawn by the window
// layer (a painter on a picture), handed to the report through this interface.
#include <string>

#include "analysis/analysis_engine.h"

namespace scriv {

class RadarPictures {
 public:
  virtual ~RadarPictures() = default;
  // Saves the radar chart of member row `row` of the engine's last run (only that member
  // checked) as a JPEG of quality 100, progressive, at path. Throws std::exception on failure.
  virtual void SaveMemberJpeg(const AnalysisEngine& engine, int row, const std::string& path) = 0;
};

// The renderer the program was linked with, or null: a renderer of the window layer sets
// itself at start-up (its registrar object), so that the command-line tool gets pictures when
// it links one and none otherwise.
RadarPictures* LinkedRadarPictures();
void SetLinkedRadarPictures(RadarPictures* pictures);

// The eight levels (0..5) of a member's radar chart, axis order 平均入力, 連係余力, 字平均,
// 効率の良さ, 字数超過, 入文, 消字率, 全消率, from the engine's result table and Matrix2.
struct RadarLevels {
  int level[8] = {};
};
RadarLevels ComputeRadarLevels(const AnalysisEngine& engine, int row);

}  // namespace scriv
