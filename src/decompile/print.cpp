#include "decompile/print.hpp"

#include <algorithm>
#include <cstdint>
#include <set>
#include <unordered_map>

#include "base/format.hpp"
#include "bytecode/opcodes.hpp"

namespace vl::decompile {
namespace {

constexpr size_t kLineWidth = 80;
constexpr const char* kIndent = "    ";

struct TPrintFail {
  const char* why;
};

const char* BinaryName(uint8_t op) {
  static constexpr const char* kNames[] = {"~",  "+",  "-",  "*",  "/",  "mod", ">>", "<<", "^",  "&",  "|",  "neg",
                                           "not", "==", "!=", ">",  ">=", "<",   "<=", "u>", "u>=", "u<", "u<="};
  return op < sizeof(kNames) / sizeof(kNames[0]) ? kNames[op] : "?";
}

bool IsSymbolChar(char c) {
  return c > ' ' && c < 0x7F && c != '(' && c != ')' && c != '"' && c != '\'' && c != ';' && c != '{' &&
         c != '}' && c != '[' && c != ']' && c != '`' && c != '|' && c != ',' && c != '@' && c != '#';
}

// A game name as a symbol: bare when it is one, else in |bars| (a bar or backslash inside
// escaped).
std::string Symbol(std::string_view name) {
  bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  for (char c : name) plain = plain && IsSymbolChar(c);
  if (plain) return std::string(name);
  std::string s = "|";
  for (char c : name) {
    if (c == '|' || c == '\\') s += '\\';
    s += c;
  }
  return s + "|";
}

// An object's name in the source.
std::string ObjectSymbol(const TModelObject& object) {
  return object.symbol.empty() ? Symbol(object.name) : object.symbol;
}

class TPrinter;
void WriteAsm(TPrinter& p, const TScriptModel& model, const TNameContext& names, const TRoutineCode& code, int first,
              int last, const std::string& why, const std::string& pad, std::string& out);

class TPrinter {
 public:
  TPrinter(const TScriptModel& model, const TNameContext& names) : model_(model), names_(names) {}

  std::set<unsigned> used;  // scripts whose exports or classes the text names
  bool fanHabits = false, originalHabits = false;

  const std::string& Selector(uint16_t s) const {
    // Each selector's symbol is made once per name context (one per worker).
    std::vector<std::string>& cache = names_.selectorSymbols;
    if (cache.size() <= s) cache.resize(size_t{s} + 1);
    if (cache[s].empty()) {
      const std::string_view* n = SelectorNameOf(*names_.vocab, s);
      if (!n) throw TPrintFail{"a selector without a name"};
      cache[s] = Symbol(*n);
      if (cache[s].empty()) throw TPrintFail{"a selector without a name"};
    }
    return cache[s];
  }
  // Messages of the system classes whose first argument is a selector to send on.
  static bool TakesSelector(std::string_view message) {
    return message == "eachElementDo" || message == "firstTrue" || message == "allTrue" ||
           message == "respondsTo" || message == "perform";
  }
  bool IsProperty(uint16_t s) const {
    const uint16_t n = names_.vocab->halvesSelectors ? static_cast<uint16_t>(s >> 1) : s;
    return n < names_.propertySelectors.size() && names_.propertySelectors[n];
  }
  std::string ClassName(uint32_t c) {
    const std::string_view* n = SpeciesName(*names_.vocab, c);
    if (!n) throw TPrintFail{"a class without a name"};
    if (const TClassEntry* e = ClassLocation(*names_.vocab, c))
      if (e->scriptNumber != model_.number) used.insert(e->scriptNumber);
    return Symbol(*n);
  }
  std::string ProcName(unsigned script, uint16_t offset) const {
    return script == model_.number && !Exported(offset) ? Format("proc_%04X", offset)
                                                        : Format("proc_%03u_%04X", script, offset);
  }
  bool Exported(uint16_t offset) const {
    for (const TScriptModel::TExport& e : model_.exports)
      if (!e.isObject && e.value == offset) return true;
    return false;
  }
  std::string VarName(uint8_t type, int32_t number) const {
    const auto hex4 = [](const char* prefix, int32_t n) {
      static constexpr char kDigits[] = "0123456789ABCDEF";
      std::string s = prefix;
      for (int shift = 12; shift >= 0; shift -= 4) s += kDigits[(n >> shift) & 0xF];
      return s;
    };
    switch (type) {
      case 0: return hex4("global_", number);
      case 1: return hex4(model_.number == 0 ? "global_" : "local_", number);
      case 2: return "temp" + std::to_string(number);
      default: return number == 0 ? std::string("argc") : "param" + std::to_string(number);
    }
  }
  std::string PropertyName(int32_t offset) const {
    if (!owner_ || offset < 0 || offset % 2 != 0) throw TPrintFail{"a property outside a method's object"};
    const auto index = static_cast<size_t>(offset / 2);
    if (model_.split || index >= owner_->fixedProperties) {
      if (index < owner_->propertySelectors.size() && owner_->propertySelectors[index] != 0xFFFF)
        return Selector(owner_->propertySelectors[index]);
    } else {
      static constexpr const char* kFixed[] = {"species", "superClass", "-info-", "name"};
      return kFixed[index];
    }
    throw TPrintFail{"a property without a name"};
  }
  // Said specs by offset as the text names them, where that differs from the spec's own
  // words (set by WriteScriptSource).
  std::unordered_map<uint32_t, std::string> saidTexts;
  // The said spec at `at`; `end`, when given, gets the offset just past its end byte and
  // `groups` its word groups. `swapAt`/`swapWord`: the word written for that word token.
  std::string Said(uint32_t at, uint32_t* end = nullptr, std::vector<uint16_t>* groups = nullptr,
                   size_t swapAt = SIZE_MAX, const std::string* swapWord = nullptr) const {
    if (!end && !groups && !swapWord) {
      const auto it = saidTexts.find(at);
      if (it != saidTexts.end()) return it->second;
    }
    std::string s = "'";
    uint32_t p = at;
    size_t words = 0;
    while (p < model_.data.Size() && p < at + 512) {
      const uint8_t b = model_.data.At(p++);
      if (b == 0xFF) {
        if (end) *end = p;
        return s + "'";
      }
      if (b >= 0xF0) {
        static constexpr char kOps[] = ",&/()[]#<>";
        if ((b & 0x0F) >= 10) throw TPrintFail{"a said spec with an unknown operator"};
        s += kOps[b & 0x0F];
      } else {
        const auto group = static_cast<uint16_t>(b * 256 + model_.data.At(p++));
        if (groups) groups->push_back(group);
        if (words++ == swapAt && swapWord) {
          s += *swapWord;
        } else if (const std::string* unique = names_.GroupWord(group)) {
          s += *unique;
        } else {
          std::string word = WordGroupName(*names_.vocab, group);
          if (word.rfind("vocgroup[", 0) == 0) throw TPrintFail{"a said spec with an unknown word"};
          s += word;
        }
      }
    }
    throw TPrintFail{"a said spec without its end"};
  }
  // A property's or local's value, the word at data offset `at`: the string, said spec or
  // object it names when the relocation table lists the word (so that it is stored and
  // listed again), else the number.
  std::string DataWord(uint16_t value, uint32_t at) const {
    if (model_.Relocated(at)) {
      const TAddressName a = model_.NameAddress(value);
      if (a.kind == TAddressKind::Object) return ObjectSymbol(model_.objects[a.index]);
      if (a.kind == TAddressKind::String) return QuoteString(model_.TextAt(a.at));
      if (a.kind == TAddressKind::Said) {
        try {
          return Said(a.at);
        } catch (const TPrintFail&) {
        }
      }
    }
    return std::to_string(value);
  }

