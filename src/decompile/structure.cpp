#include "decompile/structure.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/format.hpp"
#include "bytecode/opcodes.hpp"

namespace vl::decompile {
namespace {

constexpr uint8_t kOpBnot = 0x00, kOpNeg = 0x0B, kOpNot = 0x0C, kOpEq = 0x0D, kOpUle = 0x16;
constexpr uint8_t kOpPush = 0x1B, kOpToss = 0x1D, kOpDup = 0x1E, kOpSelfId = 0x2E, kOpPprev = 0x30;
constexpr uint8_t kOpATop = 0x32, kOpPTos = 0x33, kOpSTop = 0x34, kOpIpToa = 0x35, kOpDpToa = 0x36,
                  kOpIpTos = 0x37;
constexpr uint8_t kOpPush0 = 0x3B, kOpPush2 = 0x3D, kOpPushSelf = 0x3E;
// A condition of more segments than this is not read as one.
constexpr size_t kMaxSegments = 24;
// Nesting deeper than this is not structured (the walk recurses per construct).
constexpr int kMaxDepth = 200;
// More asm regions than this in one routine make the routine one asm block.
constexpr int kMaxRegions = 32;
constexpr int kMaxRegionPasses = 64;
// Tries of splitting one condition's tests into and/or, and all of one routine's.
constexpr int kMaxBuildCalls = 20000;
constexpr int kMaxRoutineBuildCalls = 2000000;

// Per instruction, bits: kPlain, neither control nor a call (what Step hands straight to Sim),
// and no jump lands on it from after it; kTrialStop, a place where a trial of a further test
// is decided (TrialCanSucceed): a branch target, or an opcode below; kBranch, bt, bnt or jmp
// (read only where the table is filled).
constexpr uint8_t kPlain = 1, kTrialStop = 2, kBranch = 4;
constexpr std::array<uint8_t, 256> kOpcodeBits = [] {
  std::array<uint8_t, 256> bits{};
  bits.fill(kPlain);
  for (const uint8_t op : {uint8_t{opBt}, uint8_t{opBnt}, uint8_t{opJmp}, uint8_t{opRet}, kOpDup, kOpToss,
                           uint8_t{opLink}, uint8_t{opCall}, uint8_t{opCallk}, uint8_t{opCallb}, uint8_t{opCalle}})
    bits[op] = 0;
  for (const uint8_t op : {uint8_t{opBt}, uint8_t{opBnt}, uint8_t{opJmp}, uint8_t{opRet}, kOpDup, kOpToss,
                           uint8_t{opLink}, uint8_t{opCall}, kOpPprev})
    bits[op] |= kTrialStop;
  for (const uint8_t op : {uint8_t{opBt}, uint8_t{opBnt}, uint8_t{opJmp}}) bits[op] |= kBranch;
  return bits;
}();

struct TFail {
  uint16_t at;
  const char* why;
};

struct TItem {
  TNodeId node;
  uint32_t seq;
  size_t outMark;  // statements of the range before the push
};

// The walk's state but the stack: what a boundary or a test keeps to go back to (the stack
// below a range's base is never changed inside the range, so its depth is enough).
struct TRegisters {
  TNodeId acc = kNoNode;
  bool accLive = false;
  uint32_t accSeq = 0;
  TNodeId prev = kNoNode;
  bool dead = false;  // control cannot reach here (after ret, break or continue)
  // No store since the accumulator was set: what it holds can be read again.
  bool accStable = false;
};

// The walk's stack: room of the thread's that only grows, and how many values are on it.
class TItemStack {
 public:
  explicit TItemStack(std::vector<TItem>& room) : room_(room), data_(room.data()), cap_(room.size()) {}
  size_t size() const { return size_; }
  TItem& back() { return data_[size_ - 1]; }
  TItem& operator[](size_t i) { return data_[i]; }
  const TItem& operator[](size_t i) const { return data_[i]; }
  void clear() { size_ = 0; }
  void pop_back() { --size_; }
  void push_back(const TItem& item) {
    if (size_ == cap_) Grow();
    data_[size_++] = item;
  }
  void resize(size_t n) {  // only ever down to fewer values
    if (n < size_) size_ = n;
  }

 private:
  [[gnu::noinline]] void Grow() {
    room_.resize(2 * cap_ + 16);
    data_ = room_.data();
    cap_ = room_.size();
  }
  std::vector<TItem>& room_;
  TItem* data_;
  size_t size_ = 0, cap_;
};

// The registers and the stack: one stack for the whole walk, which a nested walk (an arm, a
// loop's body, a trial test) shares with the walk around it.
struct TState : TRegisters {
  explicit TState(TItemStack& walkStack) : stack(walkStack) {}
  TItemStack& stack;
  TRegisters& Registers() { return *this; }
  const TRegisters& Registers() const { return *this; }
};

// Cuts the walk's stack back to its depth when made, when a nested walk ends or fails: the
// nested walk only pushes and pops above that depth, so the entries below it are as they were.
class TStackCut {
 public:
  explicit TStackCut(TItemStack& stack) : stack_(stack), depth_(stack.size()) {}
  ~TStackCut() {
    if (stack_.size() > depth_) stack_.resize(depth_);
  }
  TStackCut(const TStackCut&) = delete;
  TStackCut& operator=(const TStackCut&) = delete;

 private:
  TItemStack& stack_;
  size_t depth_;
};

struct TLoop {
  int head, exit;
};

struct TSegment {
  TNodeId expr;
  bool jumpsIfTrue;  // bt
  int target;        // instruction index
  int start, end;    // [start, end) its instructions; end is past the branch
};

bool IsCompare(uint8_t op) { return op >= kOpEq && op <= kOpUle; }

struct TCheckpoint {
  TRegisters regs;  // the stack stays at base while tests are taken
  size_t segments;
  TSegment last;
  size_t journal, pool;
};

// The instructions a walk has taken, in order, cut back when the walk goes back: room that
// only grows, and a taking written in place (no call per instruction).
class TJournal {
 public:
  // Room of the thread's, kept from walk to walk.
  explicit TJournal(std::vector<int>& room) : room_(room), data_(room.data()), cap_(room.size()) {}
  void clear() { size_ = 0; }
  void reserve(size_t n) {
    if (cap_ < n) Grow(n);
  }
  void push_back(int i) {
    if (size_ == cap_) Grow(2 * size_ + 16);
    data_[size_++] = i;
  }
  size_t size() const { return size_; }
  void resize(size_t n) { size_ = n; }  // only ever back to an earlier size
  const int* begin() const { return data_; }
  const int* end() const { return data_ + size_; }

 private:
  [[gnu::noinline]] void Grow(size_t n) {
    room_.resize(n);
    data_ = room_.data();
    cap_ = n;
  }
  std::vector<int>& room_;
  int* data_;
  size_t size_ = 0, cap_;
};

// The walk's nodes: room of the thread's that only grows, and how many are in use. The
// routine's pool gets a copy of them when the walk ends (a node is a plain value).
static_assert(std::is_trivial_v<TNode>);
class TNodeRoom {
 public:
  explicit TNodeRoom(std::vector<TNode>& room) : room_(room), data_(room.data()), cap_(room.size()) {}
  size_t size() const { return size_; }
  bool Full() const { return size_ == cap_; }
  TNode& operator[](size_t i) { return data_[i]; }
  const TNode& operator[](size_t i) const { return data_[i]; }
  // The next node, left as it was: !Full(); the caller writes every field.
  TNode& Next() { return data_[size_++]; }
  // Room for one more: !Full().
  TNode& Place(const TNode& node) {
    data_[size_] = node;
    return data_[size_++];
  }
  void resize(size_t n) { size_ = n; }  // only ever back to an earlier size
  void reserve(size_t n) {
    if (cap_ < n) Grow(n);
  }
  [[gnu::noinline]] void Grow(size_t n) {
    room_.resize(n);
    data_ = room_.data();
    cap_ = n;
  }
  const TNode* begin() const { return data_; }
  const TNode* end() const { return data_ + size_; }

