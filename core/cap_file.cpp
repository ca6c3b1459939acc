#include "core/cap_file.h"
#include "core/sys_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/atomic_file.h"
#include "core/byte_scan.h"
#include "core/checked_number.h"
#include "core/codec.h"
#include "core/record_text.h"
#include "core/system_error.h"
#include "core/text.h"

namespace scriv {
namespace {

// Calls f(line) for each line, split at CR LF, a lone CR and a lone LF. A last line without
// a break is a line too; nothing follows the final break.
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
  std::size_t start = 0;
  const std::size_t n = text.size();
  const char* data = text.data();
  while (start < n) {
    std::size_t i = start;
    while (i < n && data[i] != '\r' && data[i] != '\n') ++i;
    f(text.substr(start, i - start));
    if (i >= n) return;
    if (data[i] == '\r' && i + 1 < n && data[i + 1] == '\n') ++i;
    start = i + 1;
  }
}

}  // namespace

std::string ForceCapExtension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  if (dot != std::string::npos && dot >= nameStart) return path.substr(0, dot) + ".cap";
  return path + ".cap";
}

std::string CapOutputPath(const std::string& path) {
  CheckFileName(path);
  const std::string target = ForceCapExtension(path);
  const std::size_t slash = target.rfind('/');
  if (target.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, ".cap") == 0)
    throw FileError("ファイル名がありません (拡張子だけになります): " + path);
  return target;
}

std::string SaveCapFile(const LineStore& lines, const std::string& path) {
  const std::string target = CapOutputPath(path);
  AtomicFileWriter out(target);
  // Lines are gathered into blocks of about 1 MB, each block encoded and written at once.
  constexpr std::size_t kBlock = 1 << 20;
  std::string block;
  block.reserve(kBlock + 4096);
  for (const std::string_view l : lines) {
    block.append(l);
    block.append("\r\n");
    if (block.size() >= kBlock) {
      out.write(EncodeCp932(block));
      block.clear();
    }
  }
  if (!block.empty()) out.write(EncodeCp932(block));
  out.commit();
  return target;
}

namespace {

// How the characters of a file are checked for replacement as lines are kept.
enum class ReplacementCheck {
  kDecodedMarks,  // code page 932: bytes with no meaning (kept as escapes that show as U+FFFD)
  kEncode,        // UTF-8 / UTF-16: characters with no code page 932 form (U+FFFD too)
};

// Counts and classifies the lines a reader meets; shared by the .cap and legacy readers.
class ReportBuilder {
 public:
  ReportBuilder(ReadReport* report, ReplacementCheck check) : report_(report), check_(check) {}
  bool active() const { return report_ != nullptr; }
  // The next line of the file; returns its number.
  std::size_t next() {
    ++line_;
    if (report_) ++report_->linesRead;
    return line_;
  }
  void skipped(std::string_view reason, std::string_view line) {
    if (!report_) return;
    if (report_->linesSkipped++ == 0) {
      report_->firstSkippedLine = line_;
      report_->skipReason = line.empty() ? std::to_string(line_) + "行目：" + std::string(reason)
                                         : BadLineMessage(line_, reason, line);
    }
  }
  // A line that goes into the log: a record, or a bad line kept as it is.
  void kept(std::string_view line) {
    if (!report_) return;
    std::string reason;
    if (CheckCaptureRecord(line, &reason)) {
      ++report_->recordsKept;
    } else if (report_->badLines++ == 0) {
      report_->firstBadLine = line_;
      report_->badReason = BadLineMessage(line_, reason, line);
    }
  }
  // Replaced characters in text that goes into the log from this line.
  void replaced(std::string_view text) {
    if (!report_) return;
    std::size_t n = 0;
    if (check_ == ReplacementCheck::kDecodedMarks) {
      if (!mayHoldMarks) return;
      n = CountUndecodedBytes(text);
    } else {
      if (std::all_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return;
      EncodeCp932(text, &n);
    }
    if (n == 0) return;
    if (report_->charsReplaced == 0) report_->firstReplacedLine = line_;
    report_->charsReplaced += n;
  }
  // Set once a decoded piece held an escape (its UTF-8 form begins with F4): only then are
  // lines searched for bytes without meaning.
  bool mayHoldMarks = false;

 private:
  ReadReport* report_;
  ReplacementCheck check_;
  std::size_t line_ = 0;
};

// Splits decoded text that arrives in pieces into lines (CR LF, lone CR, lone LF) and keeps
// the lines of 10 characters or more.
class CapLineCollector {
 public:
  CapLineCollector(std::size_t expectedBytes, ReportBuilder& report) : report_(report) {
    lines_.reserve(expectedBytes / 48 + 1, expectedBytes);
  }

