#pragma once
// The compiler's messages: each names its file, line and column and says what is wrong.
#include <string>
#include <vector>

#include "lang/form.hpp"

namespace vl::compile {

class TDiagnostics {
 public:
  // Registers a source file's path; its index goes into the spans of its forms.
  uint32_t AddFile(const std::string& path) {
    files_.push_back(path);
    return static_cast<uint32_t>(files_.size() - 1);
  }
  void Error(const lang::TSpan& at, const std::string& message) { errors_.push_back({at, message}); }
  bool Any() const { return !errors_.empty(); }
  size_t Count() const { return errors_.size(); }
  // "path:line:column: error: message", one line each, in the order found.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const lang::TDiagnostic& e : errors_) {
      const std::string& file = e.span.file < files_.size() ? files_[e.span.file] : std::string("?");
      out.push_back(file + ":" + std::to_string(e.span.line) + ":" + std::to_string(e.span.column) +
                    ": error: " + e.message);
    }
    return out;
  }
  const std::vector<lang::TDiagnostic>& Errors() const { return errors_; }

 private:
  std::vector<std::string> files_;
  std::vector<lang::TDiagnostic> errors_;
};

}  // namespace vl::compile
