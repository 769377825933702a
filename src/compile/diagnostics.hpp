#pragma once
// The compiler's messages: each names its file, line and column and says what is wrong.
#include <string>
#include <string_view>
#include <vector>

#include "lang/form.hpp"

namespace vl::compile {

class TDiagnostics {
 public:
  // Registers a source file's path and text; its index goes into the spans of its forms.
  // The text must outlive the messages' making (Lines), which finds lines and columns in it.
  uint32_t AddFile(const std::string& path, std::string_view text) {
    files_.push_back({path, text});
    return static_cast<uint32_t>(files_.size() - 1);
  }
  void Error(const lang::TSpan& at, const std::string& message) { errors_.push_back({at, message}); }
  bool Any() const { return !errors_.empty(); }
  size_t Count() const { return errors_.size(); }
  // "path:line:column: error: message", one line each, in the order found.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const lang::TDiagnostic& e : errors_) {
      const bool known = e.span.file < files_.size();
      const lang::TLineColumn at = known ? lang::LineColumnOf(files_[e.span.file].text, e.span.offset) : lang::TLineColumn{};
      out.push_back((known ? files_[e.span.file].path : std::string("?")) + ":" + std::to_string(at.line) + ":" +
                    std::to_string(at.column) + ": error: " + e.message);
    }
    return out;
  }
  const std::vector<lang::TDiagnostic>& Errors() const { return errors_; }

 private:
  struct TFile {
    std::string path;
    std::string_view text;
  };
  std::vector<TFile> files_;
  std::vector<lang::TDiagnostic> errors_;
};

}  // namespace vl::compile