  // ---- expressions, on one line ----
  std::string Expr(TNodeId id) {
    std::string s;
    Put(s, id);
    return s;
  }
  // The expression appended to s.
  void Put(std::string& s, TNodeId id) {
    const TNode& n = N(id);
    switch (n.kind) {
      case TNodeKind::Num: s += std::to_string(n.value); return;
      case TNodeKind::Var:
        if (n.kids.empty()) {
          s += VarName(n.op, n.value);
          return;
        }
        s += '[';
        s += VarName(n.op, n.value);
        s += ' ';
        Put(s, n.kids[0]);
        s += ']';
        return;
      case TNodeKind::Prop: s += PropertyName(n.value); return;
      case TNodeKind::Self: s += "self"; return;
      case TNodeKind::SuperRef: s += "super"; return;
      case TNodeKind::ClassRef: s += ClassName(static_cast<uint32_t>(n.value)); return;
      case TNodeKind::Address: {
        const TAddressName a = model_.NameAddress(static_cast<uint32_t>(n.value));
        if (a.kind == TAddressKind::Object) s += ObjectSymbol(model_.objects[a.index]);
        else if (a.kind == TAddressKind::String) s += QuoteString(model_.TextAt(a.at));
        else if (a.kind == TAddressKind::Said) s += Said(a.at);
        else throw TPrintFail{"an address that names nothing"};
        return;
      }
      case TNodeKind::VarAddress:
        if (n.kids.empty()) {
          s += '@';
          s += VarName(n.op, n.value);
          return;
        }
        s += "@[";
        s += VarName(n.op, n.value);
        s += ' ';
        Put(s, n.kids[0]);
        s += ']';
        return;
      case TNodeKind::Rest:
        s += "&rest";
        if (n.value != static_cast<int32_t>(params_) + 1) {
          s += ' ';
          s += VarName(3, n.value);
        }
        return;
      case TNodeKind::Call: {
        s += '(';
        if (n.op == 0) {
          s += ProcName(model_.number, static_cast<uint16_t>(n.value));
        } else if (n.op == 1) {
          const std::string_view* k = KernelName(*names_.vocab, static_cast<uint32_t>(n.value));
          s += k ? Symbol(*k) : Format("kernel_%d", n.value);  // no name in the kernel table
        } else {
          const auto script = static_cast<unsigned>(n.value);
          std::optional<uint16_t> offset;
          if (script == model_.number) {
            if (static_cast<size_t>(n.aux) < model_.exports.size() && !model_.exports[static_cast<size_t>(n.aux)].isObject)
              offset = model_.exports[static_cast<size_t>(n.aux)].value;
          } else if (names_.exportOffset) {
            offset = names_.exportOffset(script, static_cast<unsigned>(n.aux));
          }
          if (!offset) throw TPrintFail{"a call of an export whose procedure is not known"};
          if (script != model_.number) used.insert(script);
          s += Format("proc_%03u_%04X", script, *offset);
        }
        PutEach(s, n.kids.begin(), n.kids.end());
        s += ')';
        return;
      }
      case TNodeKind::Send: {
        s += '(';
        Put(s, n.kids[0]);
        for (size_t k = 1; k < n.kids.size(); ++k) {
          s += ' ';
          PutMessage(s, N(n.kids[k]));
        }
        s += ')';
        return;
      }
      case TNodeKind::Unary:
        s += n.op == 0 ? "(~ " : "(neg ";
        Put(s, n.kids[0]);
        s += ')';
        return;
      case TNodeKind::Binary:
        s += '(';
        s += BinaryName(n.op);
        PutEach(s, n.kids.begin(), n.kids.end());
        s += ')';
        return;
      case TNodeKind::And: case TNodeKind::Or:
        s += n.kind == TNodeKind::And ? "(and" : "(or";
        PutEach(s, n.kids.begin(), n.kids.end());
        s += ')';
        return;
      case TNodeKind::Not:
        s += "(not ";
        Put(s, n.kids[0]);
        s += ')';
        return;
      case TNodeKind::Assign: {
        const TNode& v = N(n.kids[1]);
        s += '(';
        if (v.kind == TNodeKind::Binary && v.kids.size() == 2 && v.op >= 0x01 && v.op <= 0x0A &&
            SameLocation(n.kids[0], v.kids[0])) {
          s += BinaryName(v.op);
          s += "= ";
          Put(s, n.kids[0]);
          s += ' ';
          Put(s, v.kids[1]);
        } else {
          s += "= ";
          Put(s, n.kids[0]);
          s += ' ';
          Put(s, n.kids[1]);
        }
        s += ')';
        return;
      }
      case TNodeKind::IncDec:
        s += n.op == 1 ? "(++ " : "(-- ";
        Put(s, n.kids[0]);
        s += ')';
        return;
      default: break;
    }
    s += ControlAsValue(id);
  }
  // One message of a send: `sel: args`, `sel?`, or a selector chosen at run time.
  void PutMessage(std::string& s, const TNode& m) {
    const auto sel = static_cast<uint16_t>(m.value);
    if (m.flag) {
      // A selector chosen at run time: the variable's name, then the arguments.
      Put(s, m.kids[0]);
      s += ':';
      PutEach(s, m.kids.begin() + 1, m.kids.end());
      return;
    }
    const std::string& name = Selector(sel);
    s += name;
    s += m.kids.empty() && IsProperty(sel) ? '?' : ':';
    // The messages whose first argument is a selector: written #name.
    if (!m.kids.empty() && N(m.kids[0]).kind == TNodeKind::Num && TakesSelector(name)) {
      if (const std::string_view* arg = SelectorNameOf(*names_.vocab, static_cast<uint16_t>(N(m.kids[0]).value))) {
        s += " #";
        s += Symbol(*arg);
        PutEach(s, m.kids.begin() + 1, m.kids.end());
        return;
      }
    }
    PutEach(s, m.kids.begin(), m.kids.end());
  }
  void PutEach(std::string& s, const TNodeId* from, const TNodeId* to) {
    for (; from != to; ++from) {
      s += ' ';
      Put(s, *from);
    }
  }
  std::string ControlAsValue(TNodeId id) {
    // A control form used as a value: its lines on one line.
    std::string text;
    Statement(id, 0, text);
    std::string s;
    size_t from = 0;
    while (from < text.size()) {
      const size_t nl = text.find('\n', from);
      if (!s.empty()) s += ' ';
      s.append(text, from, nl - from);
      from = nl + 1;
    }
    return s;
  }

