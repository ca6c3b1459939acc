#include "core/protocol.h"

namespace scriv {

std::string HeaderSource(int channelIndex) {
  return std::string(kHeaderSourcePrefix) + std::to_string(channelIndex);
}

std::string ReadingSource(int channelIndex) {
  return std::string(kReadingSourcePrefix) + std::to_string(channelIndex);
}

}  // namespace scriv
