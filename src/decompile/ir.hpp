#pragma once
// The decompiler's stage types: expression and statement nodes of one routine in a pool
// (indices, not pointers), and the routine's result. Nothing here knows the language's text.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vl::decompile {

using TNodeId = int32_t;
inline constexpr TNodeId kNoNode = -1;

enum class TNodeKind : uint8_t {
  // values
  Num,       // value; flag: written in the word form although a byte would do
  Var,       // op: 0 global, 1 local, 2 temporary, 3 parameter; value: number; kids[0]: index
  Prop,      // value: byte offset of the property
  Self,
  ClassRef,  // value: class number
  Address,   // value: lofsa/lofss address (string, said spec, object)
  VarAddress,  // lea: op variable type, value number, kids[0] index when indexed
  Rest,      // value: first parameter
  PrevRef,   // pprev: kids[0] the previous comparison's right operand
  DupRef,    // dup of the switch value
  Call,      // op: 0 local procedure (value offset), 1 kernel (value), 2 extern (value script, aux export)
  Send,      // kids[0] receiver (Self, SuperRef or any value), kids[1..] messages
  SuperRef,  // value: class number
  Message,   // value: selector; kids: arguments
  Unary,     // op: opcode (bnot, neg, not)
  Binary,    // op: opcode (add … ule?); kids: operands (a comparison may have more)
  And, Or, Not,
  Assign,    // op: 0 =, else the opcode of the compound operator; kids[0] target, kids[1] value
  IncDec,    // op: 1 ++, 2 --; kids[0] target
  // control
  Block,     // kids: statements
  If,        // kids[0] cond, kids[1] then (Block), kids[2] else (Block) or none; flag: cond style
  Switch,    // kids[0] value, then Case nodes
  Case,      // kids[0] case value (or kNoNode for else), kids[1] Block
  Loop,      // op: 0 repeat, 1 while, 2 for; kids[0] cond or none, kids[1] Block, kids[2] init, kids[3] step
  Break,     // value: levels
  Continue,  // value: levels
  BreakIf, ContIf,  // kids[0] cond; value: levels
  Return,    // kids[0] value or none
  Asm,       // value: first instruction index, aux: past the last; text: why
};

// Room for the children of the nodes that have more than three: blocks cut from chunks that
// never move, taken back newest first (Rewind) or all at once (Clear), the chunks kept for the
// next routine.
class TKidArena {
 public:
  struct TMark {
    size_t chunk = 0, used = 0, big = 0;
  };
  TNodeId* Take(size_t count) {
    if (count > kChunk) return big_.emplace_back(new TNodeId[count]).get();
    if (chunk_ < chunks_.size() && used_ + count <= kChunk) {
      TNodeId* block = chunks_[chunk_].get() + used_;
      used_ += count;
      return block;
    }
    return TakeFromNextChunk(count);
  }
  TMark Mark() const { return {chunk_, used_, big_.size()}; }
  // Gives back every block taken since `mark`.
  void Rewind(const TMark& mark) {
    chunk_ = mark.chunk;
    used_ = mark.used;
    big_.resize(mark.big);
  }
  void Clear() { Rewind({}); }

 private:
  static constexpr size_t kChunk = 4096;
  [[gnu::noinline]] TNodeId* TakeFromNextChunk(size_t count) {
    if (chunk_ < chunks_.size()) ++chunk_;
    if (chunk_ == chunks_.size()) chunks_.emplace_back(new TNodeId[kChunk]);
    used_ = count;
    return chunks_[chunk_].get();
  }
  std::vector<std::unique_ptr<TNodeId[]>> chunks_;
  std::vector<std::unique_ptr<TNodeId[]>> big_;  // blocks longer than a chunk
  size_t chunk_ = 0, used_ = 0;
};

// A node's children: up to three in the node itself (nearly every node), more in a block of
// the routine's TKidArena. A plain value: a copy shares the block (only the walk writes
// children, into nodes it owns). Trivial, so that a pool of nodes is copied as bytes: made
// with `{}` it holds no children.
class TKids {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const TNodeId* begin() const { return Data(); }
  const TNodeId* end() const { return Data() + size_; }
  TNodeId operator[](size_t i) const { return Data()[i]; }
  TNodeId front() const { return Data()[0]; }
  TNodeId back() const { return Data()[size_ - 1]; }
  // The room, in ids, that `count` children take outside the node (0: none): what pushing
  // them one by one would leave, doubling from the inline three.
  static size_t Room(size_t count) {
    if (count <= kInline) return 0;
    size_t room = kInline;
    while (room < count) room *= 2;
    return room;
  }
  // The children from..to, replacing any; `room` holds Room(to - from) ids (unused when 0).
  void Assign(const TNodeId* from, const TNodeId* to, TNodeId* room) {
    const auto count = static_cast<uint32_t>(to - from);
    more_ = count > kInline ? room : nullptr;
    capacity_ = more_ ? static_cast<uint32_t>(Room(count)) : 0;
    TNodeId* data = Data();
    for (uint32_t i = 0; i < count; ++i) data[i] = from[i];
    size_ = count;
  }
  // Up to three children, held in the node, replacing any.
  void SetSmall(const TNodeId* from, uint32_t count) {
    size_ = count;
    capacity_ = 0;
    for (uint32_t i = 0; i < kInline; ++i) inline_[i] = i < count ? from[i] : 0;
    more_ = nullptr;
  }
  bool Full() const { return size_ == Capacity(); }
  // One child more; when Full(), `room` holds Room(size() + 1) ids and takes them all.
  void push_back(TNodeId id, TNodeId* room) {
    if (Full()) {
      for (uint32_t i = 0; i < size_; ++i) room[i] = Data()[i];
      capacity_ = 2 * Capacity();
      more_ = room;
    }
    Data()[size_++] = id;
  }

 private:
  static constexpr uint32_t kInline = 3;
  const TNodeId* Data() const { return more_ ? more_ : inline_.data(); }
  TNodeId* Data() { return more_ ? more_ : inline_.data(); }
  uint32_t Capacity() const { return more_ ? capacity_ : kInline; }
  uint32_t size_;
  uint32_t capacity_;  // with more_: the ids its block holds
  std::array<TNodeId, kInline> inline_;
  TNodeId* more_;
};

// Trivial, as its children are: made with `{}` it is a Num of 0 with no children.
struct TNode {
  TNodeKind kind;
  uint8_t op;
  bool flag;
  bool effects;  // evaluating it changes something (call, send, assignment …)
  int32_t value;
  int32_t aux;
  TKids kids;
};

}  // namespace vl::decompile