  // At most one line written from `mark` on (looks no further than a second line end).
  static bool AtMostOneLineFrom(const std::string& out, size_t mark) {
    const size_t first = out.find('\n', mark);
    return first == std::string::npos || out.find('\n', first + 1) == std::string::npos;
  }
  // The last line written gets its closing parenthesis.
  static void CloseLast(std::string& out) {
    out.pop_back();
    out += ")\n";
  }
  static void PutLine(std::string& out, int depth, std::string_view text) {
    out.append(4 * static_cast<size_t>(std::max(depth, 0)), ' ');
    out += text;
    out += '\n';
  }
  // The one line written from `mark` on, without its indentation and line end.
  static std::string OnlyLine(const std::string& out, size_t mark) {
    const size_t first = out.find_first_not_of(' ', mark);
    return first == std::string::npos ? std::string() : out.substr(first, out.size() - 1 - first);
  }

  // An assignment to a variable, then a while loop on it whose body ends by stepping it and
  // holds no continue of its own: a for loop (the same code).
  bool ForLoop(TNodeId init, TNodeId loop, int depth, std::string& out) {
    const TNode& a = N(init);
    const TNode& l = N(loop);
    if (a.kind != TNodeKind::Assign || l.kind != TNodeKind::Loop || l.op != 1) return false;
    const TNodeId var = a.kids[0];
    if (N(var).kind != TNodeKind::Var || !N(var).kids.empty()) return false;
    const TNode& body = N(l.kids[1]);
    if (body.kids.empty() || !Mentions(l.kids[0], var, 0)) return false;
    const TNode& step = N(body.kids.back());
    // A step counts: (++ i), (-- i) or (+= i n) and the like; a walk along a list stays a while.
    const bool compound = step.kind == TNodeKind::Assign && N(step.kids[1]).kind == TNodeKind::Binary &&
                          N(step.kids[1]).kids.size() == 2 && SameLocation(N(step.kids[1]).kids[0], var);
    const bool steps = (step.kind == TNodeKind::IncDec || compound) && SameLocation(step.kids[0], var);
    if (!steps || HasContinue(l.kids[1], 1, 0)) return false;
    PutLine(out, depth, "(for ((" + Expr(init).substr(1) + ") " + Expr(l.kids[0]) + " (" + Expr(body.kids.back()) + ")");
    for (size_t k = 0; k + 1 < body.kids.size(); ++k) Statement(body.kids[k], depth + 1, out);
    CloseLast(out);
    return true;
  }
  bool Mentions(TNodeId id, TNodeId var, int depth) const {
    if (id == kNoNode || depth > 400) return false;
    if (SameLocation(id, var)) return true;
    for (TNodeId k : N(id).kids)
      if (Mentions(k, var, depth + 1)) return true;
    return false;
  }
  // A continue that reaches the loop `levels` up from here.
  bool HasContinue(TNodeId id, int32_t levels, int depth) const {
    if (id == kNoNode || depth > 400) return false;
    const TNode& n = N(id);
    if ((n.kind == TNodeKind::Continue || n.kind == TNodeKind::ContIf) && n.value == levels) return true;
    const int32_t inner = n.kind == TNodeKind::Loop ? levels + 1 : levels;
    for (TNodeId k : n.kids)
      if (HasContinue(k, inner, depth + 1)) return true;
    return false;
  }