 private:
  std::vector<TNode>& room_;
  TNode* data_;
  size_t size_ = 0, cap_;
};

// A walker's working buffers, one set a thread: a walk starts them empty and leaves them
// with their room for the next routine.
struct TWalkBuffers {
  std::vector<int> lastBack, targetCount, targets;
  std::vector<uint8_t> plain;
  std::vector<int> indexAt;
  std::vector<int> journal;  // room for the walk's TJournal
  std::vector<std::pair<int, int>> branches;
  std::vector<TLoop> loops;
  std::deque<std::vector<TNodeId>> lists;
  std::vector<TSegment> segs;
  std::vector<TCheckpoint> good;
  std::vector<TNodeId> frame, args, sendKids, trialOut, joinKids;
  std::vector<TItem> stack;  // the routine's own stack
  std::vector<TNode> nodes;  // room for the routine's nodes (TNodeRoom)
  // Which node took a block of the kid arena, and the arena before it, oldest first.
  std::vector<std::pair<TNodeId, TKidArena::TMark>> kidTakes;
};

class TWalker {
 public:
  TWalker(const TScriptModel& model, const TRoutineCode& code, TStructured& out, TWalkBuffers& buffers)
      : model_(model), code_(code), out_(out), pool_(buffers.nodes), buffers_(buffers), lastBack_(buffers.lastBack),
        instructions_(code.instructions.data()), count_(static_cast<int>(code.instructions.size())),
        plain_(buffers.plain), indexAt_(buffers.indexAt),
        branches_(buffers.branches), targetCount_(buffers.targetCount), targets_(buffers.targets),
        loops_(buffers.loops), lists_(buffers.lists), segs_(buffers.segs), good_(buffers.good),
        frame_(buffers.frame), args_(buffers.args), sendKids_(buffers.sendKids), trialOut_(buffers.trialOut),
        joinKids_(buffers.joinKids), journal_(buffers.journal), stack_(buffers.stack), arena_(out.kids), kidTakes_(buffers.kidTakes) {
    kidTakes_.clear();
    branches_.clear();
    loops_.clear();
    journal_.clear();
  }

  void ReserveNodes(size_t n) { pool_.reserve(n); }
  // The nodes made, into the routine's pool.
  // (In pieces under 2 KB: a longer copy is the processor's string move, which the counts of
  // instructions this project measures by (callgrind) take a byte at a time.)
  void GiveNodes() {
    std::vector<TNode>& pool = out_.pool;
    pool.clear();
    pool.reserve(pool_.size());
    constexpr size_t kPiece = 32;
    for (const TNode* from = pool_.begin(); from < pool_.end(); from += kPiece)
      pool.insert(pool.end(), from, std::min(from + kPiece, pool_.end()));
  }

  // The per-instruction tables and the branches, once a routine (a function of its own, so
  // that its loops keep their values in registers).
  [[gnu::noinline]] void FillTables(int n) {
    lastBack_.assign(static_cast<size_t>(n) + 1, -1);
    journal_.reserve(2 * static_cast<size_t>(n) + 16);
    targetCount_.assign(static_cast<size_t>(n) + 1, 0);
    targets_.assign(static_cast<size_t>(n), kNotBranch);
    lastBackAt_ = lastBack_.data();
    targetCountAt_ = targetCount_.data();
    targetsAt_ = targets_.data();
    // Instructions no jump lands on from after them and that are neither control nor a call:
    // the range walks runs of them straight through Sim.
    plain_.resize(static_cast<size_t>(n) + 1);
    uint8_t* plain = plain_.data();
    plain[n] = 0;
    // (Through a pointer of its own: a byte stored may alias the routine's list.)
    const TInstruction* const instructions = code_.instructions.data();
    // Each instruction's index by its offset, from the first instruction's to the last's; the
    // table only grows, and what an offset inside an instruction finds there is told apart.
    indexSpan_ = 0;
    if (n > 0) {
      firstOffset_ = instructions[0].offset;
      indexSpan_ = static_cast<size_t>(instructions[n - 1].offset - firstOffset_) + 1;
      if (indexAt_.size() < indexSpan_) indexAt_.resize(indexSpan_);
      int* const indexAt = indexAt_.data();
      // (The opcode's bits and the first offset in locals: a byte stored may alias them.)
      const unsigned first = firstOffset_;
      for (int i = 0; i < n; ++i) {
        const TInstruction& ins = instructions[i];
        indexAt[ins.offset - first] = i;
        const uint8_t bits = kOpcodeBits[ins.opcode];
        plain[i] = bits;
        if (bits & kBranch) branches_.push_back({i, -1});
      }
    }
    // The branches' targets, once every offset's index is known.
    for (auto& [i, t] : branches_) {
      t = TargetIndexOrMinus(instructions[i]);
      targetsAt_[i] = t;
      if (t < 0) continue;
      ++targetCountAt_[t];
      plain[t] |= kTrialStop;
      if (t <= i) {
        lastBackAt_[t] = std::max(lastBackAt_[t], i);
        plain[t] &= static_cast<uint8_t>(~kPlain);
      }
    }
  }
  void Run() {
    const int n = static_cast<int>(code_.instructions.size());
    FillTables(n);
    TState st(stack_);
    st.stack.clear();
    const TListLease lease(*this);
    std::vector<TNodeId>& stmts = lease.list;
    int from = 0;
    if (n > 0 && code_.instructions[0].opcode == opLink) {
      out_.temps = static_cast<uint32_t>(code_.instructions[0].operands[0]);
      Use(0);
      from = 1;
    }
    if (code_.runsOff) throw TFail{code_.end, "the routine runs into the end of its code without a ret"};
    ParseRange(from, n, st, stmts, -1);
    if (!st.dead) Flush(st, stmts, 0, code_.end);
    out_.body = NewBlock(stmts);
  }

 private:
  const TInstruction& Ins(int i) const { return instructions_[i]; }
  int Count() const { return count_; }

  int TargetIndexOrMinus(const TInstruction& ins) const {
    const uint16_t t = ins.RelativeTarget();
    if (t == code_.end) return Count();
    return IndexAt(t);
  }
  // The index of the instruction at `offset`, or -1 (TRoutineCode::IndexOf, from a table).
  int IndexAt(uint16_t offset) const {
    const unsigned k = static_cast<unsigned>(offset) - firstOffset_;
    if (k >= indexSpan_) return -1;
    const int i = indexAt_[k];
    return i >= 0 && i < Count() && Ins(i).offset == offset ? i : -1;
  }
  // A branch's target is found once (Run); any other instruction's when asked.
  int TargetIndex(int i) const {
    const int known = targetsAt_[i];
    const int t = known != kNotBranch ? known : TargetIndexOrMinus(Ins(i));
    if (t < 0) throw TFail{Ins(i).offset, "a jump lands outside the routine or inside an instruction"};
    return t;
  }
  uint16_t OffsetOf(int i) const { return i < Count() ? Ins(i).offset : code_.end; }

  void Use(int i) { journal_.push_back(i); }

  // A node of at most three children, made in place where it is asked for.
  [[gnu::always_inline, gnu::flatten]] TNodeId New(TNodeKind kind, uint8_t op, int32_t value, std::initializer_list<TNodeId> kids = {},
                                      bool effects = false) {
    return Make(kind, op, value, kids.begin(), kids.end(), effects);
  }
  TNodeId New(TNodeKind kind, uint8_t op, int32_t value, const std::vector<TNodeId>& kids, bool effects = false) {
    return Add(kind, op, value, kids.data(), kids.data() + kids.size(), effects);
  }
  TNodeId Add(TNodeKind kind, uint8_t op, int32_t value, const TNodeId* from, const TNodeId* to, bool effects) {
    return Make(kind, op, value, from, to, effects);
  }
  // Nearly every node: its children in the node and the pool with room; the rest below.
  [[gnu::always_inline]] TNodeId Make(TNodeKind kind, uint8_t op, int32_t value, const TNodeId* from,
                                      const TNodeId* to, bool effects) {
    for (const TNodeId* k = from; k != to; ++k)
      if (*k != kNoNode && pool_[static_cast<size_t>(*k)].effects) effects = true;
    if (to - from > 3 || pool_.Full()) return AddGrowing(kind, op, value, from, to, effects);
    const auto id = static_cast<TNodeId>(pool_.size());
    TNode& node = pool_.Next();
    node.kind = kind;
    node.op = op;
    node.flag = false;
    node.effects = effects;
    node.value = value;
    node.aux = 0;
    node.kids.SetSmall(from, static_cast<uint32_t>(to - from));
    return id;
  }
  [[gnu::noinline]] TNodeId AddGrowing(TNodeKind kind, uint8_t op, int32_t value, const TNodeId* from,
                                       const TNodeId* to, bool effects) {
    if (pool_.Full()) pool_.Grow(2 * pool_.size() + 16);
    const auto id = static_cast<TNodeId>(pool_.size());
    TNode& node = pool_.Place(TNode{});
    node.kind = kind;
    node.op = op;
    node.value = value;
    node.effects = effects;
    const size_t count = static_cast<size_t>(to - from);
    node.kids.Assign(from, to, count > 3 ? KidRoom(id, count) : nullptr);
    return id;
  }
  // Room in the arena for `count` children of node `owner`, noted so that taking the pool
  // back past the node gives it back.
  TNodeId* KidRoom(TNodeId owner, size_t count) {
    kidTakes_.push_back({owner, arena_.Mark()});
    return arena_.Take(TKids::Room(count));
  }
  void PushKid(TNodeId owner, TKids& kids, TNodeId id) {
    kids.push_back(id, kids.Full() ? KidRoom(owner, kids.size() + 1) : nullptr);
  }
  // The pool cut back to `size` nodes, and the arena to before the first block one of the
  // nodes cut took (blocks are taken newest node last, but for the chain rewrite's, which
  // only ever stops the arena from going back as far as it could).
  void TrimPool(size_t size) {
    pool_.resize(size);
    while (!kidTakes_.empty() && static_cast<size_t>(kidTakes_.back().first) >= size) {
      arena_.Rewind(kidTakes_.back().second);
      kidTakes_.pop_back();
    }
  }
  TNodeId NewBlock(const std::vector<TNodeId>& stmts) {
    bool effects = false;
    for (TNodeId s : stmts) effects = effects || pool_[static_cast<size_t>(s)].effects;
    return New(TNodeKind::Block, 0, 0, stmts, effects);
  }
  TNode& At(TNodeId id) { return pool_[static_cast<size_t>(id)]; }