  void feed(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (n == 0) return;
    if (skipLf_) {
      skipLf_ = false;
      if (text[0] == '\n') i = 1;
    }
    const char* data = text.data();
    while (i < n) {
      std::size_t j = i;
      while (j < n && data[j] != '\r' && data[j] != '\n') ++j;
      if (j == n) {
        partial_.append(data + i, n - i);
        return;
      }
      if (partial_.empty()) {
        keep(text.substr(i, j - i));
      } else {
        partial_.append(data + i, j - i);
        keep(partial_);
        partial_.clear();
      }
      if (data[j] == '\r') {
        if (j + 1 < n) {
          if (data[j + 1] == '\n') ++j;
        } else {
          skipLf_ = true;  // the LF of this CR LF may open the next piece
        }
      }
      i = j + 1;
    }
  }

  LineStore finish() {
    if (!partial_.empty()) keep(partial_);
    partial_.clear();
    return std::move(lines_);
  }

 private:
  void keep(std::string_view line) {
    report_.next();
    // Lines shorter than 10 characters are dropped; 40 bytes always hold 10 characters.
    if (line.size() >= 40 || Utf8Length(line) >= 10) {
      lines_.push_back(line);
      report_.kept(line);
      report_.replaced(line);
    } else {
      report_.skipped(line.empty() ? "空行" : "10文字未満の行", line);
    }
  }

  ReportBuilder& report_;
  LineStore lines_;
  std::string partial_;
  bool skipLf_ = false;
};

// The text encoding of a file, from its first bytes.
enum class FileEncoding { kCp932, kUtf8Bom, kUtf16LeBom, kUtf16BeBom, kUtf16Le, kUtf16Be };

FileEncoding DetectEncoding(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return FileEncoding::kUtf8Bom;
  if (bytes.substr(0, 2) == "\xFF\xFE") return FileEncoding::kUtf16LeBom;
  if (bytes.substr(0, 2) == "\xFE\xFF") return FileEncoding::kUtf16BeBom;
  // UTF-16 without a byte-order mark: capture records are mostly ASCII, so one byte of most
  // units is NUL, always the same one. Code page 932 text has no NUL bytes at all, and a
  // binary file that has many has them at both positions.
  const std::size_t units = std::min<std::size_t>(bytes.size(), 4096) / 2;
  if (units < 5) return FileEncoding::kCp932;
  std::size_t evenNul = 0, oddNul = 0;
  for (std::size_t k = 0; k < units; ++k) {
    evenNul += bytes[2 * k] == '\0';
    oddNul += bytes[2 * k + 1] == '\0';
  }
  if (oddNul * 4 >= units && evenNul * 8 <= oddNul) return FileEncoding::kUtf16Le;
  if (evenNul * 4 >= units && oddNul * 8 <= evenNul) return FileEncoding::kUtf16Be;
  return FileEncoding::kCp932;
}

const char* EncodingName(FileEncoding e) {
  switch (e) {
    case FileEncoding::kCp932: return "CP932";
    case FileEncoding::kUtf8Bom: return "UTF-8";
    case FileEncoding::kUtf16LeBom: return "UTF-16LE";
    case FileEncoding::kUtf16BeBom: return "UTF-16BE";
    case FileEncoding::kUtf16Le: return "UTF-16LE（BOMなし）";
    case FileEncoding::kUtf16Be: return "UTF-16BE（BOMなし）";
  }
  return "";
}

// The whole text of a file that is not code page 932, decoded to UTF-8.
std::string DecodeUnicode(std::string_view bytes, FileEncoding e) {
  switch (e) {
    case FileEncoding::kUtf16Le: return DecodeUtf16(bytes, false);
    case FileEncoding::kUtf16Be: return DecodeUtf16(bytes, true);
    default: return DecodeTextFile(bytes);
  }
}

// An open file, closed when it goes.
struct OpenFile {
  int fd = -1;
  sys::stat_t st{};
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd >= 0) sys::close(fd);
  }
};

