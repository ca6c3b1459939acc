// Kana readings through MeCab.
#include "core/mecab_reading.h"

#include <mecab.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/codec.h"
#include "core/reading.h"

namespace scriv {
namespace {

constexpr const char* kDictionaryDir = "/var/lib/mecab/dic/ipadic-utf8";
constexpr std::size_t kCacheLimit = 4096;

// The ninth field (index 7) of an IPA dictionary feature string is the reading.
std::string_view ReadingField(std::string_view feature) {
  std::size_t start = 0;
  for (int field = 0; field < 7; ++field) {
    std::size_t comma = feature.find(',', start);
    if (comma == std::string_view::npos) return {};
    start = comma + 1;
  }
  std::size_t end = feature.find(',', start);
  std::string_view reading =
      feature.substr(start, end == std::string_view::npos ? feature.size() - start : end - start);
  if (reading == "*") return {};
  return reading;
}

class ReadingEngine {
 public:
  bool available() {
    std::lock_guard lock(mutex_);
    start();
    return tagger_ != nullptr;
  }

  std::string reading(std::string_view text) {
    std::lock_guard lock(mutex_);
    start();
    if (!tagger_) return {};
    std::string key(text);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    std::string result = compute(text);
    if (cache_.size() >= kCacheLimit) cache_.clear();
    cache_.emplace(std::move(key), result);
    return result;
  }

 private:
  void start() {
    if (started_) return;
    started_ = true;
    std::string args = "-d ";
    args += std::filesystem::exists(kDictionaryDir) ? kDictionaryDir : "/var/lib/mecab/dic/debian";
    tagger_.reset(MeCab::createTagger(args.c_str()));
  }

  std::string compute(std::string_view text) {
    std::string out;
    const MeCab::Node* node = tagger_->parseToNode(text.data(), text.size());
    std::size_t consumed = 0;
    for (; node != nullptr; node = node->next) {
      if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE) continue;
      // White space MeCab skipped before this word is kept as it is.
      std::size_t space = node->rlength - node->length;
      if (consumed + node->rlength > text.size()) break;
      out.append(text.substr(consumed, space));
      std::string_view surface = text.substr(consumed + space, node->length);
      consumed += node->rlength;
      std::string_view reading = node->feature ? ReadingField(node->feature) : std::string_view{};
      if (reading.empty()) {
        out.append(surface);
      } else {
        out.append(KatakanaToHiragana(reading));
      }
    }
    out.append(text.substr(std::min(consumed, text.size())));
    return out;
  }

  std::mutex mutex_;
  bool started_ = false;
  std::unique_ptr<MeCab::Tagger> tagger_;
  std::unordered_map<std::string, std::string> cache_;
};

ReadingEngine& Engine() {
  static ReadingEngine engine;
  return engine;
}

}  // namespace

// MeCab reads UTF-8: escaped code page 932 codes go to it as their characters.
std::string GetReading(std::string_view text) { return Engine().reading(DisplayText(text)); }

bool ReadingAvailable() { return Engine().available(); }

}  // namespace scriv
