#pragma once
// The script as the parser gives it: its declarations checked for shape, each with its place
// in the source. Routine bodies stay forms (they carry their places); the code generator
// reads them with the resolver's names.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lang/form.hpp"

namespace vl::compile {

using lang::TForm;
using lang::TForms;
using lang::TSpan;

struct TVariable {
  std::string name;
  TSpan span;
  uint16_t size = 1;               // words: an array's length
  TForms initial;                  // initial values, one a word (fewer: the rest are 0)
};

struct TRoutineAst {
  std::string name;                // procedure name, or the method's selector
  TSpan span;
  std::vector<std::string> params; // parameter 1, 2, … ; argc is parameter 0
  std::vector<TVariable> temps;
  TForms body;
};

struct TPropertyAst {
  std::string_view name;           // the source's text
  TSpan span;
  TForm value;
};

struct TObjectAst {
  bool isClass = false;
  std::string name;
  std::string superName;           // after "of"
  TSpan span;
  TSpan superSpan;
  std::vector<TPropertyAst> properties;
  std::vector<TRoutineAst> methods;
};

struct TPublicAst {
  std::string name;
  uint16_t index = 0;
  TSpan span;
};

// What the script defines, in source order: a procedure or an object.
struct TDefinition {
  bool isObject = false;
  size_t index = 0;
};

// (use 12) or (use Main): another script by number, or by the name of its source file.
struct TUseAst {
  std::optional<uint16_t> number;
  std::string name;
  TSpan span;
};

struct TScriptAst {
  std::optional<uint16_t> number;
  TSpan numberSpan;
  std::vector<TUseAst> uses;
  std::vector<TPublicAst> publics;
  std::vector<TVariable> locals;
  std::vector<TRoutineAst> procedures;
  std::vector<TObjectAst> objects;
  std::vector<TDefinition> order;
  std::map<std::string, TForm, std::less<>> defines;  // define and enum: name -> its form
  std::string compilerStyle;             // from a "; compiler: …" header line, if any
  // (said-order 'spec' …): said specs to lay out first, in this order (the order of the
  // script the source was made from); the others follow in the order of their text.
  std::vector<TForm> saidOrder;
  // What the forms above live in: the reads of the file and of its headers, and the headers'
  // texts (the file's own text is the caller's).
  std::vector<std::unique_ptr<lang::TReadResult>> reads;
  std::vector<std::unique_ptr<const std::string>> headerTexts;
};

}  // namespace vl::compile
