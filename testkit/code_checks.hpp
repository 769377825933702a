#pragma once
// What the code of real games always satisfies, checked over decoded bytes: the tests state
// these as invariants over the shared real game, so that a decoding fault which our own
// generators share (they are built on the same opcode table) still shows.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testkit/builder.hpp"

namespace vl::testkit {

// A code block: its first byte and the offset just past it, in the script's data.
using CodeRange = std::pair<uint16_t, uint16_t>;

// The code blocks of a block script's data (the file without its 2-byte header).
std::vector<CodeRange> CodeBlocksOf(const Bytes& data);

struct CodeCheckCounts {
  size_t instructions = 0;
  size_t frames = 0;        // frame operands seen
  size_t argumentCounts = 0;  // calls whose pushed argument count was checked against the frame
  size_t routines = 0;
};

// Decodes every block and returns one line per violation (empty when the code holds):
// - each block is a run of whole instructions that ends exactly at the block's end;
// - every frame operand (call, callk, callb, calle, send, self, super) is even;
// - every branch lands on an instruction start of its own block, every call on one of a
//   block;
// - a call's argument count, when pushed as a constant in the call's own basic block, is
//   half its frame (the frame counts the argument bytes, the count word aside);
// - a routine, decoded from a block's start or a call target to the ret that ends it, holds
//   no other routine's start.
std::vector<std::string> CheckCode(const Bytes& data, const std::vector<CodeRange>& blocks,
                                   CodeCheckCounts* counts = nullptr);

}  // namespace vl::testkit
