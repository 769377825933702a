#pragma once
// Forms -> script declarations.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "compile/ast.hpp"
#include "compile/diagnostics.hpp"

namespace vl::compile {

// Gives the text of an included header by the name the source writes, or none.
using TIncludeReader = std::function<std::optional<std::string>(const std::string& name)>;

// Takes one source file's text. Gives its declarations in source order; every form that is
// not a declaration of the language, or whose shape is wrong, is reported with its place.
// Included headers are read through `include` (nested at most 16 deep).
TScriptAst ParseScript(const std::string& path, std::string_view text, const TIncludeReader& include,
                       TDiagnostics& diagnostics);

}  // namespace vl::compile