  bool SameLocation(TNodeId a, TNodeId b) const {
    const TNode& x = N(a);
    const TNode& y = N(b);
    if (x.kind != y.kind || x.effects || y.effects) return false;
    if (x.kind == TNodeKind::Prop) return x.value == y.value;
    return x.kind == TNodeKind::Var && x.op == y.op && x.value == y.value && x.kids.empty() && y.kids.empty();
  }

  // ---- statements, as lines appended to out, each ending in a line end ----
  void Statement(TNodeId id, int depth, std::string& out) {
    const TNode& n = N(id);
    switch (n.kind) {
      case TNodeKind::Block:
        for (size_t k = 0; k < n.kids.size(); ++k) {
          if (k + 1 < n.kids.size() && ForLoop(n.kids[k], n.kids[k + 1], depth, out)) {
            ++k;
            continue;
          }
          Statement(n.kids[k], depth, out);
        }
        return;
      case TNodeKind::If: {
        // A chain of else-ifs ending in an else or in a clause of the cond form: cond.
        std::vector<TNodeId> chain{id};
        while (true) {
          const TNode& last = N(chain.back());
          if (last.kids.size() < 3) break;
          const TNode& e = N(last.kids[2]);
          if (e.kids.size() != 1 || N(e.kids[0]).kind != TNodeKind::If) break;
          chain.push_back(e.kids[0]);
        }
        const TNode& tail = N(chain.back());
        // A then-code that ends with a jump skipping nothing (flag) is the jump over an empty
        // else: `(if c a else)`, or `(else)` as a cond's last clause.
        // An if with no then-code but an else is a cond whose first clause has no code (its
        // test is the value).
        const bool emptyThen = n.kids.size() == 3 && N(n.kids[1]).kids.empty();
        const bool cond = (chain.size() >= 2 && (tail.kids.size() == 3 || tail.flag)) || emptyThen;
        if (cond) {
          PutLine(out, depth, "(cond");
          for (TNodeId c : chain) {
            const TNode& clause = N(c);
            Clause("(" + Expr(clause.kids[0]), clause.kids[1], depth + 1, out);
          }
          if (tail.kids.size() == 3)
            Clause("(else", tail.kids[2], depth + 1, out);
          else if (tail.flag)
            PutLine(out, depth + 1, "(else)");
          CloseLast(out);
          return;
        }
        const std::string head = Head("(if", n.kids[0], depth);
        const size_t mark = out.size();
        PutLine(out, depth, head);
        const size_t body = out.size();
        Statement(n.kids[1], depth + 1, out);
        if (n.kids.size() == 2 && AtMostOneLineFrom(out, body) && head.find('\n') == std::string::npos) {
          const std::string only = OnlyLine(out, body);
          const std::string one = head + (only.empty() ? "" : " " + only) + (n.flag ? " else)" : ")");
          if (4 * static_cast<size_t>(depth) + one.size() <= kLineWidth) {
            out.resize(mark);
            PutLine(out, depth, one);
            return;
          }
        }
        if (n.kids.size() == 3 || n.flag) {
          PutLine(out, depth, "else");
          if (n.kids.size() == 3) Statement(n.kids[2], depth + 1, out);
        }
        CloseLast(out);
        return;
      }
      case TNodeKind::Switch: {
        PutLine(out, depth, "(switch " + Expr(n.kids[0]));
        for (size_t k = 1; k < n.kids.size(); ++k) {
          const TNode& c = N(n.kids[k]);
          Clause(c.kids[0] == kNoNode ? "(else" : "(" + Expr(c.kids[0]), c.kids[1], depth + 1, out);
        }
        // A last case with its own jump to the end (the compiler gives the last case none):
        // an empty else after it.
        const TNode& last = N(n.kids.back());
        if (n.kids.size() > 1 && last.kids[0] != kNoNode && last.flag) PutLine(out, depth + 1, "(else)");
        CloseLast(out);
        return;
      }
      case TNodeKind::Loop: {
        if (n.op == 0) originalHabits = true;
        if (n.op == 3) fanHabits = true;
        PutLine(out, depth, n.op == 1 ? Head("(while", n.kids[0], depth) : std::string("(repeat"));
        Statement(n.kids[1], depth + 1, out);
        CloseLast(out);
        return;
      }
      case TNodeKind::Break: case TNodeKind::Continue: {
        std::string s = n.kind == TNodeKind::Break ? "(break" : "(continue";
        if (n.value > 1) s += " " + std::to_string(n.value);
        PutLine(out, depth, s + ")");
        return;
      }
      case TNodeKind::BreakIf: case TNodeKind::ContIf: {
        std::string s = n.kind == TNodeKind::BreakIf ? "(breakif " : "(contif ";
        const TNode& stay = N(n.kids[0]);
        s += stay.kind == TNodeKind::Not ? Expr(stay.kids[0]) : "(not " + Expr(n.kids[0]) + ")";
        if (n.value > 1) s += " " + std::to_string(n.value);
        PutLine(out, depth, s + ")");
        return;
      }
      case TNodeKind::Asm: {
        std::string why = "the code here is no form of the language";
        for (const auto& [start, reason] : structured_->asmReasons)
          if (start == n.value) why = reason;
        WriteAsm(*this, model_, names_, *code_, n.value, n.aux, why, Pad(depth), out);
        return;
      }
      case TNodeKind::Return:
        PutLine(out, depth, n.kids.empty() || n.kids[0] == kNoNode ? std::string("(return)")
                                                                   : "(return " + Expr(n.kids[0]) + ")");
        return;
      default: {
        const size_t mark = out.size();
        out.append(4 * static_cast<size_t>(std::max(depth, 0)), ' ');
        Put(out, id);
        // A send of several messages too long for a line: a message a line.
        if (out.size() - mark > kLineWidth && n.kind == TNodeKind::Send && n.kids.size() >= 3) {
          out.resize(mark);
          std::string head = "(";
          Put(head, n.kids[0]);
          PutLine(out, depth, head);
          for (size_t k = 1; k < n.kids.size(); ++k) {
            std::string message;
            PutMessage(message, N(n.kids[k]));
            PutLine(out, depth + 1, message);
          }
          CloseLast(out);
          return;
        }
        out += '\n';
        return;
      }
    }
  }