  // The statement list of a nested range: one buffer a level of nesting, kept with its room
  // for the next range at that level (a deque, so that deeper levels never move them).
  class TListLease {
   public:
    explicit TListLease(TWalker& w) : walker_(w), list(w.AcquireList()) {}
    ~TListLease() { --walker_.listDepth_; }
    TListLease(const TListLease&) = delete;
    TListLease& operator=(const TListLease&) = delete;

   private:
    TWalker& walker_;

   public:
    std::vector<TNodeId>& list;
  };
  std::vector<TNodeId>& AcquireList() {
    if (listDepth_ == lists_.size()) lists_.emplace_back();
    std::vector<TNodeId>& list = lists_[listDepth_++];
    list.clear();
    return list;
  }

  // ---- locations ----
  TNodeId UseAcc(TState& st, uint16_t at) {
    if (st.acc == kNoNode) throw TFail{at, "the accumulator is read before this code sets it"};
    if (!st.accLive) {
      // The original compiler's accumulator reuse: a value read again, written as a second
      // read of what it is (a variable, a property, a constant; an assignment's target).
      const TNodeId again = st.accStable ? ReadAgain(st.acc) : kNoNode;
      if (again == kNoNode) throw TFail{at, "the accumulator's value is used a second time"};
      out_.reusesAccumulator = true;
      return again;
    }
    st.accLive = false;
    TNode& n = At(st.acc);
    // A condition normalised to 0 or 1 (`… bnt X; ldi 1; X:`) read as a value is the and/or.
    if (n.kind == TNodeKind::If && n.kids.size() == 2 && !n.flag) {
      const TNode& then = At(n.kids[1]);
      const TNodeKind ck = At(n.kids[0]).kind;
      if ((ck == TNodeKind::And || ck == TNodeKind::Or) && then.kids.size() == 1 &&
          At(then.kids[0]).kind == TNodeKind::Num && At(then.kids[0]).value == 1)
        return n.kids[0];
    }
    return st.acc;
  }
  // A copy of a value that reading again gives again, or kNoNode.
  TNodeId ReadAgain(TNodeId id) {
    const TNode n = At(id);
    switch (n.kind) {
      case TNodeKind::Var:
        if (!n.kids.empty()) return kNoNode;
        [[fallthrough]];
      case TNodeKind::Prop: case TNodeKind::Self: case TNodeKind::Num: case TNodeKind::ClassRef:
      case TNodeKind::Address:
        return New(n.kind, n.op, n.value);
      case TNodeKind::Assign: case TNodeKind::IncDec:
        if (n.op != 0 && n.kind == TNodeKind::Assign) return kNoNode;
        return ReadAgain(n.kids[0]);
      default: return kNoNode;
    }
  }
  // The accumulator's value, when one is waiting, as a statement of `out`.
  void Flush(TState& st, std::vector<TNodeId>& out, size_t base, uint16_t at) {
    if (st.accLive && st.acc != kNoNode) FlushLive(st, out, base, at);
  }
  [[gnu::noinline]] void FlushLive(TState& st, std::vector<TNodeId>& out, size_t base, uint16_t at) {
    for (size_t i = base; i < st.stack.size(); ++i)
      if (At(st.stack[i].node).effects && st.stack[i].seq < st.accSeq)
        throw TFail{at, "a value with effects waits on the stack across a statement"};
    if (out.size() == out.capacity()) GrowList(out);
    out.push_back(st.acc);
    st.accLive = false;
    // The statement came before values pushed after it: they count from after it (a switch
    // with only its else takes the statements since its value's push).
    for (size_t i = base; i < st.stack.size(); ++i)
      if (st.stack[i].seq > st.accSeq && st.stack[i].outMark == out.size() - 1) ++st.stack[i].outMark;
  }
  void SetAcc(TState& st, TNodeId node, std::vector<TNodeId>& out, size_t base, uint16_t at) {
    Flush(st, out, base, at);
    st.acc = node;
    st.accLive = true;
    st.accSeq = ++seq_;
    st.accStable = true;
  }
  // The growing path out of line: the stack keeps its room from routine to routine.
  // Room for one statement more, out of the way of the statement's making.
  [[gnu::noinline]] static void GrowList(std::vector<TNodeId>& list) { list.reserve(2 * list.capacity() + 16); }
  // `outMark`: the statements of the range so far.
  void Push(TState& st, TNodeId node, size_t outMark) { st.stack.push_back({node, ++seq_, outMark}); }
  TNodeId Pop(TState& st, size_t base, uint16_t at) {
    if (st.stack.size() <= base) throw TFail{at, "a value is taken from the stack that this code did not push"};
    const TNodeId n = st.stack.back().node;
    st.stack.pop_back();
    return n;
  }
  // `words` values off the stack (a &rest among them is not counted), bottom first.
  // The walker's frame buffer holds them (an instruction's walk uses one frame at a time).
  const std::vector<TNodeId>& PopFrame(TState& st, size_t base, uint32_t words, uint16_t at) {
    // The frame's start found first, then its values copied in their order: `words` values
    // that are no &rest, and a &rest above them (pushed last, not counted in the frame).
    const size_t top = st.stack.size();
    size_t start = top;
    const auto isRest = [&](size_t k) { return At(st.stack[k].node).kind == TNodeKind::Rest; };
    if (start > base && isRest(start - 1)) --start;
    for (uint32_t counted = 0; counted < words;) {
      if (start <= base) throw TFail{at, "a value is taken from the stack that this code did not push"};
      --start;
      if (!isRest(start)) ++counted;
    }
    std::vector<TNodeId>& items = frame_;
    items.resize(top - start);
    for (size_t k = start; k < top; ++k) items[k - start] = st.stack[k].node;
    st.stack.resize(start);
    return items;
  }
  bool IsNum(TNodeId n) const { return pool_[static_cast<size_t>(n)].kind == TNodeKind::Num; }
  int32_t NumOf(TNodeId n) const { return pool_[static_cast<size_t>(n)].value; }

  // The send's messages, appended to `messages`.
  void Messages(const std::vector<TNodeId>& items, uint16_t at, std::vector<TNodeId>& messages) {
    std::vector<TNodeId>& args = args_;
    size_t k = 0;
    while (k < items.size()) {
      // The selector is a number, or (a message chosen at run time) a plain variable.
      const TNode& first = At(items[k]);
      const bool variable = first.kind == TNodeKind::Var && first.kids.empty();
      if (k + 1 >= items.size() || (!IsNum(items[k]) && !variable) || !IsNum(items[k + 1]))
        throw TFail{at, "a send's frame is not selector, argument count and arguments"};
      const auto selector = static_cast<uint16_t>(variable ? 0 : NumOf(items[k]));
      const TNodeId selectorNode = items[k];
      const auto argc = static_cast<uint16_t>(NumOf(items[k + 1]));
      if (k + 2 + argc > items.size()) throw TFail{at, "a message's argument count runs past its send's frame"};
      // The arguments, and a &rest after them: items[argsFrom, k).
      const size_t argsFrom = k + 2;
      k = argsFrom + argc;
      for (size_t a = argsFrom; a < k; ++a)
        if (At(items[a]).kind == TNodeKind::Rest) throw TFail{at, "&rest stands among a message's counted arguments"};
      if (k < items.size() && At(items[k]).kind == TNodeKind::Rest) ++k;
      TNodeId message;
      if (variable) {
        args.assign(1, selectorNode);
        args.insert(args.end(), items.begin() + static_cast<long>(argsFrom), items.begin() + static_cast<long>(k));
        message = New(TNodeKind::Message, 0, selector, args);
        At(message).flag = true;
      } else {
        message = Add(TNodeKind::Message, 0, selector, items.data() + argsFrom, items.data() + k, false);
      }
      messages.push_back(message);
    }
  }
  // What CallArgs would fail with on this stack (nullptr: nothing), found without taking
  // anything: code that no compiler made fails here often, and a walk told so beforehand
  // need not unwind.
  const char* CallArgsFailure(const TState& st, size_t base, uint32_t frameBytes) const {
    static constexpr const char* kNotPushed = "a value is taken from the stack that this code did not push";
    if (frameBytes % 2 != 0) return "an odd frame size";
    size_t top = st.stack.size();
    const auto isRest = [&](size_t k) { return pool_[static_cast<size_t>(st.stack[k].node)].kind == TNodeKind::Rest; };
    if (top > base && isRest(top - 1)) --top;
    uint32_t counted = 0;
    while (counted < frameBytes / 2) {
      if (top <= base) return kNotPushed;
      --top;
      if (!isRest(top)) ++counted;
    }
    if (top <= base) return kNotPushed;
    const TNodeId argc = st.stack[top - 1].node;
    if (!IsNum(argc) || static_cast<uint32_t>(NumOf(argc)) != counted)
      return "a call's pushed argument count does not match its frame";
    return nullptr;
  }
  // For a call instruction: what its walk would fail with first (nullptr: nothing yet).
  const char* CallFailure(const TInstruction& ins, const TState& st, size_t base) const {
    switch (ins.opcode) {
      case opCall: case opCallk: case opCallb: return CallArgsFailure(st, base, static_cast<uint32_t>(ins.operands[1]));
      case opCalle: return CallArgsFailure(st, base, static_cast<uint32_t>(ins.operands[2]));
      default: return nullptr;
    }
  }

