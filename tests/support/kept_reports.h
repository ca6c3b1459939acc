#pragma once
// An ErrorReporter for tests: installed while it lives, it keeps "where: message" of each
// exception the thread boundaries report.
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "core/error_report.h"

namespace scriv::test {

class KeptReports : public ErrorReporter {
 public:
  KeptReports() { SetErrorReporter(this); }
  ~KeptReports() override { SetErrorReporter(nullptr); }
  KeptReports(const KeptReports&) = delete;
  KeptReports& operator=(const KeptReports&) = delete;

  void reportCurrentException(std::string_view where) noexcept override {
    std::string message;
    try {
      throw;
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
    }
    std::lock_guard lock(mutex_);
    reports_.push_back(std::string(where) + ": " + message);
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> reports_;
};

}  // namespace scriv::test