// Opens a file for reading; a folder or a file that cannot be opened throws FileError.
void OpenForReading(const std::string& path, OpenFile& f) {
  f.fd = sys::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0) {
    const int err = errno;
    throw FileError("ファイルを開けません: " + path + " (" + SystemErrorText(err) + ")");
  }
  if (sys::fstat(f.fd, &f.st) != 0 || S_ISDIR(f.st.st_mode)) {
    const int err = S_ISDIR(f.st.st_mode) ? EISDIR : errno;
    throw FileError("ファイルを読めません: " + path + " (" + SystemErrorText(err) + ")");
  }
}

[[noreturn]] void ThrowReadError(const std::string& path, int err) {
  throw FileError("ファイルを読めません: " + path + " (" + SystemErrorText(err) + ")");
}

[[noreturn]] void ThrowLongLine(const std::string& path, std::size_t line) {
  throw FileError(path + ": " + std::to_string(line) + "行目が長すぎます（16 MiB を超えています）。");
}

// One read(2) into out (room bytes), repeated on EINTR; throws FileError on a failure.
std::size_t ReadSome(const OpenFile& f, const std::string& path, char* out, std::size_t room) {
  for (;;) {
    const auto n = sys::read(f.fd, out, room);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    ThrowReadError(path, errno);
  }
}

// Reads the rest of an open file after the bytes already in data, refusing a line longer than
// kMaxFileLineBytes as soon as its bytes have been read (counted in bytes of the file, in
// units of two bytes for UTF-16).
std::string ReadRestBoundedLines(const OpenFile& f, const std::string& path, std::string data) {
  // Room for the whole file and the read that finds its end, so the text is never moved.
  if (S_ISREG(f.st.st_mode) && f.st.st_size > 0)
    data.reserve(static_cast<std::size_t>(f.st.st_size) + 4096);
  constexpr std::size_t kChunk = 1 << 20;
  std::size_t unit = 0;  // 0 until known, then 1 or 2
  bool bigEndian = false;
  std::size_t scanned = 0;  // bytes already scanned for line breaks
  std::size_t run = 0;      // bytes of the line being read
  std::size_t line = 1;
  bool afterCr = false;
  bool eof = false;
  bool first = true;  // the bytes given are scanned before anything is read
  while (!eof) {
    if (!(first && !data.empty())) {
      const std::size_t old = data.size();
      const std::size_t room = data.capacity() - old;
      const std::size_t want = room >= 4096 ? room : kChunk;
      data.resize(old + want);
      std::size_t n = 0;
      try {
        n = ReadSome(f, path, data.data() + old, want);
      } catch (...) {
        data.resize(old);
        throw;
      }
      data.resize(old + n);
      eof = n == 0;
    }
    first = false;
    if (unit == 0) {
      if (data.size() < 4096 && !eof) continue;
      const FileEncoding e = DetectEncoding(data);
      unit = e == FileEncoding::kUtf16Le || e == FileEncoding::kUtf16Be ||
                     e == FileEncoding::kUtf16LeBom || e == FileEncoding::kUtf16BeBom
                 ? 2
                 : 1;
      bigEndian = e == FileEncoding::kUtf16Be || e == FileEncoding::kUtf16BeBom;
    }
    const unsigned char* b = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t end = data.size() - (data.size() - scanned) % unit;
    while (scanned < end) {
      // The bytes up to the next line break at once (most of a file), then the break.
      std::size_t q = scanned;
      if (unit == 1) {
        while (q < end && b[q] != '\r' && b[q] != '\n') ++q;
      } else {
        const std::size_t hi = bigEndian ? 0 : 1;
        while (q < end && (b[q + hi] != 0 || (b[q + 1 - hi] != '\r' && b[q + 1 - hi] != '\n')))
          q += 2;
      }
      if (q != scanned) {
        afterCr = false;
        run += q - scanned;
        if (run > kMaxFileLineBytes) ThrowLongLine(path, line);
        scanned = q;
        if (q == end) break;
      }
      const unsigned char c = unit == 1 ? b[q] : b[q + (bigEndian ? 1 : 0)];
      if (c == '\r') {
        ++line;
        afterCr = true;
      } else {
        if (!afterCr) ++line;
        afterCr = false;
      }
      run = 0;
      scanned += unit;
    }
  }
  return data;
}