  const std::vector<TNodeId>& CallArgs(TState& st, size_t base, uint32_t frameBytes, uint16_t at) {
    if (frameBytes % 2 != 0) throw TFail{at, "an odd frame size"};
    const std::vector<TNodeId>& args = PopFrame(st, base, frameBytes / 2, at);
    const TNodeId argc = Pop(st, base, at);
    // The frame holds frameBytes / 2 values that are no &rest.
    if (!IsNum(argc) || static_cast<uint32_t>(NumOf(argc)) != frameBytes / 2)
      throw TFail{at, "a call's pushed argument count does not match its frame"};
    return args;
  }

  // ---- one instruction with no control ----
  [[gnu::noinline]] void Sim(int i, TState& st, std::vector<TNodeId>& out, size_t base) { SimHere(i, st, out, base); }
  // Sim's body, made in place where a range walks its runs of plain instructions.
  [[gnu::always_inline]] void SimHere(int i, TState& st, std::vector<TNodeId>& out, size_t base) {
    const TInstruction& ins = Ins(i);
    const uint16_t at = ins.offset;
    const uint8_t op = ins.opcode;
    const auto& o = ins.operands;
    Use(i);
    if (op <= kOpUle) {
      if (op == kOpBnot || op == kOpNeg || op == kOpNot) {
        const TNodeId a = UseAcc(st, at);
        SetAcc(st, op == kOpNot ? New(TNodeKind::Not, 0, 0, {a}) : New(TNodeKind::Unary, op, 0, {a}), out, base, at);
        return;
      }
      const TNodeId b = UseAcc(st, at);
      const TNodeId a = Pop(st, base, at);
      SetAcc(st, New(TNodeKind::Binary, op, 0, {a, b}), out, base, at);
      if (IsCompare(op)) st.prev = b;
      return;
    }
    if (op >= opFirstVariable) {
      SimVariable(ins, st, out, base);
      return;
    }
    switch (op) {
      case opLdi: SetAcc(st, Number(ins), out, base, at); return;
      case opPushi: Push(st, Number(ins), out.size()); return;
      case kOpPush0: case kOpPush0 + 1: case kOpPush2:
        Push(st, New(TNodeKind::Num, 0, op - kOpPush0), out.size());
        return;
      case kOpPush: Push(st, UseAcc(st, at), out.size()); return;
      case kOpPushSelf: Push(st, New(TNodeKind::Self, 0, 0), out.size()); return;
      case kOpSelfId: SetAcc(st, New(TNodeKind::Self, 0, 0), out, base, at); return;
      case kOpPprev:
        if (st.prev == kNoNode) throw TFail{at, "pprev before any comparison"};
        Push(st, New(TNodeKind::PrevRef, 0, 0, {st.prev}), out.size());
        ++prevRefs_;
        return;
      case opClass: SetAcc(st, New(TNodeKind::ClassRef, 0, o[0]), out, base, at); return;
      case opRest:
        Push(st, New(TNodeKind::Rest, 0, o[0]), out.size());
        out_.usesRest = true;
        if (o[0] > 0 && static_cast<uint32_t>(o[0] - 1) > out_.params) out_.params = static_cast<uint32_t>(o[0] - 1);
        return;
      case opLea: {
        const auto type = static_cast<uint8_t>(o[0]);
        std::vector<TNodeId> kids;
        if (type & 0x10) kids.push_back(UseAcc(st, at));
        const uint8_t vt = static_cast<uint8_t>((type >> 1) & 3);
        NoteVariable(vt, o[1]);
        SetAcc(st, New(TNodeKind::VarAddress, vt, o[1], std::move(kids)), out, base, at);
        return;
      }
      case opLofsa: case opLofss: {
        const uint32_t a = model_.split ? static_cast<uint16_t>(o[0]) : ins.RelativeTarget();
        if (model_.NameAddress(a).kind == TAddressKind::None)
          throw TFail{at, "an address that names no string, said spec or object"};
        const TNodeId n = New(TNodeKind::Address, 0, static_cast<int32_t>(a));
        if (op == opLofsa)
          SetAcc(st, n, out, base, at);
        else
          Push(st, n, out.size());
        return;
      }
      case opPToa: SetAcc(st, New(TNodeKind::Prop, 0, o[0]), out, base, at); return;
      case kOpPTos: Push(st, New(TNodeKind::Prop, 0, o[0]), out.size()); return;
      case kOpATop: {
        const TNodeId v = UseAcc(st, at);
        SetAcc(st, New(TNodeKind::Assign, 0, 0, {New(TNodeKind::Prop, 0, o[0]), v}, true), out, base, at);
        return;
      }
      case kOpSTop: {
        st.accStable = false;
        const TNodeId v = Pop(st, base, at);
        Flush(st, out, base, at);
        out.push_back(New(TNodeKind::Assign, 0, 0, {New(TNodeKind::Prop, 0, o[0]), v}, true));
        return;
      }
      case kOpIpToa: case kOpDpToa: case kOpIpTos: case opDpTos: {
        const TNodeId n = New(TNodeKind::IncDec, (op == kOpIpToa || op == kOpIpTos) ? 1 : 2, 0,
                              {New(TNodeKind::Prop, 0, o[0])}, true);
        if (op == kOpIpToa || op == kOpDpToa) {
          SetAcc(st, n, out, base, at);
        } else {
          Push(st, n, out.size());
          st.accStable = false;
        }
        return;
      }
      case opCall: case opCallk: case opCallb: case opCalle: SimCall(ins, st, out, base); return;
      case opSend: case opSelf: case opSuper: {
        const uint32_t frame = static_cast<uint32_t>(op == opSuper ? o[1] : o[0]);
        if (frame % 2 != 0) throw TFail{at, "an odd frame size"};
        TNodeId receiver;
        if (op == opSend)
          receiver = UseAcc(st, at);
        else if (op == opSelf)
          receiver = New(TNodeKind::Self, 0, 0);
        else
          receiver = New(TNodeKind::SuperRef, 0, o[0]);
        std::vector<TNodeId>& kids = sendKids_;
        kids.resize(1);  // (mostly a cut: the buffer keeps the last send's children)
        kids[0] = receiver;
        Messages(PopFrame(st, base, frame / 2, at), at, kids);
        if (kids.size() < 2) throw TFail{at, "a send without a message"};
        SetAcc(st, New(TNodeKind::Send, 0, 0, kids, true), out, base, at);
        return;
      }
      default: break;
    }
    throw TFail{at, "an instruction this walk does not read here"};
  }

  // A call instruction (Sim's, and the range's own for a call it reaches: see Step).
  [[gnu::always_inline]] void SimCall(const TInstruction& ins, TState& st, std::vector<TNodeId>& out, size_t base) {
    const uint16_t at = ins.offset;
    const uint8_t op = ins.opcode;
    const auto& o = ins.operands;
    switch (op) {
      case opCall: {
        const std::vector<TNodeId>& args = CallArgs(st, base, static_cast<uint32_t>(o[1]), at);
        const uint16_t target = ins.RelativeTarget();
        if (!model_.InCode(target)) throw TFail{at, "a call outside the script's code"};
        out_.calls.push_back(target);
        SetAcc(st, New(TNodeKind::Call, 0, target, args, true), out, base, at);
        return;
      }
      case opCallk: {
        const std::vector<TNodeId>& args = CallArgs(st, base, static_cast<uint32_t>(o[1]), at);
        SetAcc(st, New(TNodeKind::Call, 1, o[0], args, true), out, base, at);
        return;
      }
      default: {  // callb, calle
        const bool e = op == opCalle;
        const std::vector<TNodeId>& args = CallArgs(st, base, static_cast<uint32_t>(o[e ? 2 : 1]), at);
        const TNodeId n = New(TNodeKind::Call, 2, e ? o[0] : 0, args, true);
        At(n).aux = o[e ? 1 : 0];
        SetAcc(st, n, out, base, at);
        return;
      }
    }
  }
  [[gnu::noinline]] void SimCallAt(int i, TState& st, std::vector<TNodeId>& out, size_t base) {
    Use(i);
    SimCall(Ins(i), st, out, base);
  }

