#pragma once
// The keys of Scrivlog.ini bound to the controls that hold them. Loading applies each value
// through its setter (so the control's handler runs as if the user had set it), in the order
// the keys were added; saving writes every written key from its getter. No Qt here.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ini_file.h"

namespace scriv {

enum class IniAccess { Read = 1, Write = 2, ReadWrite = 3 };

class SettingsTable {
 public:
  // def: the value for a missing key or a value that is not a number; nullopt keeps the
  // control's current value (the getter's).
  void addInt(std::string section, std::string key, std::optional<int> def, IniAccess access,
              std::function<int()> get, std::function<void(int)> set);
  void addBool(std::string section, std::string key, std::optional<bool> def, IniAccess access,
               std::function<bool()> get, std::function<void(bool)> set);
  void addString(std::string section, std::string key, std::optional<std::string> def,
                 IniAccess access, std::function<std::string()> get,
                 std::function<void(std::string)> set);
  // A list stored as countKey=n followed by keys made with itemFormat (a printf form with one
  // %d / %03d, e.g. "FilterIP_%03d") from the 0-based index. Reading takes exactly n entries
  // (a missing one is an empty line); entries beyond n are never read.
  void addList(std::string section, std::string countKey, std::string itemFormat,
               std::function<std::vector<std::string>()> get,
               std::function<void(std::vector<std::string>)> set);

  void Load(const IniFile& ini) const;
  void Save(IniFile& ini) const;

  struct KeyName {
    std::string section, key;
  };
  // Every key Save writes (list items excluded), in order.
  std::vector<KeyName> writtenKeys() const;

  // More list entries than this are not read: a damaged count must not exhaust memory.
  static constexpr int kMaxListEntries = 10000;

 private:
  enum class Kind { Int, Bool, String, List };
  struct Entry {
    Kind kind = Kind::Int;
    std::string section, key, itemFormat;
    IniAccess access = IniAccess::ReadWrite;
    std::optional<int> intDef;
    std::optional<bool> boolDef;
    std::optional<std::string> strDef;
    std::function<int()> getInt;
    std::function<void(int)> setInt;
    std::function<bool()> getBool;
    std::function<void(bool)> setBool;
    std::function<std::string()> getStr;
    std::function<void(std::string)> setStr;
    std::function<std::vector<std::string>()> getList;
    std::function<void(std::vector<std::string>)> setList;
  };
  static std::string ItemKey(const std::string& format, int index);
  std::vector<Entry> entries_;
};

}  // namespace scriv
