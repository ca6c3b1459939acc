#include "adapters/settings_table.h"

#include <algorithm>
#include <cstdio>

namespace scriv {
namespace {
bool Reads(IniAccess a) { return (static_cast<int>(a) & static_cast<int>(IniAccess::Read)) != 0; }
bool Writes(IniAccess a) { return (static_cast<int>(a) & static_cast<int>(IniAccess::Write)) != 0; }
}  // namespace

void SettingsTable::addInt(std::string section, std::string key, std::optional<int> def,
                           IniAccess access, std::function<int()> get,
                           std::function<void(int)> set) {
  Entry e;
  e.kind = Kind::Int;
  e.section = std::move(section);
  e.key = std::move(key);
  e.access = access;
  e.intDef = def;
  e.getInt = std::move(get);
  e.setInt = std::move(set);
  entries_.push_back(std::move(e));
}

void SettingsTable::addBool(std::string section, std::string key, std::optional<bool> def,
                            IniAccess access, std::function<bool()> get,
                            std::function<void(bool)> set) {
  Entry e;
  e.kind = Kind::Bool;
  e.section = std::move(section);
  e.key = std::move(key);
  e.access = access;
  e.boolDef = def;
  e.getBool = std::move(get);
  e.setBool = std::move(set);
  entries_.push_back(std::move(e));
}

void SettingsTable::addString(std::string section, std::string key, std::optional<std::string> def,
                              IniAccess access, std::function<std::string()> get,
                              std::function<void(std::string)> set) {
  Entry e;
  e.kind = Kind::String;
  e.section = std::move(section);
  e.key = std::move(key);
  e.access = access;
  e.strDef = std::move(def);
  e.getStr = std::move(get);
  e.setStr = std::move(set);
  entries_.push_back(std::move(e));
}

void SettingsTable::addList(std::string section, std::string countKey, std::string itemFormat,
                            std::function<std::vector<std::string>()> get,
                            std::function<void(std::vector<std::string>)> set) {
  Entry e;
  e.kind = Kind::List;
  e.section = std::move(section);
  e.key = std::move(countKey);
  e.itemFormat = std::move(itemFormat);
  e.getList = std::move(get);
  e.setList = std::move(set);
  entries_.push_back(std::move(e));
}

std::string SettingsTable::ItemKey(const std::string& format, int index) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format.c_str(), index);
  return buf;
}

void SettingsTable::Load(const IniFile& ini) const {
  for (const Entry& e : entries_) {
    if (!Reads(e.access)) continue;
    switch (e.kind) {
      case Kind::Int:
        if (e.setInt) e.setInt(ini.readInt(e.section, e.key, e.intDef ? *e.intDef : e.getInt()));
        break;
      case Kind::Bool:
        if (e.setBool)
          e.setBool(ini.readBool(e.section, e.key, e.boolDef ? *e.boolDef : e.getBool()));
        break;
      case Kind::String:
        if (e.setStr) e.setStr(ini.readString(e.section, e.key, e.strDef ? *e.strDef : e.getStr()));
        break;
      case Kind::List: {
        const int n = std::clamp(ini.readInt(e.section, e.key, 0), 0, kMaxListEntries);
        std::vector<std::string> items;
        items.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
          items.push_back(ini.readString(e.section, ItemKey(e.itemFormat, i), ""));
        if (e.setList) e.setList(std::move(items));
        break;
      }
    }
  }
}

void SettingsTable::Save(IniFile& ini) const {
  for (const Entry& e : entries_) {
    if (!Writes(e.access)) continue;
    switch (e.kind) {
      case Kind::Int: ini.writeInt(e.section, e.key, e.getInt()); break;
      case Kind::Bool: ini.writeBool(e.section, e.key, e.getBool()); break;
      case Kind::String: ini.writeString(e.section, e.key, e.getStr()); break;
      case Kind::List: {
        const std::vector<std::string> items = e.getList();
        ini.writeInt(e.section, e.key, static_cast<int>(items.size()));
        for (std::size_t i = 0; i < items.size(); ++i)
          ini.writeString(e.section, ItemKey(e.itemFormat, static_cast<int>(i)), items[i]);
        break;
      }
    }
  }
}

std::vector<SettingsTable::KeyName> SettingsTable::writtenKeys() const {
  std::vector<KeyName> out;
  for (const Entry& e : entries_)
    if (Writes(e.access)) out.push_back({e.section, e.key});
  return out;
}

}  // namespace scriv