  TNodeId Number(const TInstruction& ins) {
    const int32_t raw = ins.operands[0];
    const int32_t v = ins.byteForm ? static_cast<int8_t>(raw) : static_cast<int16_t>(raw);
    const bool wordForm = !ins.byteForm && v >= -128 && v <= 127;
    if (pool_.Full()) {
      const TNodeId n = New(TNodeKind::Num, 0, v);
      At(n).flag = wordForm;
      return n;
    }
    const auto id = static_cast<TNodeId>(pool_.size());
    TNode& node = pool_.Next();
    node.kind = TNodeKind::Num;
    node.op = 0;
    node.flag = wordForm;
    node.effects = false;
    node.value = v;
    node.aux = 0;
    node.kids.SetSmall(nullptr, 0);
    return id;
  }

  void NoteVariable(uint8_t type, int32_t number) {
    if (type == 3 && number > 0 && static_cast<uint32_t>(number) > out_.params) out_.params = static_cast<uint32_t>(number);
  }

  void SimVariable(const TInstruction& ins, TState& st, std::vector<TNodeId>& out, size_t base) {
    const uint16_t at = ins.offset;
    const unsigned v = ins.opcode - opFirstVariable;
    const auto type = static_cast<uint8_t>(v & 3);
    const bool toStack = (v & 4) != 0;
    const bool indexed = (v & 8) != 0;
    const unsigned kind = v >> 4;  // load, store, increment, decrement
    const int32_t number = static_cast<uint16_t>(ins.operands[0]);
    NoteVariable(type, number);
    auto var = [&](TNodeId index) {
      return index == kNoNode ? New(TNodeKind::Var, type, number) : New(TNodeKind::Var, type, number, {index});
    };
    if (kind == 0 || kind >= 2) {
      const TNodeId index = indexed ? UseAcc(st, at) : kNoNode;
      TNodeId n = var(index);
      if (kind >= 2) n = New(TNodeKind::IncDec, static_cast<uint8_t>(kind - 1), 0, {n}, true);
      if (toStack) {
        Push(st, n, out.size());
        if (kind >= 2) st.accStable = false;
      } else
        SetAcc(st, n, out, base, at);
      return;
    }
    if (!toStack) {
      if (!indexed) {
        const TNodeId value = UseAcc(st, at);
        SetAcc(st, New(TNodeKind::Assign, 0, 0, {var(kNoNode), value}, true), out, base, at);
      } else {
        const TNodeId index = UseAcc(st, at);
        const TNodeId value = Pop(st, base, at);
        SetAcc(st, New(TNodeKind::Assign, 0, 0, {var(index), value}, true), out, base, at);
      }
      return;
    }
    // The stack forms store the value they take off the stack; the accumulator stays.
    st.accStable = false;
    const TNodeId index = indexed ? UseAcc(st, at) : kNoNode;
    const TNodeId value = Pop(st, base, at);
    Flush(st, out, base, at);
    out.push_back(New(TNodeKind::Assign, 0, 0, {var(index), value}, true));
  }

  // ---- control ----
  // A statement boundary of a range: where the stack is as the range found it, with what the
  // walk had made so far, so that a statement that fails can be taken back to it.
  struct TBoundary {
    int at;
    TRegisters regs;  // the stack there is at the range's base
    size_t journal, pool, out, loops;
    int depth;
  };

  void ParseRange(int from, int to, TState& st, std::vector<TNodeId>& out, int loopAt) {
    if (++depth_ > kMaxDepth) throw TFail{OffsetOf(from), "nesting too deep"};
    const size_t base = st.stack.size();
    int i = from;
    TBoundary mark{i, st.Registers(), journal_.size(), pool_.size(), out.size(), loops_.size(), depth_};
    const auto boundary = [&] {
      mark.at = i;
      mark.regs = st.Registers();
      mark.journal = journal_.size();
      mark.pool = pool_.size();
      mark.out = out.size();
      mark.loops = loops_.size();
      mark.depth = depth_;
    };
    const uint8_t* plain = plain_.data();
    while (i < to) {
      if (plain[i] & kPlain) {
        // A run of instructions with no control and no call: simulated one after another,
        // a boundary wherever the stack is back at the range's base.
        try {
          do {
            SimHere(i, st, out, base);
            ++i;
            if (st.stack.size() == base) boundary();
          } while (i < to && (plain[i] & kPlain));
        } catch (const TFail& f) {
          i = AsmRegion(mark, f, to, st, out, base);
          if (st.stack.size() == base && i > mark.at) boundary();
        }
        continue;
      }
      // A call that Step would walk and that cannot take its frame: the asm region at once.
      const bool head = IsLoopHead(i, to, loopAt);
      const char* why = head ? nullptr : CallFailure(Ins(i), st, base);
      if (why) {
        i = AsmRegion(mark, TFail{Ins(i).offset, why}, to, st, out, base);
      } else try {
        i = Step(i, head, to, st, out, base);
      } catch (const TFail& f) {
        // The statements since the last boundary, as the smallest run of instructions that no
        // jump enters or leaves: an (asm …) region; the walk goes on after it.
        i = AsmRegion(mark, f, to, st, out, base);
      }
      if (st.stack.size() == base && i > mark.at) boundary();
    }
    --depth_;
  }

  bool IsLoopHead(int i, int to, int loopAt) const {
    return i != loopAt && lastBackAt_[i] >= i && lastBackAt_[i] < to;
  }

  // `head`: IsLoopHead(i, …) of the range.
  int Step(int i, bool head, int to, TState& st, std::vector<TNodeId>& out, size_t base) {
    if (head) return ParseLoop(i, st, out);
    const TInstruction& ins = Ins(i);
    switch (ins.opcode) {
      case opBt: case opBnt: return ParseIf(i, to, st, out, base);
      case opJmp: ParseJump(i, st, out, base); return i + 1;
      case opRet: ParseReturn(i, st, out, base); return i + 1;
      case kOpDup:
        if (st.stack.size() > base) return ParseSwitch(i, to, st, out, base);
        throw TFail{ins.offset, "dup with nothing of its own on the stack"};
      case kOpToss: ElseOnlySwitch(i, st, out, base); return i + 1;
      case opLink: throw TFail{ins.offset, "link after the routine's start"};
      case opCall: case opCallk: case opCallb: case opCalle: SimCallAt(i, st, out, base); return i + 1;
      default: Sim(i, st, out, base); return i + 1;
    }
  }

  // Takes the walk back to `mark` and writes the instructions from there as an asm region,
  // up to the first place past the failure that no jump crosses; the state after it is the
  // boundary's, with nothing known in the accumulator. Fails on when no such place lies in the
  // range (the range around it then takes the failure).
  [[gnu::noinline]] int AsmRegion(const TBoundary& mark, const TFail& f, int to, TState& st, std::vector<TNodeId>& out, size_t base) {
    const int s = mark.at;
    // A routine of many failures is better one asm block than many, and the search for each
    // region's end is bounded so.
    if (++regions_ > kMaxRegions) throw f;
    const int failed = f.at == code_.end ? Count() - 1 : IndexAt(f.at);
    int k = std::max(s + 1, failed + 1);
    if (failed < s || k > to) throw f;
    // Each pass over the branches reaches at least one further; a chain of more passes than
    // this (hostile code) makes the routine one asm block rather than cost time.
    int passes = 0;
    for (bool grew = true; grew;) {
      if (++passes > kMaxRegionPasses) throw f;
      grew = false;
      for (const auto& [j, t] : branches_) {
        const bool inside = j >= s && j < k;
        if (inside) {
          if (t < s) throw f;  // a jump back out of the region
          if (t >= k) {
            k = t + 1;
            grew = true;
          }
        } else if (t > s && t < k) {
          if (j < s) throw f;  // a jump into the region from before it
          k = j + 1;
          grew = true;
        } else if (t == s && j >= k) {
          k = j + 1;  // a jump back to the region's start from after it: the loop is the region's
          grew = true;
        }
        if (k > to) throw f;
      }
    }
    journal_.resize(mark.journal);
    TrimPool(mark.pool);
    out.resize(mark.out);
    loops_.resize(mark.loops);
    depth_ = mark.depth;
    st.Registers() = mark.regs;
    st.stack.resize(base);
    if (!st.dead) Flush(st, out, base, Ins(s).offset);
    for (int j = s; j < k; ++j) Use(j);
    if (!out.empty() && At(out.back()).kind == TNodeKind::Asm && At(out.back()).aux == s) {
      At(out.back()).aux = k;
    } else {
      const TNodeId region = New(TNodeKind::Asm, 0, s, {}, true);
      At(region).aux = k;
      out_.asmReasons.push_back({s, f.at, f.why});
      out.push_back(region);
    }
    st.acc = kNoNode;
    st.accLive = false;
    st.accStable = false;
    st.prev = kNoNode;
    st.dead = false;
    st.stack.resize(base);
    return k;
  }

