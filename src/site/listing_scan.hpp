#pragma once
// Reads the lines of a .sca listing for what a page marks: the places that can be linked
// to (labels, routines, declarations, strings, said specifications, local variables) and
// the references that link to them. Only the listing's own line forms are recognised; a
// line of any other shape (game text that breaks a line, say) simply carries no mark.
#include <cstdint>
#include <string_view>
#include <vector>

namespace vl::site {

enum TMarkKind : uint8_t {
  // Places a page gives an id to. `value` is the offset (slot number for mkLocal, ordinal for
  // mkDecl).
  mkLabel,     // "  code_XXXX:"
  mkProc,      // "(procedure proc_XXXX"
  mkMethod,    // "// method_XXXX" of a method heading
  mkString,    // "  string_XXXX" of the string section
  mkSaid,      // "  said_xxxx" of the said section
  mkLocal,     // "  local_XXXX" of the locals section; `extra` slots in all (an array)
  mkLocals,    // "(local" of the locals section
  mkDecl,      // the name of a class (`extra` 1) or instance (`extra` 0) declaration
  // References.
  mkBranch,    // "code_XXXX" after bt, bnt, jmp, lofsa, lofss
  mkCall,      // "proc_XXXX" or "method_XXXX" after call
  mkExport,    // "public_SSS_XXXX": `extra` the script, `value` the export number
  mkProcRef,   // "proc_SSS_XXXX" of a split script's callb/calle: `extra` the script, `value` the offset
  mkClassRef,  // a class's name: after class, super, and " of " in a declaration
  mkSelector,  // a selector's name: annotation of ldi/&rest (`extra` 0), pushi (`extra` 1),
               // method heading (`extra` 2), property line (`extra` 3)
  mkKernel,    // a kernel function's name after callk
  mkStringRef, // the quoted string of a lofsa/lofss annotation; `value` its address
  mkSaidRef,   // the said text of a lofsa/lofss annotation; `value` its address
  mkObjectRef, // the instance name in braces of a lofsa/lofss annotation
  mkLocalsRef, // "@local_XXXX" of a lofsa/lofss annotation
  mkGlobal,    // "global_XXXX" operand: `extra` bit 0 read, bit 1 written
  mkLocalVar,  // "local_XXXX" operand of a variable instruction
};

struct TMark {
  uint32_t begin = 0;  // byte range of the marked text in the line
  uint32_t end = 0;
  uint16_t value = 0;
  uint16_t extra = 0;
  TMarkKind kind = mkLabel;
};

// The little a scan needs to carry from one line to the next.
struct TScanState {
  enum TSection : uint8_t { sNone, sSaid, sString, sLocal, sProperties } section = sNone;
  uint32_t declarations = 0;  // ordinal of the next declaration
};

// Appends the marks of one line (without its line end), in order of their position.
void ScanLine(std::string_view line, TScanState& state, std::vector<TMark>& marks);

// Calls `each(line, lineStart)` for every line of a text (the last one may lack its "\n").
template <typename F>
void ForEachLine(std::string_view text, F&& each) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    each(text.substr(start, end - start), start);
    start = end + 1;
  }
}

}  // namespace vl::site