  // "(if test" or "(while test"; a test of and/or too long for the line has an operand a
  // line, under the first.
  std::string Head(const char* keyword, TNodeId cond, int depth) {
    std::string head = std::string(keyword) + " " + Expr(cond);
    const TNode& c = N(cond);
    const size_t pad = 4 * static_cast<size_t>(std::max(depth, 0));
    if (pad + head.size() <= kLineWidth || (c.kind != TNodeKind::And && c.kind != TNodeKind::Or) || c.kids.size() < 2)
      return head;
    const std::string open = c.kind == TNodeKind::And ? "(and " : "(or ";
    head = std::string(keyword) + " " + open + Expr(c.kids[0]);
    const std::string indent(pad + std::string(keyword).size() + 1 + open.size(), ' ');
    for (size_t k = 1; k < c.kids.size(); ++k) head += "\n" + indent + Expr(c.kids[k]);
    return head + ")";
  }

  // One clause of cond or switch: "(test" then its code; on one line when it fits.
  void Clause(const std::string& head, TNodeId block, int depth, std::string& out) {
    const size_t mark = out.size();
    PutLine(out, depth, head);
    const size_t body = out.size();
    Statement(block, depth + 1, out);
    if (AtMostOneLineFrom(out, body)) {
      const std::string only = OnlyLine(out, body);
      const std::string one = head + (only.empty() ? "" : " " + only) + ")";
      if (4 * static_cast<size_t>(depth) + one.size() <= kLineWidth) {
        out.resize(mark);
        PutLine(out, depth, one);
        return;
      }
    }
    CloseLast(out);
  }

  static std::string Pad(int depth) { return std::string(4 * static_cast<size_t>(std::max(depth, 0)), ' '); }
  static std::string Trim(const std::string& s) {
    const size_t p = s.find_first_not_of(' ');
    return p == std::string::npos ? s : s.substr(p);
  }

  const TNode& N(TNodeId id) const { return (*pool_)[static_cast<size_t>(id)]; }

  void SetRoutine(const std::vector<TNode>* pool, const TModelObject* owner, uint32_t params, const TRoutineCode* code,
                  const TStructured* structured) {
    pool_ = pool;
    owner_ = owner;
    params_ = params;
    code_ = code;
    structured_ = structured;
  }

 private:
  const TScriptModel& model_;
  const TNameContext& names_;
  const std::vector<TNode>* pool_ = nullptr;
  const TModelObject* owner_ = nullptr;
  uint32_t params_ = 0;
  const TRoutineCode* code_ = nullptr;
  const TStructured* structured_ = nullptr;
};

// The routine's instructions as an (asm …) block: the listing's mnemonics, labels code_XXXX,
// variables, procedures, kernel functions, classes, strings and objects by name, other
// operands as numbers.
// Four hex digits appended.
void PutHex4(std::string& out, uint32_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(v >> shift) & 0xF];
}

void WriteAsm(TPrinter& p, const TScriptModel& model, const TNameContext& names, const TRoutineCode& code, int first,
              int last, const std::string& why, const std::string& pad, std::string& out) {
  out += pad;
  out += "(asm\n";
  out += pad;
  out += kIndent;
  out += "; why: ";
  out += why;
  out += '\n';
  const auto from = code.instructions.begin() + first, to = code.instructions.begin() + last;
  std::vector<uint16_t> labels;
  for (auto it = from; it != to; ++it)
    if (it->opcode == opBt || it->opcode == opBnt || it->opcode == opJmp) labels.push_back(it->RelativeTarget());
  std::sort(labels.begin(), labels.end());
  const auto className = [&](int32_t c) {
    try {
      return p.ClassName(static_cast<uint32_t>(c));
    } catch (const TPrintFail&) {
      return std::to_string(c);
    }
  };
  const auto number = [&](int32_t v) {
    out += ' ';
    out += std::to_string(v);
  };
  for (auto it = from; it != to; ++it) {
    const TInstruction& ins = *it;
    if (std::binary_search(labels.begin(), labels.end(), ins.offset)) {
      out += pad;
      out += kIndent;
      out += "code_";
      PutHex4(out, ins.offset);
      out += ":\n";
    }
    const TOpcodeInfo& info = OpcodeTable[ins.opcode];
    out += pad;
    out += kIndent;
    if (info.name.empty()) {
      out += "op_";
      out += Format("%02X", ins.opcode);
    } else {
      out += info.name;
    }
    if (!ins.byteForm && ins.operandCount > 0) out += ".w";
    const auto& o = ins.operands;
    const uint8_t op = ins.opcode;
    if (op == opBt || op == opBnt || op == opJmp) {
      out += " code_";
      PutHex4(out, ins.RelativeTarget());
    } else if (op == opCall) {
      out += ' ';
      out += p.ProcName(model.number, ins.RelativeTarget());
      number(o[1]);
    } else if (op == opCallk) {
      const std::string_view* k = KernelName(*names.vocab, static_cast<uint32_t>(o[0]));
      out += ' ';
      out += k ? Symbol(*k) : "kernel_" + std::to_string(o[0]);
      number(o[1]);
    } else if (op == opClass) {
      out += ' ';
      out += className(o[0]);
    } else if (op == opSuper) {
      out += ' ';
      out += className(o[0]);
      number(o[1]);
    } else if (op == opLofsa || op == opLofss) {
      const uint32_t a = model.split ? static_cast<uint16_t>(o[0]) : ins.RelativeTarget();
      const TAddressName name = model.NameAddress(a);
      out += ' ';
      if (name.kind == TAddressKind::Object) {
        out += ObjectSymbol(model.objects[name.index]);
      } else if (name.kind == TAddressKind::String) {
        out += QuoteString(model.TextAt(name.at));
      } else {
        out += '$';
        PutHex4(out, a);
      }
    } else if (op >= opFirstVariable) {
      out += ' ';
      out += p.VarName(static_cast<uint8_t>((op - opFirstVariable) & 3), static_cast<uint16_t>(o[0]));
    } else {
      for (unsigned k = 0; k < ins.operandCount; ++k) number(o[k]);
    }
    out += '\n';
  }
  out += pad;
  out += ")\n";
}

// For each procedure called from a method, the object of the first such method: a procedure
// that reads its caller's properties names them as that object does.
std::vector<std::pair<uint16_t, const TModelObject*>> CallingObjects(const TScriptModel& model,
                                                                     const TScriptRoutines& routines,
                                                                     const std::vector<TStructured>& bodies) {
  std::vector<std::pair<uint16_t, const TModelObject*>> calls;
  for (size_t r = 0; r < routines.routines.size(); ++r) {
    const TRoutineCode& code = routines.routines[r];
    if (code.kind != TRoutineKind::Method || !bodies[r].ok || code.object < 0) continue;
    for (uint16_t target : bodies[r].calls) calls.emplace_back(target, &model.objects[static_cast<size_t>(code.object)]);
  }
  // The first call of each procedure, in routine order, is kept.
  std::stable_sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return calls;
}

const TModelObject* CallingObject(const std::vector<std::pair<uint16_t, const TModelObject*>>& calls, uint16_t start) {
  const auto it = std::lower_bound(calls.begin(), calls.end(), start,
                                   [](const auto& c, uint16_t s) { return c.first < s; });
  return it != calls.end() && it->first == start ? it->second : nullptr;
}

}  // namespace

