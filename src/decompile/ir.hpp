#pragma once
// The decompiler's stage types: expression and statement nodes of one routine in a pool
// (indices, not pointers), and the routine's result. Nothing here knows the language's text.
#include <array>
#include <cstdint>
#include <initializer_list>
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

// A node's children: up to three in the node itself (nearly every node), more in a block of
// their own.
class TKids {
 public:
  TKids() = default;
  TKids(std::initializer_list<TNodeId> ids) { Assign(ids.begin(), ids.end()); }
  explicit TKids(const std::vector<TNodeId>& ids) { Assign(ids.data(), ids.data() + ids.size()); }
  TKids(const TKids& other) { Assign(other.begin(), other.end()); }
  TKids(TKids&& other) noexcept = default;
  TKids& operator=(const TKids& other) {
    if (this != &other) {
      const std::vector<TNodeId> copy(other.begin(), other.end());
      Assign(copy.data(), copy.data() + copy.size());
    }
    return *this;
  }
  TKids& operator=(TKids&& other) noexcept = default;
  TKids& operator=(const std::vector<TNodeId>& ids) {
    Assign(ids.data(), ids.data() + ids.size());
    return *this;
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const TNodeId* begin() const { return Data(); }
  const TNodeId* end() const { return Data() + size_; }
  TNodeId operator[](size_t i) const { return Data()[i]; }
  TNodeId front() const { return Data()[0]; }
  TNodeId back() const { return Data()[size_ - 1]; }
  // The children from..to, replacing any.
  void Assign(const TNodeId* from, const TNodeId* to) {
    const auto count = static_cast<uint32_t>(to - from);
    more_.reset();
    capacity_ = kInline;
    if (count > kInline) {
      // The room that pushing them one by one would leave (doubling from the inline three).
      while (capacity_ < count) capacity_ *= 2;
      more_.reset(new TNodeId[capacity_]);
    }
    TNodeId* data = Data();
    for (uint32_t i = 0; i < count; ++i) data[i] = from[i];
    size_ = count;
  }
  // The children from..to of a node that has none yet (no block to let go of).
  void AssignFresh(const TNodeId* from, const TNodeId* to) {
    const auto count = static_cast<uint32_t>(to - from);
    if (count > kInline) {
      Assign(from, to);
      return;
    }
    for (uint32_t i = 0; i < count; ++i) inline_[i] = from[i];
    size_ = count;
  }
  void push_back(TNodeId id) {
    if (size_ == capacity_) Grow();
    Data()[size_++] = id;
  }

 private:
  static constexpr uint32_t kInline = 3;
  const TNodeId* Data() const { return more_ ? more_.get() : inline_.data(); }
  TNodeId* Data() { return more_ ? more_.get() : inline_.data(); }
  void Grow() {
    const uint32_t capacity = capacity_ * 2;
    std::unique_ptr<TNodeId[]> block(new TNodeId[capacity]);
    for (uint32_t i = 0; i < size_; ++i) block[i] = Data()[i];
    more_ = std::move(block);
    capacity_ = capacity;
  }
  uint32_t size_ = 0;
  uint32_t capacity_ = kInline;
  std::array<TNodeId, kInline> inline_{};
  std::unique_ptr<TNodeId[]> more_;
};

struct TNode {
  TNodeKind kind = TNodeKind::Num;
  uint8_t op = 0;
  bool flag = false;
  bool effects = false;  // evaluating it changes something (call, send, assignment …)
  int32_t value = 0;
  int32_t aux = 0;
  TKids kids;
};

}  // namespace vl::decompile