  [[gnu::noinline]] int ParseLoop(int head, TState& st, std::vector<TNodeId>& out) {
    const int last = lastBackAt_[head];
    if (Ins(last).opcode != opJmp) throw TFail{Ins(last).offset, "a loop whose last jump back is conditional"};
    const size_t base = st.stack.size();
    Flush(st, out, base, Ins(head).offset);
    const int exit = last + 1;
    loops_.push_back({head, exit});
    TState body(st.stack);
    const TListLease lease(*this);
    std::vector<TNodeId>& stmts = lease.list;
    {
      const TStackCut cut(st.stack);
      ParseRange(head, last, body, stmts, head);
      if (!body.dead) {
        Flush(body, stmts, base, Ins(last).offset);
        if (body.stack.size() != base) throw TFail{Ins(last).offset, "a loop's body leaves the stack changed"};
      }
    }
    Use(last);
    loops_.pop_back();
    TNodeId cond = kNoNode;
    uint8_t kind = 0;
    if (!stmts.empty()) {
      const TNode& first = At(stmts.front());
      if (first.kind == TNodeKind::BreakIf && first.flag && first.value == 1) {
        const TNode& c = At(first.kids[0]);
        if (!(c.kind == TNodeKind::Num && c.value == 1 && !c.flag)) {
          cond = first.kids[0];
          kind = 1;
        } else {
          kind = 3;  // the fan compiler's repeat: a constant test
        }
        stmts.erase(stmts.begin());
      }
    }
    const TNodeId loop = New(TNodeKind::Loop, kind, 0, {cond, NewBlock(stmts)}, true);
    out.push_back(loop);
    st.acc = kNoNode;
    st.accLive = false;
    st.prev = kNoNode;
    return exit;
  }

  // A jump: break or continue by level.
  TNodeId ExitTo(int target, uint16_t at, bool asTest, TNodeId cond, int headOfTest) {
    for (size_t k = loops_.size(); k-- > 0;) {
      const auto levels = static_cast<int32_t>(loops_.size() - k);
      if (target == loops_[k].exit || target == loops_[k].head) {
        const bool isBreak = target == loops_[k].exit;
        TNodeId n;
        if (asTest) {
          n = New(isBreak ? TNodeKind::BreakIf : TNodeKind::ContIf, 0, levels, {cond}, true);
          At(n).flag = true;
          At(n).aux = headOfTest;
        } else {
          n = New(isBreak ? TNodeKind::Break : TNodeKind::Continue, 0, levels, {}, true);
        }
        return n;
      }
    }
    throw TFail{at, "a jump that is no break, continue or else"};
  }

  void ParseJump(int i, TState& st, std::vector<TNodeId>& out, size_t base) {
    const int target = TargetIndex(i);
    Use(i);
    if (!st.dead) Flush(st, out, base, Ins(i).offset);
    out.push_back(ExitTo(target, Ins(i).offset, false, kNoNode, -1));
    st.dead = true;
    st.accLive = false;
  }

  void ParseReturn(int i, TState& st, std::vector<TNodeId>& out, size_t base) {
    Use(i);
    const bool last = i == Count() - 1 && depth_ == 1;
    if (st.accLive && st.acc != kNoNode) {
      const TNode& n = At(st.acc);
      const bool statement = n.kind == TNodeKind::Assign || n.kind == TNodeKind::IncDec ||
                             n.kind == TNodeKind::If || n.kind == TNodeKind::Switch ||
                             (n.kind == TNodeKind::Call && n.effects) ||
                             (n.kind == TNodeKind::Send && !(n.kids.size() == 2 && At(n.kids[1]).kids.empty()));
      if (statement || st.dead) {
        Flush(st, out, base, Ins(i).offset);
      } else {
        const TNodeId value = UseAcc(st, Ins(i).offset);
        out.push_back(New(TNodeKind::Return, 0, 0, {value}, true));
        st.dead = true;
        return;
      }
    }
    if (!last) out.push_back(New(TNodeKind::Return, 0, 0, {kNoNode}, true));
    st.dead = true;
  }

  // Builds the condition over segments [lo, hi) that reaches tTrue when true and tFalse
  // when false; kNoNode when the segments do not form one.
  TNodeId Build(const std::vector<TSegment>& s, size_t lo, size_t hi, int tTrue, int tFalse, int budget) {
    // Splits are tried in every way; the tries are counted, so that tests which form no
    // condition cannot take exponential time.
    if (budget <= 0 || ++buildCalls_ > buildLimit_) return kNoNode;
    if (hi - lo == 1) {
      const TSegment& g = s[lo];
      const int fall = g.end, taken = g.target;
      const bool direct = g.jumpsIfTrue ? (taken == tTrue && fall == tFalse) : (fall == tTrue && taken == tFalse);
      const bool inverted = g.jumpsIfTrue ? (taken == tFalse && fall == tTrue) : (fall == tFalse && taken == tTrue);
      if (direct) return g.expr;
      if (inverted) return New(TNodeKind::Not, 0, 0, {g.expr});
      return kNoNode;
    }
    for (size_t k = lo + 1; k < hi; ++k) {
      const int mid = s[k].start;
      const size_t mark = pool_.size();
      TNodeId a = Build(s, lo, k, mid, tFalse, budget - 1);
      if (a != kNoNode) {
        const TNodeId b = Build(s, k, hi, tTrue, tFalse, budget - 1);
        if (b != kNoNode) return Join(TNodeKind::And, a, b);
      }
      TrimPool(mark);
      a = Build(s, lo, k, tTrue, mid, budget - 1);
      if (a != kNoNode) {
        const TNodeId b = Build(s, k, hi, tTrue, tFalse, budget - 1);
        if (b != kNoNode) return Join(TNodeKind::Or, a, b);
      }
      TrimPool(mark);
    }
    return kNoNode;
  }
  TNodeId Join(TNodeKind kind, TNodeId a, TNodeId b) {
    std::vector<TNodeId>& kids = joinKids_;
    kids.clear();
    for (TNodeId x : {a, b}) {
      if (At(x).kind == kind && !At(x).flag)
        kids.insert(kids.end(), At(x).kids.begin(), At(x).kids.end());
      else
        kids.push_back(x);
    }
    return New(kind, 0, 0, kids);
  }

  // Whether a trial from `from` may reach a bt or bnt past it before a place that ends every
  // trial (a loop head, a branch target, a jump, ret, dup, toss or link): when it cannot, it
  // is not walked, since a failed trial leaves nothing the walk of the code after it does not
  // do again. A call or pprev before such a place is walked all the same (a trial keeps the
  // procedures it calls and the pprevs it makes).
  bool TrialCanSucceed(int from, int to) const {
    const uint8_t* const bits = plain_.data();
    for (int j = from; j < to; ++j) {
      // Past the first, an instruction with no kTrialStop passes every check below.
      if (j > from) {
        while (j < to && !(bits[j] & kTrialStop)) ++j;
        if (j == to) break;
      }
      if (lastBackAt_[j] >= j) return false;
      if (j > from && targetCountAt_[j] > 0) return false;
      const uint8_t op = Ins(j).opcode;
      if (op == opBt || op == opBnt) return j > from;
      if (op == opJmp || op == opRet || op == kOpDup || op == kOpToss || op == opLink) return false;
      if (op == opCall || op == kOpPprev) return true;
    }
    return false;
  }

  // Tries to read a further condition segment at `from`: pure code into the accumulator,
  // then bt or bnt. On success the state, journal and pool hold it.
  bool TrySegment(int from, int to, TState& st, size_t base, TSegment& seg) {
    if (!TrialCanSucceed(from, to)) return false;
    const size_t journalMark = journal_.size(), poolMark = pool_.size();
    TState trial(st.stack);
    trial.Registers() = st.Registers();
    const TStackCut cut(st.stack);
    std::vector<TNodeId>& scratch = trialOut_;
    scratch.clear();
    try {
      for (int j = from; j < to; ++j) {
        if (lastBackAt_[j] >= j) break;
        if (j > from && targetCountAt_[j] > 0) break;
        const uint8_t op = Ins(j).opcode;
        if (op == opBt || op == opBnt) {
          if (trial.stack.size() != base || !scratch.empty() || j == from) break;
          seg.expr = UseAcc(trial, Ins(j).offset);
          seg.jumpsIfTrue = op == opBt;
          seg.target = TargetIndex(j);
          seg.start = from;
          seg.end = j + 1;
          Use(j);
          st.Registers() = trial.Registers();  // the stack is at base again
          return true;
        }
        if (op == opJmp || op == opRet || op == kOpDup || op == kOpToss || op == opLink) break;
        if (CallFailure(Ins(j), trial, base)) break;  // as its throw would end the try
        Sim(j, trial, scratch, base);
        if (!scratch.empty()) break;
      }
    } catch (const TFail&) {
    }
    journal_.resize(journalMark);
    TrimPool(poolMark);
    return false;
  }