// Reads a whole file, refusing a line longer than kMaxFileLineBytes as soon as its bytes
// have been read.
std::string ReadFileBoundedLines(const std::string& path) {
  OpenFile f;
  OpenForReading(path, f);
  return ReadRestBoundedLines(f, path, std::string());
}

constexpr std::size_t kDecodePiece = 1 << 20;
// The piece of a .cap file read at a time.
constexpr std::size_t kReadPiece = 256 << 10;

}  // namespace

namespace {

// Whether every ASCII byte decodes to itself (true for code page 932; a platform table that
// says otherwise sends every line through the decoder).
bool AsciiDecodesToItself() {
  static const bool same = [] {
    std::string ascii(128, '\0');
    for (int c = 0; c < 128; ++c) ascii[static_cast<std::size_t>(c)] = static_cast<char>(c);
    return DecodeCp932(ascii) == ascii;
  }();
  return same;
}

// Splits code page 932 bytes into lines (CR LF, lone CR, lone LF) and keeps the lines of 10
// characters or more, each decoded on its own (neither CR nor LF is ever the second byte of a
// pair, so a line decodes exactly as it does inside the whole text). A line made of ASCII only
// is kept as it is, without the decoder. Bytes may arrive in pieces: feed takes the complete
// lines of a piece and says where the incomplete last one begins.
class Cp932LineParser {
 public:
  Cp932LineParser(std::size_t expectedBytes, ReportBuilder& report, const std::string* longLinePath)
      : report_(report), longLinePath_(longLinePath), asciiSame_(AsciiDecodesToItself()) {
    lines_.reserve(expectedBytes / 48 + 1, expectedBytes);
  }

  // Takes every complete line of data[0, n); with final the rest is the last line. Returns the
  // bytes taken (the start of the incomplete last line when !final).
  std::size_t feed(const char* data, std::size_t n, bool final) {
    std::size_t p = 0;
    if (skipLf_ && n > 0) {
      skipLf_ = false;
      if (data[0] == '\n') p = 1;
    }
    while (p < n) {
      bool nonAscii = false;
      std::size_t q = byte_scan::FindLineBreak(data, p, n, nonAscii);
      if (q == n && !final) return p;
      keep(data + p, q - p, !nonAscii);
      if (q == n) return n;
      if (data[q] == '\r') {
        if (q + 1 < n) {
          if (data[q + 1] == '\n') ++q;
        } else if (!final) {
          skipLf_ = true;  // the LF of this CR LF may open the next piece
        }
      }
      p = q + 1;
    }
    return n;
  }

  // The number the next line will have.
  std::size_t nextLineNumber() const { return line_ + 1; }

  LineStore finish() { return std::move(lines_); }

 private:
  void keep(const char* raw, std::size_t rawLength, bool ascii) {
    report_.next();
    ++line_;
    if (longLinePath_ && rawLength > kMaxFileLineBytes) ThrowLongLine(*longLinePath_, line_);
    std::string_view line;
    if (ascii && asciiSame_) {
      line = std::string_view(raw, rawLength);
    } else {
      if (scratchSize_ < 4 * rawLength + 4) {
        scratchSize_ = std::max<std::size_t>(4 * rawLength + 4, 4096);
        scratch_.reset(new char[scratchSize_]);
      }
      std::size_t written = 0;
      DecodeCp932Chunk(std::string_view(raw, rawLength), true, scratch_.get(), written);
      line = std::string_view(scratch_.get(), written);
    }
    // Lines shorter than 10 characters are dropped; 40 bytes always hold 10 characters.
    if (line.size() >= 40 || (line.size() >= 10 && Utf8Length(line) >= 10)) {
      lines_.push_back(line);
      report_.kept(line);
      // Only an escape (U+10xxxx, first byte F4) can stand for bytes without meaning.
      if (!ascii && report_.active() &&
          std::memchr(line.data(), 0xF4, line.size()) != nullptr) {
        report_.mayHoldMarks = true;
        report_.replaced(line);
      }
    } else {
      report_.skipped(line.empty() ? "空行" : "10文字未満の行", line);
    }
  }

