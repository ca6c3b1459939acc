// Kana readings through MeCab, and the reading-record payload helpers.
#include "core/reading.h"

#include <mecab.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/capture_log.h"
#include "core/codec.h"
#include "core/text.h"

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
  std::string_view reading = feature.substr(start, end == std::string_view::npos ? feature.size() - start : end - start);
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

std::string KatakanaToHiragana(std::string_view text) {
  // U+30A1..U+30F6 are E3 82 A1..E3 83 B6; hiragana U+3041..U+3096 are 0x60 lower.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    if (b(i) == 0xE3 && i + 2 < text.size() && (b(i + 1) == 0x82 || b(i + 1) == 0x83)) {
      unsigned cp = 0x3000u | ((b(i + 1) & 0x3Fu) << 6) | (b(i + 2) & 0x3Fu);
      if (cp >= 0x30A1 && cp <= 0x30F6) {
        cp -= 0x60;
        out.push_back(static_cast<char>(0xE3));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        i += 3;
        continue;
      }
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

std::string BuildReadingPayload(std::string_view text, std::string_view reading) {
  std::string plain = ReplaceAll(text, "=", "＝");
  plain += '=';
  plain.append(reading);
  return EscapePayload(plain);
}

bool SplitReadingPayload(std::string_view payload, std::string& text, std::string& reading) {
  std::string plain = UnescapePayload(payload);
  std::size_t eq = plain.find('=');
  if (eq == std::string::npos) return false;
  text = plain.substr(0, eq);
  reading = plain.substr(eq + 1);
  return true;
}

}  // namespace scriv
