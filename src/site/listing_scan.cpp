#include "site/listing_scan.hpp"

#include <algorithm>
#include <optional>

namespace vl::site {
namespace {

using sv = std::string_view;

std::optional<uint32_t> Hex(sv text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  uint32_t v = 0;
  for (const char c : text) {
    uint32_t d;
    if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
    else return std::nullopt;
    v = v * 16 + d;
  }
  return v;
}

std::optional<uint32_t> Dec(sv text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  uint32_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  return v;
}

void Add(std::vector<TMark>& marks, size_t begin, size_t end, TMarkKind kind, uint32_t value = 0,
         uint32_t extra = 0) {
  marks.push_back({static_cast<uint32_t>(begin), static_cast<uint32_t>(end), static_cast<uint16_t>(value),
                   static_cast<uint16_t>(extra), kind});
}

// "NAME_XXXX" (four hex digits) at `at`: the offset.
std::optional<uint32_t> Named(sv line, size_t at, sv name) {
  if (line.size() < at + name.size() + 4 || line.substr(at, name.size()) != name) return std::nullopt;
  return Hex(line.substr(at + name.size(), 4));
}

void ScanLofs(sv line, size_t at, std::vector<TMark>& marks) {
  // The annotation ends the line: its kind and address are read from the end, so that
  // whatever game text stands before them cannot pass for them.
  const sv rest = line.substr(at);
  auto tail = [&](sv form) -> std::optional<uint32_t> {
    if (rest.size() < form.size() + 4) return std::nullopt;
    const size_t pos = rest.size() - form.size() - 4;
    if (rest.substr(pos, form.size()) != form) return std::nullopt;
    return Hex(rest.substr(pos + form.size()));
  };
  if (const auto a = tail(" // String @ $")) {
    Add(marks, at, line.size() - 18, mkStringRef, *a);
  } else if (const auto s = tail(" // said @ $")) {
    Add(marks, at, line.size() - 16, mkSaidRef, *s);
  } else if (tail(" // Instance @ $")) {
    const size_t close = line.size() - 20;
    if (close > at + 1 && line[at] == '{' && line[close - 1] == '}') Add(marks, at + 1, close - 1, mkObjectRef);
  } else if (tail(" // Class @ $")) {
    // A split script's class object, named in braces.
    const size_t close = line.size() - 17;
    if (close > at + 1 && line[at] == '{' && line[close - 1] == '}') Add(marks, at + 1, close - 1, mkClassRef);
  } else if (rest.size() >= 11 && rest.substr(0, 7) == "@local_" && rest.find(" // Value:") == 11) {
    Add(marks, at, at + 11, mkLocalsRef);
  } else if (const auto c = Named(line, at, "code_"); c && rest.size() == 9) {
    Add(marks, at, at + 9, mkBranch, *c);
  }
}

// A variable instruction's "global_XXXX" or "local_XXXX" operand; `access` bit 0 read, bit 1
// written.
void ScanVariable(sv line, size_t op, uint32_t access, std::vector<TMark>& marks) {
  if (const auto g = Named(line, op, "global_")) {
    Add(marks, op, op + 11, mkGlobal, *g, access);
  } else if (const auto l = Named(line, op, "local_")) {
    Add(marks, op, op + 10, mkLocalVar, *l);
  }
}

void ScanInstruction(sv line, std::vector<TMark>& marks) {
  constexpr size_t kStart = 6;  // "\t\t    "
  const size_t space = line.find(' ', kStart);
  if (space == sv::npos || space == kStart) return;
  const sv mnemonic = line.substr(kStart, space - kStart);
  const size_t op = space + 1;
  const sv rest = line.substr(op);
  // Most lines carry no mark: the mnemonic's first letter sorts them before any comparing.
  switch (mnemonic[0]) {
    case 'b':
    case 'j':
      if (mnemonic == "bt" || mnemonic == "bnt" || mnemonic == "jmp") {
        if (const auto t = Named(line, op, "code_"); t && rest.size() == 9) Add(marks, op, op + 9, mkBranch, *t);
      }
      return;
    case 'c':
      if (mnemonic == "call") {
        if (const auto t = Named(line, op, "proc_")) Add(marks, op, op + 9, mkCall, *t);
        else if (const auto m = Named(line, op, "method_")) Add(marks, op, op + 11, mkCall, *m);
      } else if (mnemonic == "callb") {
        if (const auto x = Named(line, op, "public_000_")) Add(marks, op, op + 15, mkExport, *x, 0);
        else if (const auto p = Named(line, op, "proc_000_")) Add(marks, op, op + 13, mkProcRef, *p, 0);
      } else if (mnemonic == "calle") {
        const size_t blank = line.find(' ', op);
        if (blank == sv::npos) return;
        const auto script = Dec(line.substr(op, blank - op));
        // "public_SSS_XXXX" names an export by number; a split script's "proc_SSS_XXXX" names
        // the procedure by its offset.
        const bool isProc = line.substr(blank + 1, 5) == "proc_";
        const size_t at = blank + 1 + (isProc ? 5 : 7);
        if (!script || (!isProc && line.substr(blank + 1, 7) != "public_")) return;
        // The script's number has three digits, or more above 999.
        const size_t digits = line.find('_', at);
        if (digits == sv::npos || digits - at < 3 || line.size() < digits + 5) return;
        const auto s = Dec(line.substr(at, digits - at));
        const auto x = Hex(line.substr(digits + 1, 4));
        if (s && x && *s == *script) Add(marks, blank + 1, digits + 5, isProc ? mkProcRef : mkExport, *x, *s);
      } else if (mnemonic == "callk") {
        const size_t last = line.rfind(' ');
        if (last > op && !rest.starts_with("Kernel[") && !rest.starts_with("kernel[")) Add(marks, op, last, mkKernel);
      } else if (mnemonic == "class") {
        if (!rest.empty() && rest[0] != '$') Add(marks, op, line.size(), mkClassRef);
      }
      return;
    case 'p':
    case '&':
      if (mnemonic != "pushi" && mnemonic != "&rest") return;
      break;
    case 'l':
      if (mnemonic == "lofsa" || mnemonic == "lofss") {
        ScanLofs(line, op, marks);
        return;
      }
      if (mnemonic != "ldi") {
        if (mnemonic.size() >= 3) ScanVariable(line, op, 1, marks);
        return;
      }
      break;
    case 's':
      if (mnemonic == "super") {
        const size_t last = line.rfind(' ');
        if (last > op && rest[0] != '$') Add(marks, op, last, mkClassRef);
      } else if (mnemonic.size() >= 3) {
        ScanVariable(line, op, 2, marks);
      }
      return;
    case '+':
    case '-':
      if (mnemonic.size() >= 3) ScanVariable(line, op, 3, marks);
      return;
    default:
      return;
  }
  // pushi, ldi, &rest: the selector named in the annotation.
  const size_t note = line.find(" // $", op);
  if (note == sv::npos) return;
  const size_t name = line.find(' ', note + 5);
  if (name != sv::npos && name + 1 < line.size())
    Add(marks, name + 1, line.size(), mkSelector, 0, mnemonic == "pushi" ? 1 : 0);
}

}  // namespace

void ScanLine(sv line, TScanState& state, std::vector<TMark>& marks) {
  if (line.starts_with("\t\t    ")) {
    ScanInstruction(line, marks);
    return;
  }
  if (line.size() == 12 && line.starts_with("  code_") && line.back() == ':') {
    if (const auto o = Hex(line.substr(7, 4))) Add(marks, 2, 11, mkLabel, *o);
    return;
  }
  switch (state.section) {
    case TScanState::sSaid:
      if (line.starts_with("  said_")) {
        if (const auto o = Hex(line.substr(7, 4))) Add(marks, 2, 11, mkSaid, *o);
        return;
      }
      break;
    case TScanState::sString:
      if (line.starts_with("  string_")) {
        if (const auto o = Hex(line.substr(9, 4))) Add(marks, 2, 13, mkString, *o);
        return;
      }
      break;
    case TScanState::sLocal:
      if (line.starts_with("  local_")) {
        const auto slot = Hex(line.substr(8, 4));
        if (!slot) return;
        uint32_t count = 1;
        if (line.size() > 13 && line[12] == '[') {
          const size_t close = line.find(']', 13);
          if (close != sv::npos) count = std::min<uint32_t>(Dec(line.substr(13, close - 13)).value_or(1), 0xFFFF);
        }
        Add(marks, 2, 12, mkLocal, *slot, count);
        return;
      }
      break;
    case TScanState::sProperties:
      if (line == "\t)") {
        state.section = TScanState::sNone;
        return;
      }
      if (line.starts_with("\t\t")) {
        const size_t last = line.rfind(' ');
        if (last != sv::npos && last > 2) Add(marks, 2, last, mkSelector, 0, 3);
        return;
      }
      break;
    case TScanState::sNone:
      break;
  }
  if (line == ")" || line.empty()) {
    if (line == ")") state.section = TScanState::sNone;
    return;
  }
  if (line == "(said") {
    state.section = TScanState::sSaid;
  } else if (line == "(string") {
    state.section = TScanState::sString;
  } else if (line.starts_with("(local // ")) {
    state.section = TScanState::sLocal;
    Add(marks, 1, 6, mkLocals);
  } else if (line == "\t(properties") {
    state.section = TScanState::sProperties;
  } else if (line.starts_with("(procedure proc_")) {
    if (const auto o = Hex(line.substr(16, 4)); o && line.size() == 20) Add(marks, 11, 20, mkProc, *o);
  } else if (line.starts_with("\t(method (") || line.starts_with("  (method (")) {
    const size_t open = line[0] == '\t' ? 10 : 11;
    constexpr sv kTail = ") // method_";
    if (line.size() < open + kTail.size() + 4) return;
    const size_t tail = line.size() - kTail.size() - 4;
    const auto o = Hex(line.substr(tail + kTail.size()));
    if (!o || line.substr(tail, kTail.size()) != kTail) return;
    if (tail > open) Add(marks, open, tail, mkSelector, 0, 2);
    Add(marks, tail + 5, line.size(), mkMethod, *o);
  } else if (line.starts_with("(class ") || line.starts_with("(instance ")) {
    const bool isClass = line[1] == 'c';
    const size_t name = isClass ? 7 : 10;
    const sv of = isClass ? " of " : "  of ";
    size_t at = line.find(of, name);
    size_t nameEnd = at == sv::npos ? line.size() : at;
    if (!isClass && at == sv::npos && nameEnd > name && line.back() == ' ') --nameEnd;
    Add(marks, name, nameEnd, mkDecl, state.declarations++, isClass ? 1 : 0);
    if (at != sv::npos && at + of.size() < line.size()) Add(marks, at + of.size(), line.size(), mkClassRef);
  }
}

}  // namespace vl::site