std::string QuoteString(std::string_view text) {
  std::string s = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"') s += "\\\"";
    else if (c == '\\') s += "\\\\";
    else if (c == '\n') s += "\\n";
    else if (c == '\t') s += "\\t";
    else if (c < 0x20 || c >= 0x7F) s += Format("\\x%02X", c);
    else s += ch;
  }
  return s + "\"";
}

std::vector<std::string> TNameContext::OtherGroupWords(uint16_t group) const {
  std::vector<std::string> words;
  if (!vocab) return words;
  const std::string* first = GroupWord(group);
  for (const TWordEntry& w : vocab->words)
    if (w.group == group && (!first || w.text != *first) &&
        std::find(words.begin(), words.end(), w.text) == words.end())
      words.push_back(w.text);
  // Only words that name this group alone read back to it.
  for (const TWordEntry& w : vocab->words)
    if (w.group != group) words.erase(std::remove(words.begin(), words.end(), w.text), words.end());
  return words;
}

const std::string* TNameContext::GroupWord(uint16_t group) const {
  if (!groupWordsMade && vocab) {
    groupWordsMade = true;
    std::unordered_map<std::string_view, int32_t> groupOf;  // -1: the word names several groups
    for (const TWordEntry& w : vocab->words) {
      const auto [it, fresh] = groupOf.emplace(w.text, w.group);
      if (!fresh && it->second != w.group) it->second = -1;
    }
    groupWords.assign(0x1000, std::string());
    for (const TWordEntry& w : vocab->words) {
      const auto it = groupOf.find(w.text);
      if (it != groupOf.end() && it->second == w.group && w.group < groupWords.size() && groupWords[w.group].empty())
        groupWords[w.group] = w.text;
    }
  }
  return group < groupWords.size() && !groupWords[group].empty() ? &groupWords[group] : nullptr;
}

void TNameContext::LearnProperties() {
  propertySelectors.assign(vocab ? vocab->selectors.size() : 0, false);
  if (!vocab) return;
  std::vector<uint16_t> selectors;
  for (const TClassTemplate& t : vocab->templates) {
    t.SelectorsInto(selectors);
    // A block script's template counts the record's four fixed words too (script_model.cpp).
    const uint32_t valid = split ? t.valueCount : (t.valueCount >= 4 ? t.valueCount - 4 : 0);
    selectors.resize(std::min<size_t>(selectors.size(), valid));
    for (uint16_t s : selectors) {
      const uint16_t n = vocab->halvesSelectors ? static_cast<uint16_t>(s >> 1) : s;
      if (n < propertySelectors.size()) propertySelectors[n] = true;
    }
  }
}

