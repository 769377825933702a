#pragma once
// The ways out of a room, read from its script's code: every `newRoom:` sent with a constant
// room number. A script's bytes are decoded instruction by instruction, code block by code
// block, as the walk left them; no listing text is read.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.hpp"

namespace vl {
struct TScriptContext;
struct TVocabTables;
}

namespace vl::site {

struct TRoomWays {
  int script = 0;
  // The name of the object the script exports first (the room the engine enters), if any.
  std::optional<std::string> roomName;
  // The room numbers sent to `newRoom:`, in the order the code has them, each once.
  std::vector<uint16_t> targets;
};

// A send's arguments are pushed before it: `newRoom:`'s selector, the count 1, then the
// number. Only a number pushed as a constant (pushi, push0, push1, push2, or ldi then push)
// makes a way; a number computed at run time (a parameter, a variable) makes none.
// `selector` is NewRoomSelector's (none: no way is found).
// `script` and `heap` are a split script's resources (the walk's bytes otherwise).
TRoomWays FindRoomWays(const TScriptContext& ctx, std::optional<uint16_t> selector, const TByteView& script,
                       const TByteView& heap);

// The selector number of `newRoom` as scripts' code pushes it (doubled by early scripts); a
// run's vocabularies are searched for it once.
std::optional<uint16_t> NewRoomSelector(const TVocabTables& vocab);

}  // namespace vl::site
