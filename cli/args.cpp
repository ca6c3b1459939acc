#include "cli/args.h"

#include <charconv>
#include <cstdlib>

#include "core/text.h"

namespace scriv::cli {

Args::Args(const std::vector<std::string>& argv, const std::set<std::string>& valueOptions,
           const std::set<std::string>& flagOptions,
           const std::map<std::string, std::string>& aliases) {
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    std::string name;
    std::optional<std::string> inlineValue;
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      name = a.substr(2);
      if (auto eq = name.find('='); eq != std::string::npos) {
        inlineValue = name.substr(eq + 1);
        name.resize(eq);
      }
    } else if (a.size() >= 2 && a[0] == '-' && a[1] != '-' && aliases.count(a)) {
      name = aliases.at(a);
    } else {
      positional_.push_back(a);
      continue;
    }
    if (valueOptions.count(name)) {
      if (inlineValue) {
        values_[name] = *inlineValue;
      } else {
        if (i + 1 >= argv.size()) throw UsageError("option --" + name + " needs a value");
        values_[name] = argv[++i];
      }
    } else if (flagOptions.count(name)) {
      if (inlineValue) throw UsageError("option --" + name + " takes no value");
      flags_.insert(name);
    } else {
      throw UsageError("unknown option " + a);
    }
  }
}

std::optional<std::string> Args::value(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string Args::required(const std::string& name) const {
  auto v = value(name);
  if (!v) throw UsageError("missing option --" + name);
  return *v;
}

std::optional<long long> Args::integer(const std::string& name) const {
  auto v = value(name);
  if (!v) return std::nullopt;
  long long out = 0;
  auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
  if (ec != std::errc() || p != v->data() + v->size())
    throw UsageError("option --" + name + " needs a whole number, not \"" + *v + "\"");
  return out;
}

std::optional<double> Args::number(const std::string& name) const {
  auto v = value(name);
  if (!v) return std::nullopt;
  double out = 0;
  if (!ParseWholeDouble(*v, out))
    throw UsageError("option --" + name + " needs a number, not \"" + *v + "\"");
  return out;
}

}  // namespace scriv::cli
