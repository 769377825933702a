// Forms -> script declarations. Takes the forms of a source file (and of the headers it
// includes); gives a TScriptAst whose routine bodies are still forms. Checks the shape of
// every declaration; names are looked up later, by the resolver.
#include "compile/parse.hpp"

#include <utility>

namespace vl::compile {
namespace {

using lang::TFormKind;

class TParser {
 public:
  TParser(TScriptAst& ast, const TIncludeReader& include, TDiagnostics& diagnostics)
      : ast_(ast), include_(include), diag_(diagnostics) {}

  void ReadFile(const std::string& path, std::string_view text, unsigned depth) {
    const uint32_t file = diag_.AddFile(path, text);
    ast_.reads.push_back(std::make_unique<lang::TReadResult>(lang::ReadForms(text, file)));
    const lang::TReadResult& read = *ast_.reads.back();
    for (const lang::TDiagnostic& e : read.errors) diag_.Error(e.span, e.message);
    if (depth == 0) ReadHeaderComment(text);
    for (const TForm& form : read.forms) TopLevel(form, depth);
  }

 private:
  void ReadHeaderComment(std::string_view text) {
    const std::string_view key = "; compiler: ";
    const size_t at = text.find(key);
    if (at == std::string_view::npos || at > 4096) return;
    const size_t start = at + key.size();
    size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r' && text[end] != ' ') ++end;
    ast_.compilerStyle = std::string(text.substr(start, end - start));
  }

  void TopLevel(const TForm& form, unsigned depth) {
    if (!form.IsList() || form.items.empty() || form.items[0].kind != TFormKind::Symbol) {
      diag_.Error(form.span, "expected a declaration such as (script# N), (procedure …) or (instance …)");
      return;
    }
    const std::string_view head = form.items[0].text;
    if (head == "script#") ScriptNumber(form);
    else if (head == "include") Include(form, depth);
    else if (head == "use") Use(form);
    else if (head == "public") Public(form);
    else if (head == "local") Locals(form);
    else if (head == "define") Define(form);
    else if (head == "enum") Enum(form);
    else if (head == "procedure") Procedure(form);
    else if (head == "class" || head == "instance") Object(form, head == "class");
    else if (head == "said-order") SaidOrder(form);
    else diag_.Error(form.span, "unknown declaration '" + std::string(head) + "'");
  }

  // A number, or a name defined as one.
  std::optional<int32_t> Constant(const TForm& form) {
    if (form.kind == TFormKind::Number) return form.number;
    if (form.kind == TFormKind::Symbol) {
      const auto it = ast_.defines.find(form.text);
      if (it != ast_.defines.end() && it->second.kind == TFormKind::Number) return it->second.number;
    }
    return std::nullopt;
  }

  void ScriptNumber(const TForm& form) {
    if (form.items.size() != 2) {
      diag_.Error(form.span, "script# takes one number");
      return;
    }
    const auto n = Constant(form.items[1]);
    if (!n || *n < 0 || *n > 65535) {
      diag_.Error(form.items[1].span, "script# needs a script number from 0 to 65535");
      return;
    }
    if (ast_.number) diag_.Error(form.span, "a second script# in one file");
    ast_.number = static_cast<uint16_t>(*n);
    ast_.numberSpan = form.span;
  }

  void Include(const TForm& form, unsigned depth) {
    if (form.items.size() != 2 ||
        (form.items[1].kind != TFormKind::Symbol && form.items[1].kind != TFormKind::String)) {
      diag_.Error(form.span, "include takes one file name");
      return;
    }
    if (depth >= 16) {
      diag_.Error(form.span, "includes nested more than 16 deep");
      return;
    }
    const std::string name(form.items[1].text);
    std::optional<std::string> text = include_ ? include_(name) : std::nullopt;
    if (!text) {
      diag_.Error(form.items[1].span, "cannot read the included file '" + name + "'");
      return;
    }
    ast_.headerTexts.push_back(std::make_unique<const std::string>(std::move(*text)));
    ReadFile(name, *ast_.headerTexts.back(), depth + 1);
  }

