#pragma once
// The batch report's radar pictures (one member's chart drawn by the analysis window's radar
// renderer, JPEG of quality 100, progressive). It registers itself as the linked renderer of
// views/ at start-up, so that scrivlog-cli gets pictures when it links this file.
#include "views/radar_pictures.h"

namespace scriv {

class QtRadarPictures : public RadarPictures {
 public:
  void SaveMemberJpeg(const AnalysisEngine& engine, int row, const std::string& path) override;
};

}  // namespace scriv
