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

}  // namespace scriv