  ReportBuilder& report_;
  const std::string* longLinePath_;  // set: a line over kMaxFileLineBytes is refused
  const bool asciiSame_;
  LineStore lines_;
  std::unique_ptr<char[]> scratch_;
  std::size_t scratchSize_ = 0;
  std::size_t line_ = 0;
  bool skipLf_ = false;
};

// The code page 932 reader as it was before the line parser: the text decoded in pieces of
// 1 MB and split after decoding. Kept as the reference the line parser is checked against.
LineStore ParseCp932ByPieces(std::string_view fileBytes, ReportBuilder& builder) {
  CapLineCollector collector(fileBytes.size(), builder);
  const std::size_t piece = std::min(kDecodePiece, fileBytes.size());
  std::unique_ptr<char[]> buffer(new char[4 * piece + 8]);
  std::size_t pos = 0;
  while (pos < fileBytes.size()) {
    const std::size_t len = std::min(kDecodePiece, fileBytes.size() - pos);
    const bool final = pos + len == fileBytes.size();
    std::size_t written = 0;
    // A lead byte held back at the end of a piece starts the next one (a piece that is not
    // the last has at least two bytes, so every step moves on).
    const std::size_t used =
        DecodeCp932Chunk(fileBytes.substr(pos, len), final, buffer.get(), written);
    const std::string_view decoded(buffer.get(), written);
    if (builder.active() && !builder.mayHoldMarks)
      builder.mayHoldMarks = decoded.find('\xF4') != std::string_view::npos;
    collector.feed(decoded);
    pos += used;
  }
  return collector.finish();
}

LineStore ParseCapTextWith(std::string_view fileBytes, ReadReport* report, bool byPieces) {
  const FileEncoding encoding = DetectEncoding(fileBytes);
  ReadReport local;
  local.encoding = EncodingName(encoding);
  LineStore lines;
  if (encoding != FileEncoding::kCp932) {
    ReportBuilder builder(report ? &local : nullptr, ReplacementCheck::kEncode);
    CapLineCollector collector(fileBytes.size(), builder);
    collector.feed(DecodeUnicode(fileBytes, encoding));
    lines = collector.finish();
  } else {
    ReportBuilder builder(report ? &local : nullptr, ReplacementCheck::kDecodedMarks);
    if (byPieces) {
      lines = ParseCp932ByPieces(fileBytes, builder);
    } else {
      Cp932LineParser parser(fileBytes.size(), builder, nullptr);
      parser.feed(fileBytes.data(), fileBytes.size(), true);
      lines = parser.finish();
    }
  }
  if (report) *report = std::move(local);
  return lines;
}

}  // namespace

LineStore ParseCapText(std::string_view fileBytes, ReadReport* report) {
  return ParseCapTextWith(fileBytes, report, false);
}