  int ParseIf(int i, int to, TState& st, std::vector<TNodeId>& out, size_t base) {
    const uint16_t at = Ins(i).offset;
    // The walker's buffers: the tests are taken and built before any arm is walked (an arm's
    // own ifs use them again).
    std::vector<TSegment>& segs = segs_;
    segs.clear();
    segs.push_back({UseAcc(st, at), Ins(i).opcode == opBt, TargetIndex(i), i, i + 1});
    Use(i);
    // The arms and any further test run on the stack as the branch leaves it.
    base = st.stack.size();
    // Closed: every branch leaves to the code after the last test or where the last test
    // jumps. An if's last test is bnt; one that ends in bt expects more tests (an or).
    // Closed: every branch leaves to the code after the last test, to where the last test
    // jumps, or to a later test of the condition.
    const auto closed = [&] {
      const int n = segs.back().end, f = segs.back().target;
      for (size_t k = 0; k < segs.size(); ++k) {
        const int t = segs[k].target;
        bool inside = false;
        for (size_t m = k + 1; m < segs.size() && !inside; ++m) inside = segs[m].start == t;
        if (t != n && t != f && !inside) return false;
      }
      return true;
    };
    // Tests are taken while they come; the condition is the longest run of them whose
    // branches meet (a nested if's test may join it: the code is the same).
    // A checkpoint keeps the number of tests and the last of them: tests are only added, or
    // the last one replaced, after it.
    // The first checkpoint (one test is always closed) is kept aside until a second comes.
    std::vector<TCheckpoint>& good = good_;
    good.clear();
    const TCheckpoint first{st.Registers(), 1, segs.back(), journal_.size(), pool_.size()};
    const auto checkpoint = [&] {
      if (!closed()) return;
      if (good.empty()) good.push_back(first);
      good.push_back(TCheckpoint{st.Registers(), segs.size(), segs.back(), journal_.size(), pool_.size()});
    };
    while (segs.size() < kMaxSegments) {
      const int n = segs.back().end;
      if (n >= to) break;
      // Only the condition's own segments may branch to where the next one starts.
      int own = 0;
      for (const TSegment& g : segs) own += g.target == n ? 1 : 0;
      if (targetCountAt_[n] != own) break;
      // A test that branches to the next instruction, itself a test of the same value: a
      // one-operand and (`(or a (and b))`), its value tested again.
      if (segs.back().target == n && (Ins(n).opcode == opBt || Ins(n).opcode == opBnt)) {
        const TNodeId single = New(TNodeKind::And, 0, 0, {segs.back().expr});
        At(single).flag = true;
        segs.back() = {single, Ins(n).opcode == opBt, TargetIndex(n), segs.back().start, n + 1};
        Use(n);
        checkpoint();
        continue;
      }
      TSegment seg{};
      if (!TrySegment(n, to, st, base, seg)) break;
      segs.push_back(seg);
      checkpoint();
    }
    // The longest closed run of tests that forms an and/or of them.
    TNodeId cond = kNoNode;
    buildLimit_ = std::min(buildCalls_ + kMaxBuildCalls, kMaxRoutineBuildCalls);
    if (good.empty()) {
      // The first test alone: back to it, unless nothing was taken after it.
      if (segs.size() != 1) {
        st.Registers() = first.regs;
        segs.resize(1);
        segs.back() = first.last;
        journal_.resize(first.journal);
        TrimPool(first.pool);
      }
      cond = Build(segs, 0, 1, segs.back().end, segs.back().target, 64);
    }
    while (!good.empty()) {
      TCheckpoint& c = good.back();
      st.Registers() = c.regs;
      segs.resize(c.segments);
      segs.back() = c.last;
      journal_.resize(c.journal);
      TrimPool(c.pool);
      cond = Build(segs, 0, segs.size(), segs.back().end, segs.back().target, 64);
      if (cond != kNoNode) break;
      good.pop_back();
    }
    if (cond == kNoNode) throw TFail{at, "a condition that is no and/or of its tests"};
    const int n = segs.back().end;
    const int j = segs.back().target;
    if (segs.size() > 1 && prevRefs_ > 0) RewriteChains(cond);
    if (j <= n - 1 || j > to) {
      // Straight to a loop's exit or head: breakif / contif (the branch leaves when the
      // condition is false).
      if (!st.dead) Flush(st, out, base, at);
      out.push_back(ExitTo(j, at, true, cond, i));
      return n;
    }
    // After a test of several operands the accumulator holds whichever decided.
    if (segs.size() > 1) st.accStable = false;
    int thenEnd = j, follow = j, elseEnd = -1;
    bool condStyle = false;
    if (j - 1 >= n && Ins(j - 1).opcode == opJmp) {
      const int x = TargetIndex(j - 1);
      if (x > j && x <= to) {
        thenEnd = j - 1;
        elseEnd = x;
        follow = x;
      } else if (x == j) {
        thenEnd = j - 1;
        condStyle = true;
      }
    }
    const TNodeId thenBlock = ParseArm(n, thenEnd, st, base, thenEnd != j ? j - 1 : -1);
    const bool thenDead = armDead_;
    const size_t thenDepth = armDepth_;
    TNodeId elseBlock = kNoNode;
    bool elseDead = true;
    size_t elseDepth = 0;
    if (elseEnd >= 0) {
      elseBlock = ParseArm(j, elseEnd, st, base, -1);
      elseDead = armDead_;
      elseDepth = armDepth_;
    } else {
      elseDead = false;
      elseDepth = st.stack.size();
    }
    if (!st.dead) Flush(st, out, base, at);
    const TNodeId node = elseBlock != kNoNode ? New(TNodeKind::If, 0, 0, {cond, thenBlock, elseBlock})
                                              : New(TNodeKind::If, 0, 0, {cond, thenBlock});
    At(node).flag = condStyle;
    At(node).effects = true;
    const bool wasDead = st.dead;
    if (!thenDead && !elseDead && thenDepth != elseDepth)
      throw TFail{at, "an if's arms leave the stack at different depths"};
    const size_t liveDepth = !thenDead ? thenDepth : elseDepth;
    if (liveDepth != base && !(thenDead && elseDead))
      throw TFail{at, "an if's arm leaves the stack changed"};
    st.acc = node;
    st.accLive = true;
    st.accSeq = ++seq_;
    st.prev = kNoNode;
    st.dead = wasDead || (thenDead && elseDead);
    return follow;
  }

  // One arm of an if: its statements and its value; whether the arm ends dead and the depth
  // of the stack it leaves are kept in armDead_ and armDepth_. The arm runs on st's stack,
  // which it gives back as it found it.
  TNodeId ParseArm(int from, int to, TState& st, size_t base, int skipJump) {
    TState arm(st.stack);
    arm.acc = st.acc;
    arm.accLive = false;
    arm.accStable = st.accStable;
    arm.dead = st.dead;
    const TListLease lease(*this);
    std::vector<TNodeId>& stmts = lease.list;
    {
      const TStackCut cut(st.stack);
      ParseRange(from, to, arm, stmts, -1);
      if (arm.accLive && arm.acc != kNoNode) {
        Flush(arm, stmts, base, OffsetOf(to));
      }
      armDead_ = arm.dead;
      armDepth_ = arm.stack.size();
    }
    if (skipJump >= 0) Use(skipJump);
    return NewBlock(stmts);
  }

  // toss of a value this range pushed: a switch whose only clause is its else, the
  // statements since the push.
  [[gnu::noinline]] void ElseOnlySwitch(int i, TState& st, std::vector<TNodeId>& out, size_t base) {
    const uint16_t at = Ins(i).offset;
    if (st.stack.size() <= base) throw TFail{at, "toss of a value this code did not push"};
    if (!st.dead) Flush(st, out, base, at);
    const TItem item = st.stack.back();
    if (item.outMark > out.size()) throw TFail{at, "toss of a value pushed in another statement list"};
    Use(i);
    st.stack.pop_back();
    std::vector<TNodeId> body(out.begin() + static_cast<long>(item.outMark), out.end());
    out.resize(item.outMark);
    const TNodeId block = NewBlock(std::move(body));
    const TNodeId clause = New(TNodeKind::Case, 0, 0, {kNoNode, block}, true);
    out.push_back(New(TNodeKind::Switch, 0, 0, {item.node, clause}, true));
    st.acc = kNoNode;
    st.accLive = false;
  }

