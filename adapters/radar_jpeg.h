#pragma once
// A minimal radar chart painter for the batch report's pictures (one member's chart, JPEG of
// quality 100, progressive). It registers itself as the linked renderer of views/ at start-up,
// so that scrivlog-cli gets pictures when it links this file. The analysis window's own radar
// renderer can take its place behind the same interface.
#include "views/radar_pictures.h"

namespace scriv {

class QtRadarPictures : public RadarPictures {
 public:
  void SaveMemberJpeg(const AnalysisEngine& engine, int row, const std::string& path) override;
};

}  // namespace scriv
