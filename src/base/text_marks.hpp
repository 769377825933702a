#pragma once
// Marks: what a writer says about a stretch of the text it writes, as it writes it — a place a
// reader can be sent to (a label, a routine, a declaration, a string) or a reference to one (a
// branch, a call, a selector, a class, a kernel function, a variable) — with the stretch's byte
// range in the file. The site turns places into ids and references into links; nothing else
// reads them. A writer is handed no sink in a run without a site, and then reports nothing.
//
// A mark comes only from the writer's own knowledge of what it is writing, never from reading
// the text: game text (strings, names, said specs), whatever it holds, is inside a mark at
// most, never the source of one.
#include <cstddef>
#include <cstdint>

namespace vl {

enum TMarkKind : uint8_t {
  // Places a page gives an id to. `value` is the offset (slot number for mkLocal; for mkDecl
  // a class's number, and the site numbers the declarations in the order of their marks).
  mkLabel,     // "code_XXXX" of a label line
  mkProc,      // a procedure's name at its head
  mkMethod,    // a method's "method_XXXX" at its head (in source: the method's selector at its head)
  mkString,    // "string_XXXX" of the string section
  mkSaid,      // "said_xxxx" of the said section
  mkLocal,     // a local variable's declaration; `extra` slots in all (an array)
  mkLocals,    // "local" opening the locals section
  mkDecl,      // the name of a class (`extra` 1) or instance (`extra` 0) declaration
  // References.
  mkBranch,    // a branch target, "code_XXXX"
  mkCall,      // a procedure or method of the same script called by offset
  mkExport,    // another script's export: `extra` the script, `value` the export number
  mkProcRef,   // another script's procedure by offset: `extra` the script, `value` the offset
  mkClassRef,  // a class's name (`value` its number, where the writer knows it)
  mkSelector,  // a selector's name (`value` the selector as the code holds it): annotation of ldi/&rest (`extra` 0), pushi (`extra` 1),
               // method heading (`extra` 2), property line (`extra` 3), a send's or a
               // selector literal in source (`extra` 4)
  mkKernel,    // a kernel function's name (`value` its number)
  mkStringRef, // a loaded string's text; `value` its address
  mkSaidRef,   // a loaded said spec's text; `value` its address
  mkObjectRef, // an instance's name where it is loaded
  mkLocalsRef, // the address of the locals
  mkGlobal,    // a global variable: `value` its number, `extra` bit 0 read, bit 1 written
  mkLocalVar,  // a local variable: `value` its slot
  // Neither: what a listing says about the routine that follows.
  mkExported,  // the number of an "//EXPORTED Procedure #N" line: the next procedure is export N
};

struct TTextMark {
  uint64_t begin = 0;  // byte range of the marked text in the file
  uint64_t end = 0;
  uint32_t value = 0;
  uint32_t extra = 0;
  TMarkKind kind = mkLabel;
};

// Where a writer reports its marks, in the order of their place in the text.
class TMarkSink {
 public:
  virtual ~TMarkSink() = default;
  virtual void Mark(const TTextMark& mark) = 0;
  // Several at once, in order (a writer that gathers them first); one by one unless a sink
  // takes them faster.
  virtual void MarkAll(const TTextMark* marks, size_t count) {
    for (size_t i = 0; i < count; ++i) Mark(marks[i]);
  }
};

}  // namespace vl