  void Use(const TForm& form) {
    for (size_t i = 1; i < form.items.size(); ++i) {
      const TForm& item = form.items[i];
      if (const auto n = Constant(item); n && *n >= 0 && *n <= 65535) {
        ast_.uses.push_back({static_cast<uint16_t>(*n), {}, item.span});
      } else if (item.kind == TFormKind::Symbol || item.kind == TFormKind::String) {
        ast_.uses.push_back({std::nullopt, std::string(item.text), item.span});
      } else {
        diag_.Error(item.span, "use needs a script number or the name of a script's source file");
      }
    }
  }

  void Public(const TForm& form) {
    for (size_t i = 1; i < form.items.size(); i += 2) {
      const TForm& name = form.items[i];
      if (name.kind != TFormKind::Symbol || i + 1 >= form.items.size()) {
        diag_.Error(name.span, "public takes pairs of a name and an export number");
        return;
      }
      const auto n = Constant(form.items[i + 1]);
      if (!n || *n < 0 || *n > 4095) {
        diag_.Error(form.items[i + 1].span, "an export number from 0 to 4095 was expected");
        continue;
      }
      ast_.publics.push_back({std::string(name.text), static_cast<uint16_t>(*n), name.span});
    }
  }

  // A variable list: names, [name size] arrays, each optionally followed by = value (an
  // array's value is a bracketed or parenthesised list of values).
  void Variables(const TForms& items, size_t from, std::vector<TVariable>& out, bool allowInitial) {
    for (size_t i = from; i < items.size(); ++i) {
      const TForm& item = items[i];
      TVariable var;
      var.span = item.span;
      if (item.kind == TFormKind::Symbol && item.text != "=") {
        var.name = std::string(item.text);
      } else if (item.kind == TFormKind::Bracket && item.items.size() == 2 &&
                 item.items[0].kind == TFormKind::Symbol) {
        var.name = std::string(item.items[0].text);
        const auto n = Constant(item.items[1]);
        if (!n || *n < 1 || *n > 32767) {
          diag_.Error(item.items[1].span, "an array needs a size from 1 to 32767");
          continue;
        }
        var.size = static_cast<uint16_t>(*n);
      } else {
        diag_.Error(item.span, "expected a variable name or [name size]");
        continue;
      }
      if (i + 1 < items.size() && items[i + 1].IsSymbol("=")) {
        if (!allowInitial) {
          diag_.Error(items[i + 1].span, "temporaries take no initial value");
        } else if (i + 2 >= items.size()) {
          diag_.Error(items[i + 1].span, "'=' needs a value");
        } else {
          const TForm& value = items[i + 2];
          if (var.size > 1 && (value.kind == TFormKind::Bracket || value.kind == TFormKind::List))
            var.initial = value.items;
          else
            var.initial = TForms(&value, 1);
          if (var.initial.size() > var.size) diag_.Error(value.span, "more initial values than the array has words");
        }
        i += 2;
      }
      out.push_back(std::move(var));
    }
  }

  void SaidOrder(const TForm& form) {
    for (size_t i = 1; i < form.items.size(); ++i) {
      if (form.items[i].kind != TFormKind::Said) {
        diag_.Error(form.items[i].span, "said-order lists said specs ('look/tree')");
        continue;
      }
      ast_.saidOrder.push_back(form.items[i]);
    }
  }

  void Locals(const TForm& form) { Variables(form.items, 1, ast_.locals, true); }

  void Define(const TForm& form) {
    if (form.items.size() != 3 || form.items[1].kind != TFormKind::Symbol) {
      diag_.Error(form.span, "define takes a name and a value");
      return;
    }
    TForm value = form.items[2];
    if (const auto n = Constant(value)) {
      const TSpan span = value.span;
      value = TForm{};
      value.kind = TFormKind::Number;
      value.number = *n;
      value.span = span;
    }
    ast_.defines[std::string(form.items[1].text)] = value;
  }