  [[gnu::noinline]] int ParseSwitch(int i, int to, TState& st, std::vector<TNodeId>& out, size_t base) {
    const uint16_t at = Ins(i).offset;
    if (!st.dead) Flush(st, out, base, at);
    const TNodeId value = st.stack.back().node;
    const size_t caseBase = st.stack.size();
    int end = -1;
    int p = i;
    std::vector<TNodeId> kids{value};
    bool anyLive = false;
    while (p < to && p != end) {
      bool isCase = false;
      if (Ins(p).opcode == kOpDup) {
        const size_t journalMark = journal_.size(), poolMark = pool_.size();
        TState trial = st;
        trial.accLive = false;
        std::vector<TNodeId> scratch;
        int j = p + 1;
        Use(p);
        const TNodeId dupNode = New(TNodeKind::DupRef, 0, 0);
        Push(trial, dupNode, 0);  // (its mark is never read: a case's test takes it)
        try {
          while (j < to && Ins(j).opcode != opBnt && Ins(j).opcode != opBt) {
            const uint8_t op = Ins(j).opcode;
            if (op == opJmp || op == opRet || op == kOpDup || op == kOpToss || lastBackAt_[j] >= j)
              throw TFail{Ins(j).offset, "a case test that is not a comparison"};
            Sim(j, trial, scratch, caseBase);
            ++j;
          }
          if (j < to && Ins(j).opcode == opBnt && scratch.empty() && trial.stack.size() == caseBase) {
            const TNodeId c = UseAcc(trial, Ins(j).offset);
            const TNode& cn = At(c);
            if (cn.kind == TNodeKind::Binary && cn.op == kOpEq && cn.kids[0] == dupNode) isCase = true;
            if (isCase) {
              const int next = TargetIndex(j);
              Use(j);
              if (next <= j || next > to) throw TFail{Ins(j).offset, "a case test that jumps back"};
              // Every case ends with a jump to the switch's end, but the last one may fall
              // into it.
              const bool jumps = next - 1 > j && Ins(next - 1).opcode == opJmp && TargetIndex(next - 1) > next - 1;
              if (jumps) {
                const int x = TargetIndex(next - 1);
                if (end < 0) end = x;
                if (x != end || end > to) throw TFail{Ins(next - 1).offset, "cases that end apart"};
              } else {
                if (end < 0 && next < Count() && Ins(next).opcode == kOpToss) end = next;
                if (next != end) throw TFail{Ins(j).offset, "a case that does not end with a jump to the switch's end"};
              }
              const TNodeId body = ParseArm(j + 1, jumps ? next - 1 : next, trial, caseBase, jumps ? next - 1 : -1);
              anyLive = anyLive || !armDead_;
              if (!armDead_ && armDepth_ != caseBase)
                throw TFail{Ins(next - 1).offset, "a case leaves the stack changed"};
              const TNodeId clause = New(TNodeKind::Case, 0, 0, {cn.kids[1], body}, true);
              At(clause).flag = jumps;  // ends with its own jump to the switch's end
              kids.push_back(clause);
              p = next;
            }
          }
        } catch (const TFail&) {
          if (end < 0) throw;
          isCase = false;
        }
        if (!isCase) {
          // The trial's stack is the switch's: back to the cases' depth.
          if (st.stack.size() > caseBase) st.stack.resize(caseBase);
          journal_.resize(journalMark);
          TrimPool(poolMark);
          if (end < 0) throw TFail{Ins(p).offset, "a switch whose first case is no comparison with its value"};
        }
      }
      if (!isCase) {
        if (end < 0) throw TFail{Ins(p).offset, "a switch without cases"};
        const TNodeId body = ParseArm(p, end, st, caseBase, -1);
        anyLive = anyLive || !armDead_;
        if (!armDead_ && armDepth_ != caseBase)
          throw TFail{Ins(p).offset, "the switch's else leaves the stack changed"};
        kids.push_back(New(TNodeKind::Case, 0, 0, {kNoNode, body}, true));
        p = end;
      }
    }
    if (end < 0 || p != end || end >= Count() || Ins(end).opcode != kOpToss)
      throw TFail{at, "a switch that does not end with toss"};
    Use(end);
    st.stack.pop_back();
    const TNodeId node = New(TNodeKind::Switch, 0, 0, std::move(kids), true);
    st.acc = node;
    st.accLive = true;
    st.accSeq = ++seq_;
    st.prev = kNoNode;
    (void)anyLive;
    return end + 1;
  }

  // (and (op a b) (op PREV(b) c) …) → (op a b c …).
  void RewriteChains(TNodeId id) {
    const TKids original = At(id).kids;
    if (At(id).kind != TNodeKind::And) {
      for (TNodeId k : original)
        if (k != kNoNode) RewriteChains(k);
      return;
    }
    TKids kids{};
    for (TNodeId k : original) {
      RewriteChains(k);
      if (!kids.empty()) {
        TNode& prev = At(kids.back());
        const TNode& cur = At(k);
        if (prev.kind == TNodeKind::Binary && cur.kind == TNodeKind::Binary && IsCompare(prev.op) &&
            prev.op == cur.op && cur.kids.size() == 2 && At(cur.kids[0]).kind == TNodeKind::PrevRef &&
            At(cur.kids[0]).kids[0] == prev.kids.back()) {
          const TNodeId last = cur.kids[1];
          PushKid(kids.back(), At(kids.back()).kids, last);
          continue;
        }
      }
      PushKid(id, kids, k);
    }
    if (kids.size() == 1 && original.size() > 1) {
      const TNode only = At(kids[0]);
      At(id) = only;
    } else {
      At(id).kids = std::move(kids);
    }
  }

  const TScriptModel& model_;
  const TRoutineCode& code_;
  TStructured& out_;
  TNodeRoom pool_;
  // The buffers below are the thread's (TWalkBuffers), kept with their room from routine to
  // routine.
  TWalkBuffers& buffers_;
  std::vector<int>& lastBack_;
  // The routine's instructions, held where their list is (it does not change during the walk).
  const TInstruction* const instructions_;
  const int count_;
  std::vector<uint8_t>& plain_;  // per instruction: kPlain and kTrialStop (kOpcodeBits)
  std::vector<int>& indexAt_;    // by offset less firstOffset_: the instruction's index, or -1
  unsigned firstOffset_ = 0;
  size_t indexSpan_ = 0;
  // The bt, bnt and jmp instructions: index, and where each lands (an index, or -1).
  std::vector<std::pair<int, int>>& branches_;
  int buildCalls_ = 0, buildLimit_ = 0;
  int regions_ = 0;
  std::vector<int>& targetCount_;
  // Per instruction: where its branch lands (an index, or -1), or kNotBranch.
  static constexpr int kNotBranch = -2;
  std::vector<int>& targets_;
  // The tables above where they are held once the walk has filled them.
  int* lastBackAt_ = nullptr;
  int* targetCountAt_ = nullptr;
  int* targetsAt_ = nullptr;
  std::vector<TLoop>& loops_;
  bool armDead_ = false;
  std::deque<std::vector<TNodeId>>& lists_;
  size_t listDepth_ = 0;
  std::vector<TSegment>& segs_;
  std::vector<TCheckpoint>& good_;
  // Buffers of one instruction's walk: its frame, a message's arguments, a send's children.
  std::vector<TNodeId>& frame_;
  std::vector<TNodeId>& args_;
  std::vector<TNodeId>& sendKids_;
  // A trial test's statements (none, or the one that ends the trial) and a joined
  // condition's operands.
  std::vector<TNodeId>& trialOut_;
  std::vector<TNodeId>& joinKids_;
  size_t armDepth_ = 0;
  uint32_t seq_ = 0;
  int depth_ = 0;

 public:
  uint32_t prevRefs_ = 0;  // pprev nodes made (none: no chain to rewrite or leftover to find)

 private:

 public:
  TJournal journal_;
  TItemStack stack_;  // the routine's stack, which every state of the walk shares

 private:
  TKidArena& arena_;
  std::vector<std::pair<TNodeId, TKidArena::TMark>>& kidTakes_;
};

// Nodes that only the walk may hold: a pprev or dup that no rewrite took up.
bool HoldsLeftovers(const std::vector<TNode>& pool, TNodeId id, int depth) {
  if (id == kNoNode) return false;
  if (depth > 400) return true;
  const TNode& n = pool[static_cast<size_t>(id)];
  if (n.kind == TNodeKind::PrevRef || n.kind == TNodeKind::DupRef) return true;
  for (TNodeId k : n.kids)
    if (HoldsLeftovers(pool, k, depth + 1)) return true;
  return false;
}

}  // namespace

void StructureRoutine(const TScriptModel& model, const TRoutineCode& code, TStructured& out) {
  out.Clear();  // a caller may hand the same one to routine after routine
  static thread_local TWalkBuffers buffers;
  TWalker walker(model, code, out, buffers);
  try {
    walker.ReserveNodes(code.instructions.size() * 2 + 8);
    walker.Run();
    walker.GiveNodes();
    if (walker.prevRefs_ > 0 && HoldsLeftovers(out.pool, out.body, 0)) throw TFail{code.start, "a pprev or dup that no form takes up"};
    out.uses.assign(code.instructions.size(), 0);
    // As many takings as instructions, none of them a second one: each is taken once.
    uint32_t again = 0;
    for (int i : walker.journal_) again |= out.uses[static_cast<size_t>(i)]++;
    if (again != 0 || walker.journal_.size() != out.uses.size())
      for (size_t i = 0; i < out.uses.size(); ++i)
        if (out.uses[i] != 1)
          throw TFail{code.instructions[i].offset,
                      out.uses[i] == 0 ? "an instruction the structure does not hold" : "an instruction held twice"};
    out.ok = true;
  } catch (const TFail& f) {
    out.pool.clear();  // a routine that is one asm block has no nodes
    out.ok = false;
    out.failAt = f.at;
    out.why = f.why;
    out.body = kNoNode;
  } catch (const std::bad_alloc&) {
    out.pool.clear();
    out.ok = false;
    out.failAt = code.start;
    out.why = "out of memory";
    out.body = kNoNode;
  }
}

}  // namespace vl::decompile
