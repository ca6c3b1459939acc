#pragma once
// A plain INI file with the behaviour of the Windows private-profile functions: sections in
// brackets, "key=value" lines, section and key names compared without case, writing a key
// keeps every other line of the file as it was.
#include <string>
#include <string_view>
#include <vector>

namespace scriv {

class IniFile {
 public:
  // Reads the file; a missing file gives an empty one. Code page 932, or UTF-8 / UTF-16 with
  // a byte-order mark. Never throws for a missing or unreadable file (defaults everywhere).
  static IniFile Load(const std::string& path);
  // The decoded text of a file (UTF-8, no byte-order mark).
  static IniFile Parse(std::string_view text);

  bool has(std::string_view section, std::string_view key) const;
  std::string readString(std::string_view section, std::string_view key,
                         const std::string& def) const;
  // A value that is not a decimal integer gives def.
  int readInt(std::string_view section, std::string_view key, int def) const;
  // Any integer other than 0 is true; a value that is not a number gives def.
  bool readBool(std::string_view section, std::string_view key, bool def) const;

  void writeString(std::string_view section, std::string_view key, const std::string& value);
  void writeInt(std::string_view section, std::string_view key, int value);
  void writeBool(std::string_view section, std::string_view key, bool value);  // "1" / "0"

  // The text as it would be saved (UTF-8, CR LF line ends).
  std::string text() const;
  // Writes the file in code page 932 with CR LF line ends, through a temporary file renamed
  // over the target. Throws FileError (core/capture_log.h) when it cannot be written.
  void Save(const std::string& path) const;

 private:
  struct Line {
    std::string text;     // the line as read or written
    std::string section;  // the section it belongs to ("" before the first header)
    std::string key;      // key of a key=value line, empty otherwise
  };
  std::vector<Line> lines_;
};

}  // namespace scriv