  void Enum(const TForm& form) {
    int32_t next = 0;
    for (size_t i = 1; i < form.items.size(); ++i) {
      const TForm& item = form.items[i];
      if (item.kind == TFormKind::Number) {
        next = item.number;
        continue;
      }
      if (item.kind != TFormKind::Symbol) {
        diag_.Error(item.span, "enum takes names and start numbers");
        continue;
      }
      TForm value;
      value.kind = TFormKind::Number;
      value.number = next++;
      value.span = item.span;
      ast_.defines[std::string(item.text)] = value;
    }
  }

  // (name param … &tmp temp …) and the body forms after it.
  bool Routine(const TForm& form, size_t headAt, TRoutineAst& routine) {
    if (headAt >= form.items.size() || !form.items[headAt].IsList() || form.items[headAt].items.empty() ||
        form.items[headAt].items[0].kind != TFormKind::Symbol) {
      diag_.Error(form.span, "expected (name parameters … &tmp temporaries …)");
      return false;
    }
    const TForm& head = form.items[headAt];
    routine.name = std::string(head.items[0].text);
    routine.span = head.span;
    size_t i = 1;
    for (; i < head.items.size() && !head.items[i].IsSymbol("&tmp"); ++i) {
      if (head.items[i].kind != TFormKind::Symbol) {
        diag_.Error(head.items[i].span, "a parameter must be a name");
        continue;
      }
      routine.params.emplace_back(head.items[i].text);
    }
    if (i < head.items.size()) Variables(head.items, i + 1, routine.temps, false);
    routine.body = form.items.From(headAt + 1);
    return true;
  }

  void Procedure(const TForm& form) {
    TRoutineAst routine;
    if (!Routine(form, 1, routine)) return;
    ast_.order.push_back({false, ast_.procedures.size()});
    ast_.procedures.push_back(std::move(routine));
  }

  void Object(const TForm& form, bool isClass) {
    TObjectAst object;
    object.isClass = isClass;
    object.span = form.span;
    // A root class names no superclass: (class Name (properties …) …).
    const bool root = isClass && form.items.size() >= 2 && form.items[1].kind == TFormKind::Symbol &&
                      (form.items.size() == 2 || !form.items[2].IsSymbol("of"));
    if (!root && (form.items.size() < 4 || form.items[1].kind != TFormKind::Symbol || !form.items[2].IsSymbol("of") ||
                  form.items[3].kind != TFormKind::Symbol)) {
      diag_.Error(form.span, std::string(isClass ? "class" : "instance") + " needs the form (" +
                                 (isClass ? "class" : "instance") + " Name of Class …)");
      return;
    }
    object.name = std::string(form.items[1].text);
    if (!root) {
      object.superName = std::string(form.items[3].text);
      object.superSpan = form.items[3].span;
    }
    for (size_t i = root ? 2 : 4; i < form.items.size(); ++i) {
      const TForm& part = form.items[i];
      if (part.IsListOf("properties")) {
        object.properties.reserve(object.properties.size() + part.items.size() / 2);
        for (size_t p = 1; p < part.items.size(); p += 2) {
          if (part.items[p].kind != TFormKind::Symbol || p + 1 >= part.items.size()) {
            diag_.Error(part.items[p].span, "properties take pairs of a name and a value");
            break;
          }
          object.properties.push_back({part.items[p].text, part.items[p].span, part.items[p + 1]});
        }
      } else if (part.IsListOf("method")) {
        TRoutineAst method;
        if (Routine(part, 1, method)) object.methods.push_back(std::move(method));
      } else {
        diag_.Error(part.span, "expected (properties …) or (method …)");
      }
    }
    ast_.order.push_back({true, ast_.objects.size()});
    ast_.objects.push_back(std::move(object));
  }

  TScriptAst& ast_;
  const TIncludeReader& include_;
  TDiagnostics& diag_;
};

}  // namespace

TScriptAst ParseScript(const std::string& path, std::string_view text, const TIncludeReader& include,
                       TDiagnostics& diagnostics) {
  TScriptAst ast;
  TParser(ast, include, diagnostics).ReadFile(path, text, 0);
  if (!ast.number && !diagnostics.Any()) diagnostics.Error({}, "the file has no (script# N)");
  return ast;
}

}  // namespace vl::compile