void WriteScriptSource(const TScriptModel& model, const TScriptRoutines& routines,
                       const std::vector<TStructured>& bodies, const TNameContext& names, std::string& out,
                       TSourceStats& stats) {
  TPrinter p(model, names);
  // Top-level items by their place in the script: objects by address, procedures by start.
  struct TItem {
    uint32_t at;
    int object;   // or -1
    int routine;  // a procedure, or -1
  };
  // The said block's specs in its order. The compiler stores each text once; a spec whose
  // bytes an earlier one has too (the author wrote other words of the same groups) is written
  // with another word that names that group alone, so that it is stored again.
  std::vector<std::string> saidSpecs;
  {
    std::set<std::string> seen;
    for (const auto& [from, to] : model.saidRanges) {
      uint32_t at = from;
      while (at < to && saidSpecs.size() < 4096) {
        const uint32_t start = at;
        std::vector<uint16_t> groups;
        std::string text;
        // A word's bytes may be 0xFF (the group of `*`): step by tokens, not to the next 0xFF.
        try {
          text = p.Said(start, &at, &groups);
        } catch (const TPrintFail&) {
          break;
        }
        for (size_t w = 0; w < groups.size() && seen.count(text); ++w) {
          for (const std::string& other : names.OtherGroupWords(groups[w])) {
            std::string variant = p.Said(start, nullptr, nullptr, w, &other);
            if (seen.count(variant)) continue;
            text = std::move(variant);
            p.saidTexts[start] = text;
            break;
          }
        }
        seen.insert(text);
        saidSpecs.push_back(text);
      }
    }
  }

  std::vector<TItem> items;
  // An object stands where its first method's code does, since the code is laid out in the
  // order of the definitions. A split script's object without methods stands after the object
  // before. A block script's stands after the object of its kind before it, or before the next
  // one (classes and instances each keep their blocks' order); with none of its kind that has
  // methods, where its block does.
  uint32_t previous = 0;
  std::vector<std::optional<uint32_t>> codeAt(model.objects.size());
  for (size_t o = 0; o < model.objects.size(); ++o)
    for (const TModelMethod& m : model.objects[o].methods)
      if (model.InCode(m.start) && (!codeAt[o] || m.start < *codeAt[o])) codeAt[o] = m.start;
  for (size_t o = 0; o < model.objects.size(); ++o) {
    uint32_t at = model.objects[o].address;
    if (model.split) {
      at = codeAt[o] ? *codeAt[o] : previous;
      previous = at;
    } else if (codeAt[o]) {
      at = *codeAt[o];
    } else {
      const bool isClass = model.objects[o].isClass;
      std::optional<uint32_t> before, after;
      for (size_t q = 0; q < o; ++q)
        if (model.objects[q].isClass == isClass && codeAt[q]) before = codeAt[q];
      for (size_t q = model.objects.size(); q-- > o + 1;)
        if (model.objects[q].isClass == isClass && codeAt[q]) after = codeAt[q];
      if (before) at = *before;
      else if (after) at = *after;
    }
    items.push_back({at, static_cast<int>(o), -1});
  }
  for (size_t r = 0; r < routines.routines.size(); ++r)
    if (routines.routines[r].kind == TRoutineKind::Procedure)
      items.push_back({routines.routines[r].start, -1, static_cast<int>(r)});
  std::stable_sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) { return a.at < b.at; });

  std::string body;
  const auto writeRoutine = [&](size_t r, const std::string& headName, const TModelObject* owner, int depth) {
    const TRoutineCode& code = routines.routines[r];
    const TStructured& s = bodies[r];
    const std::string pad = TPrinter::Pad(depth);
    ++stats.routines;
    const auto bytes = static_cast<uint64_t>(code.end > code.start ? code.end - code.start : 0);
    stats.codeBytes += bytes;
    // The parameters the code names (a walk that failed saw only part of it).
    uint32_t params = s.params;
    for (const TInstruction& ins : code.instructions) {
      if (ins.opcode >= opFirstVariable && ((ins.opcode - opFirstVariable) & 3) == 3)
        params = std::max<uint32_t>(params, static_cast<uint16_t>(ins.operands[0]));
      if (ins.opcode == opRest && ins.operands[0] > 0) params = std::max<uint32_t>(params, static_cast<uint32_t>(ins.operands[0] - 1));
    }
    std::string head = pad + (code.kind == TRoutineKind::Method ? "(method (" : "(procedure (") + headName;
    for (uint32_t k = 1; k <= params; ++k) head += " param" + std::to_string(k);
    if (s.temps > 0) {
      head += " &tmp";
      for (uint32_t k = 0; k < s.temps; ++k) head += " temp" + std::to_string(k);
    }
    head += ")";
    if (code.sameAsEarlier || !model.InCode(code.start)) {
      body += head + "\n" + pad + kIndent + "; the same code as an earlier method, or none: not written twice\n" + pad + ")\n";
      ++stats.structured;
      return;
    }
    std::string why = s.why;
    std::string text;
    bool ok = s.ok;
    if (ok) {
      try {
        p.SetRoutine(&s.pool, owner, params, &code, &s);
        p.Statement(s.body, depth + 1, text);
      } catch (const TPrintFail& f) {
        ok = false;
        why = f.why;
        text.clear();
      }
    } else {
      why = Format("at $%04X, ", s.failAt) + why;
    }
    body += head + "\n";
    if (ok) {
      // Asm regions inside a structured routine count as asm blocks, their bytes as not
      // structured.
      uint64_t asmBytes = 0;
      for (const auto& [start, reason] : s.asmReasons) {
        (void)reason;
        for (const TNode& n : s.pool)
          if (n.kind == TNodeKind::Asm && n.value == start) {
            const uint32_t endOffset = static_cast<size_t>(n.aux) < code.instructions.size()
                                           ? code.instructions[static_cast<size_t>(n.aux)].offset
                                           : code.end;
            asmBytes += endOffset - code.instructions[static_cast<size_t>(start)].offset;
            break;
          }
      }
      if (s.asmReasons.empty()) ++stats.structured;
      stats.asmBlocks += s.asmReasons.size();
      stats.structuredBytes += bytes - std::min(bytes, asmBytes);
      body += text;
    } else {
      ++stats.asmBlocks;
      WriteAsm(p, model, names, code, 0, static_cast<int>(code.instructions.size()), why, pad + kIndent, body);
    }
    body += pad + ")\n";
  };

  const auto callers = CallingObjects(model, routines, bodies);
  size_t nextRoutine = 0;
  std::vector<int> methodRoutine;  // routine index of each method, in object order
  for (size_t r = 0; r < routines.routines.size(); ++r)
    if (routines.routines[r].kind == TRoutineKind::Method) methodRoutine.push_back(static_cast<int>(r));
  std::vector<size_t> firstMethodOf(model.objects.size() + 1, 0);
  {
    size_t k = 0;
    for (size_t o = 0; o < model.objects.size(); ++o) {
      firstMethodOf[o] = k;
      k += model.objects[o].methods.size();
    }
    firstMethodOf[model.objects.size()] = k;
  }
  (void)nextRoutine;
  for (const TItem& item : items) {
    body += "\n";
    if (item.routine >= 0) {
      const TRoutineCode& code = routines.routines[static_cast<size_t>(item.routine)];
      writeRoutine(static_cast<size_t>(item.routine), p.ProcName(model.number, code.start),
                   CallingObject(callers, code.start), 0);
      continue;
    }
    const TModelObject& object = model.objects[static_cast<size_t>(item.object)];
    body += (object.isClass ? "(class " : "(instance ") + ObjectSymbol(object);
    if (object.superclass != 0xFFFF) {
      try {
        body += " of " + p.ClassName(object.superclass);
      } catch (const TPrintFail&) {
        body += Format(" of |class_%u|", object.superclass);
      }
    }
    body += "\n";
    const size_t nameIndex = model.split ? 8 : 3;
    bool anyProperty = false;
    if (!object.symbol.empty()) {
      body += "    (properties\n        name " + QuoteString(object.name) + "\n";
      anyProperty = true;
    }
    for (size_t k = object.fixedProperties; k < object.propertyValues.size(); ++k) {
      if (!anyProperty) body += "    (properties\n";
      anyProperty = true;
      std::string name;
      const uint16_t sel = k < object.propertySelectors.size() ? object.propertySelectors[k] : 0xFFFF;
      if (const std::string_view* n = sel != 0xFFFF ? SelectorNameOf(*names.vocab, sel) : nullptr)
        name = Symbol(*n);
      else
        name = "|property_" + std::to_string(k) + "|";
      body += "        " + name + " " + p.DataWord(object.propertyValues[k], object.propertiesAt + 2 * uint32_t(k)) + "\n";
    }
    (void)nameIndex;
    if (anyProperty) body += "    )\n";
    for (size_t m = 0; m < object.methods.size(); ++m) {
      const size_t k = firstMethodOf[static_cast<size_t>(item.object)] + m;
      if (k >= methodRoutine.size()) break;
      std::string selector;
      try {
        selector = p.Selector(object.methods[m].selector);
      } catch (const TPrintFail&) {
        selector = Format("|selector_%u|", object.methods[m].selector);
      }
      writeRoutine(static_cast<size_t>(methodRoutine[k]), selector, &object, 1);
    }
    body += ")\n";
  }
  if (routines.paddingBytes > 0) body += Format("\n; %u bytes of zeros pad the code\n", routines.paddingBytes);

  // Said specs are stored in the order the text first names them; another order in the
  // said block is told by (said-order …), every spec in the block's order.
  std::string saidOrder;
  {
    const std::vector<std::string>& specs = saidSpecs;
    std::vector<size_t> firstUse;
    for (const std::string& spec : specs) firstUse.push_back(body.find(spec));
    bool inOrder = true;
    for (size_t k = 1; k < firstUse.size(); ++k) inOrder = inOrder && firstUse[k - 1] < firstUse[k];
    if (!inOrder && !specs.empty()) {
      saidOrder = "(said-order";
      for (const std::string& spec : specs) saidOrder += "\n    " + spec;
      saidOrder += ")\n";
    }
  }

  // Which compiler's habits the code shows: the fan compiler branches to jumps (the original
  // one threads them) and tests its repeat loops; the original one reuses the accumulator and
  // loops without a test.
  for (size_t r = 0; r < routines.routines.size(); ++r) {
    const TRoutineCode& code = routines.routines[r];
    if (bodies[r].ok && bodies[r].reusesAccumulator) p.originalHabits = true;
    for (const TInstruction& ins : code.instructions) {
      if (ins.opcode != opBt && ins.opcode != opBnt && ins.opcode != opJmp) continue;
      const int t = code.IndexOf(ins.RelativeTarget());
      if (t >= 0 && code.instructions[static_cast<size_t>(t)].opcode == opJmp) p.fanHabits = true;
    }
  }

  // The header, once the body has said which scripts it uses.
  out += Format("; Script %u of %s, from its %s bytecode\n", model.number, names.gameFolder.c_str(),
                names.generation.c_str());
  out += std::string("; compiler: ") + (p.originalHabits && !p.fanHabits ? "original" : "fan") + "\n\n";
  out += Format("(script# %u)\n", model.number);
  out += saidOrder;
  for (unsigned u : p.used) out += Format("(use %u)\n", u);
  if (!model.exports.empty()) {
    out += "(public\n";
    for (size_t e = 0; e < model.exports.size(); ++e) {
      const TScriptModel::TExport& x = model.exports[e];
      std::string name;
      if (x.isObject)
        name = x.value < model.objects.size() ? ObjectSymbol(model.objects[x.value]) : "0";
      else
        name = x.value == 0 ? "0" : Format("proc_%03u_%04X", model.number, x.value);
      out += "    " + name + " " + std::to_string(e) + "\n";
    }
    out += ")\n";
  }
  if (!model.localValues.empty()) {
    out += "(local\n";
    for (size_t l = 0; l < model.localValues.size(); ++l) {
      const std::string name =
          Format(model.number == 0 ? "global_%04X" : "local_%04X", static_cast<unsigned>(l));
      out += "    " + name;
      const std::string value = p.DataWord(model.localValues[l], model.localsAt + 2 * uint32_t(l));
      if (value != "0") out += " = " + value;
      out += "\n";
    }
    out += ")\n";
  }
  out += body;
}

}  // namespace vl::decompile
