#pragma once
// Minimal argument reading for scrivlog-cli: positional arguments and "--name value" / "--flag".
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace scriv::cli {

// A usage error: printed as one line on stderr, exit code 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Args {
 public:
  // valueOptions take a value ("--out PATH" or "--out=PATH"); flagOptions take none.
  // Short aliases map to long names ("-o" -> "out").
  Args(const std::vector<std::string>& argv, const std::set<std::string>& valueOptions,
       const std::set<std::string>& flagOptions,
       const std::map<std::string, std::string>& aliases = {});

  const std::vector<std::string>& positional() const { return positional_; }
  bool flag(const std::string& name) const { return flags_.count(name) != 0; }
  std::optional<std::string> value(const std::string& name) const;
  std::string required(const std::string& name) const;
  // A decimal integer option; UsageError when it is not one.
  std::optional<long long> integer(const std::string& name) const;
  std::optional<double> number(const std::string& name) const;

 private:
  std::vector<std::string> positional_;
  std::set<std::string> flags_;
  std::map<std::string, std::string> values_;
};

}  // namespace scriv::cli