namespace cap_detail {

LineStore ParseCapTextByPieces(std::string_view fileBytes, ReadReport* report) {
  return ParseCapTextWith(fileBytes, report, true);
}

LineStore ReadCapFileInChunks(const std::string& path, ReadReport* report, std::size_t chunkBytes) {
  OpenFile f;
  OpenForReading(path, f);
  chunkBytes = std::max<std::size_t>(chunkBytes, 16);
  // The first bytes tell the encoding (DetectEncoding looks at 4096 at most).
  std::string head(std::max<std::size_t>(chunkBytes, 4096), '\0');
  std::size_t have = 0;
  bool eof = false;
  while (have < 4096 && !eof) {
    const std::size_t n = ReadSome(f, path, head.data() + have, head.size() - have);
    have += n;
    eof = n == 0;
  }
  head.resize(have);
  const FileEncoding encoding = DetectEncoding(head);
  if (encoding != FileEncoding::kCp932) {
    // UTF-8 and UTF-16 files are decoded whole.
    return ParseCapText(ReadRestBoundedLines(f, path, std::move(head)), report);
  }

  // Code page 932: the file is read in pieces into one buffer that is used again and again;
  // the complete lines of each piece are decoded and kept, the incomplete last one moves to
  // the front and the next read follows it.
  ReadReport local;
  local.encoding = EncodingName(encoding);
  ReportBuilder builder(report ? &local : nullptr, ReplacementCheck::kDecodedMarks);
  const std::size_t expected = S_ISREG(f.st.st_mode) && f.st.st_size > 0
                                   ? static_cast<std::size_t>(f.st.st_size)
                                   : head.size();
  Cp932LineParser parser(expected, builder, &path);
  std::string buffer = std::move(head);
  buffer.resize(std::max(buffer.capacity(), chunkBytes));
  for (;;) {
    const std::size_t taken = parser.feed(buffer.data(), have, eof);
    if (eof) break;
    // What is left is the start of one line.
    if (taken > 0) {
      std::memmove(buffer.data(), buffer.data() + taken, have - taken);
      have -= taken;
    }
    if (have > kMaxFileLineBytes) ThrowLongLine(path, parser.nextLineNumber());
    if (buffer.size() - have < chunkBytes / 2) buffer.resize(buffer.size() * 2);
    const std::size_t n =
        ReadSome(f, path, buffer.data() + have, std::min(buffer.size() - have, chunkBytes));
    have += n;
    eof = n == 0;
  }
  LineStore lines = parser.finish();
  if (report) *report = std::move(local);
  return lines;
}

}  // namespace cap_detail

LineStore ReadCapFile(const std::string& path, ReadReport* report) {
  return cap_detail::ReadCapFileInChunks(path, report, kReadPiece);
}

namespace {

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// scanf "%d": leading white space, optional sign, at least one digit; must fit an int
// (overflow is set when the digits are there but do not fit).
bool ScanInt(std::string_view s, std::size_t& i, long long& out, bool& overflow) {
  while (i < s.size() && IsCSpace(s[i])) ++i;
  std::size_t j = i;
  bool negative = false;
  if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
    negative = s[j] == '-';
    ++j;
  }
  const std::size_t digitsStart = j;
  long long v = 0;
  while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
    v = v * 10 + (s[j] - '0');
    if (v > 2147483648LL) {
      overflow = true;
      return false;
    }
    ++j;
  }
  if (j == digitsStart) return false;
  if (negative) v = -v;
  if (v > 2147483647LL || v < -2147483648LL) {
    overflow = true;
    return false;
  }
  out = v;
  i = j;
  return true;
}

// scanf "%*c": exactly one character of any value (a whole UTF-8 character).
bool SkipChar(std::string_view s, std::size_t& i) {
  if (i >= s.size()) return false;
  i = NextUtf8Char(s, i);
  return true;
}

constexpr std::size_t kLegacyFieldChars = 600;

constexpr const char* kNotLegacy =
    "旧形式（日:時:分:秒:ミリ秒 アドレス:ポート 内容）の行ではありません";

// One line of the legacy form "%d:%d:%d:%d:%d%*c%[^:]:%d%*c%[^\n]" converted to a capture
// record. Returns nullptr, or why the line is skipped: it does not match, a number does not
// fit an int, a text field is longer than 600 characters, or the time is beyond
// kMaxTimeSeconds.
const char* ConvertLegacyLine(std::string_view s, std::string& out) {
  long long f[5];
  std::size_t i = 0;
  bool overflow = false;
  constexpr const char* kOverflow = "数値が範囲（-2147483648～2147483647）を超えています";
  for (int k = 0; k < 5; ++k) {
    if (!ScanInt(s, i, f[k], overflow)) return overflow ? kOverflow : kNotLegacy;
    if (k < 4) {
      if (i >= s.size() || s[i] != ':') return kNotLegacy;
      ++i;
    }
  }
  if (!SkipChar(s, i)) return kNotLegacy;
  const std::size_t addrStart = i;
  while (i < s.size() && s[i] != ':') ++i;
  const std::string_view address = s.substr(addrStart, i - addrStart);
  if (address.empty()) return kNotLegacy;
  if (Utf8Length(address) > kLegacyFieldChars) return "アドレスが600文字を超えています";
  if (i >= s.size()) return kNotLegacy;
  ++i;  // ':'
  long long port;
  if (!ScanInt(s, i, port, overflow)) return overflow ? kOverflow : kNotLegacy;
  if (!SkipChar(s, i)) return kNotLegacy;
  const std::string_view payload = s.substr(i);
  if (payload.empty()) return kNotLegacy;
  if (Utf8Length(payload) > kLegacyFieldChars) return "内容が600文字を超えています";

  const double t = static_cast<double>(f[0]) * 86400 + static_cast<double>(f[1]) * 3600 +
                   static_cast<double>(f[2]) * 60 + static_cast<double>(f[3]) +
                   static_cast<double>(f[4]) * 0.001;
  if (!TimeInRange(t)) return "時刻が扱える範囲（±1000万秒）を超えています";
  out = FormatFixed(t, 0, 6);
  out.push_back(',');
  out.append(address);
  out.push_back(',');
  out.append(std::to_string(port));
  out.push_back(',');
  for (char c : payload) {
    if (c == ',') {
      out.append("@[CM]@");
    } else {
      out.push_back(c);
    }
  }
  return nullptr;
}

}  // namespace

LineStore ParseLegacyLogText(std::string_view fileBytes, ReadReport* report) {
  const FileEncoding encoding = DetectEncoding(fileBytes);
  if (report) {
    *report = ReadReport{};
    report->encoding = EncodingName(encoding);
  }
  const std::string text = encoding == FileEncoding::kCp932 ? DecodeCp932(fileBytes)
                                                            : DecodeUnicode(fileBytes, encoding);
  ReportBuilder builder(report, encoding == FileEncoding::kCp932 ? ReplacementCheck::kDecodedMarks
                                                                 : ReplacementCheck::kEncode);
  builder.mayHoldMarks = text.find('\xF4') != std::string::npos;
  LineStore lines;
  std::string converted;
  ForEachLine(text, [&](std::string_view l) {
    builder.next();
    if (l.size() < 11 || Utf8Length(l) < 11) {
      builder.skipped(l.empty() ? "空行" : "11文字未満の行", l);
      return;
    }
    if (const char* reason = ConvertLegacyLine(l, converted)) {
      builder.skipped(reason, l);
      return;
    }
    lines.push_back(converted);
    builder.kept(converted);
    builder.replaced(converted);
  });
  return lines;
}

LineStore ReadLegacyLogFile(const std::string& path, ReadReport* report) {
  return ParseLegacyLogText(ReadFileBoundedLines(path), report);
}

bool UsesLegacyReader(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart || path.size() - dot != 4) return false;
  std::string ext = path.substr(dot);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == ".log";
}

LineStore ReadLogFile(const std::string& path, ReadReport* report) {
  return UsesLegacyReader(path) ? ReadLegacyLogFile(path, report) : ReadCapFile(path, report);
}

LineStore LoadLogFile(const std::string& path, ReadReport& report) {
  LineStore lines = ReadLogFile(path, &report);
  if (report.recordsKept > 0) return lines;
  if (report.linesRead == 0) throw NotARecordingError(path + " には記録が1行もありません。");
  throw NotARecordingError(path + " はキャプチャーファイルではありません（" +
                           std::to_string(report.linesRead) +
                           " 行のうち記録として読める行がありません）。");
}

std::string DescribeReadReport(const ReadReport& r) {
  std::string out =
      "読んだ行 " + std::to_string(r.linesRead) + "、記録 " + std::to_string(r.recordsKept);
  out += "、不正な行 " + std::to_string(r.badLines);
  if (r.badLines) out += "（最初は " + r.badReason + "）";
  out += "、飛ばした行 " + std::to_string(r.linesSkipped);
  if (r.linesSkipped) out += "（最初は " + r.skipReason + "）";
  out += "、置き換えた文字 " + std::to_string(r.charsReplaced);
  if (r.charsReplaced) out += "（最初は " + std::to_string(r.firstReplacedLine) + "行目）";
  if (!r.encoding.empty() && r.encoding != "CP932") out += "、文字コード " + r.encoding;
  return out;
}

std::string AutoSaveFileName(const std::string& dataFolder, const std::tm& localTime) {
  char name[32];
  std::strftime(name, sizeof name, "%y%m%d_%H%M%S.cap", &localTime);
  return dataFolder + "/" + name;
}

}  // namespace scriv
