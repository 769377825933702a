#include "testkit/varied_game.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <vector>

#include "testkit/package_writer.hpp"
#include "testkit/split_builder.hpp"

namespace vl::testkit {
namespace {

// splitmix64: the same numbers from the same seed everywhere (the standard distributions
// are not portable between libraries).
class Rng {
 public:
  // Multiplying spreads neighbouring seeds far apart, and the 1 keeps seed 0 from starting at
  // state 0.
  explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1 (n > 0).
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  // lo .. hi inclusive.
  int Between(int lo, int hi) { return lo + static_cast<int>(Below(static_cast<uint32_t>(hi - lo + 1))); }
  // Uses one draw whatever the percentage; 0 never holds and 100 always does.
  bool Chance(uint32_t percent) { return Below(100) < percent; }
  uint16_t Word() { return static_cast<uint16_t>(Next()); }

 private:
  uint64_t state_;
};

// Gives names such as "obj417". They may repeat within a script, and the last step leaves about 2
// in 100 empty, even one that was just lengthened.
std::string Name(Rng& r, const std::string& stem) {
  std::string s = stem + std::to_string(r.Below(1000));
  if (r.Chance(3)) s += std::string(static_cast<size_t>(r.Between(40, 70)), 'x');  // past a line's room
  if (r.Chance(2)) s.clear();
  return s;
}

std::string Text(Rng& r) {
  static const char* const kTexts[] = {"", "Hello", "The door is locked.", "a \"quoted\" word", "back\\slash",
                                       "%d %s %x", "tab\there", "line\nbreak"};
  std::string s = kTexts[r.Below(8)];
  // One byte from 0x80 to 0xFE, outside ASCII.
  if (r.Chance(10)) s += static_cast<char>(0x80 + r.Below(0x7F));
  if (r.Chance(5)) s += std::string(static_cast<size_t>(r.Between(100, 400)), 'y');
  return s;
}

// `values` and `selectors` run parallel, one pair per property. A class's number is its index in
// GamePlan::classes.
struct ClassPlan {
  uint16_t script = 0;
  std::vector<uint16_t> values, selectors;
};

// What all files of one game share. The counts are the true table sizes; the generators below
// often draw a few numbers beyond them, to get references that no table entry answers.
struct GamePlan {
  uint16_t selectorCount = 0;
  uint16_t kernelCount = 0;
  std::vector<ClassPlan> classes;
  std::vector<uint16_t> scripts;
  bool early = false;
};

// A superclass number: one the table knows, none, or one past the table.
uint16_t Superclass(Rng& r, const GamePlan& g) {
  // Half the picks are a known class, 3 in 10 none, 1 in 10 up to three beyond the first number
  // past the table, 1 in 10 from 0x7000 to 0x7FFF. Without classes the first case falls through to
  // 0xFFFF.
  const uint32_t pick = r.Below(10);
  if (pick < 5 && !g.classes.empty()) return static_cast<uint16_t>(r.Below(static_cast<uint32_t>(g.classes.size())));
  if (pick < 8) return 0xFFFF;
  if (pick < 9) return static_cast<uint16_t>(g.classes.size() + r.Below(4));
  return static_cast<uint16_t>(0x7000 + r.Below(0x1000));
}

// One routine's instructions; `others` are labels of routines of the same code block. With
// `heap` (a split script's heap offsets of objects and strings), lofsa and lofss load one of
// them, or any offset, as that generation's absolute word operand.
void Routine(Rng& r, Asm& a, const std::string& self, const std::vector<std::string>& others, const GamePlan& g,
             const std::vector<uint16_t>* heap = nullptr) {
  const int length = r.Between(1, 14);
  std::vector<std::string> marks;
  for (int i = 0; i < length; ++i) marks.push_back(self + "_" + std::to_string(i));
  auto anyMark = [&] { return Label{marks[r.Below(static_cast<uint32_t>(marks.size()))]}; };
  auto form = [&] { return r.Chance(20) ? Form::Word : Form::Byte; };
  for (int i = 0; i < length; ++i) {
    a.Mark(marks[static_cast<size_t>(i)]);
    switch (r.Below(22)) {
      case 0: a.Op(r.Chance(50) ? "bt" : "bnt", {anyMark()}, form()); break;
      case 1: a.Op("jmp", {anyMark()}, form()); break;
      case 2:
        if (!others.empty()) a.Op("call", {Label{others[r.Below(static_cast<uint32_t>(others.size()))]}, r.Between(0, 6)});
        else a.Op("call", {Absolute{r.Word()}, 2});
        break;
      case 3: a.Op("callk", {static_cast<int>(r.Below(g.kernelCount + 3u)), r.Between(0, 8)}, form()); break;
      case 4: a.Op("callb", {r.Between(0, 8), r.Between(0, 4)}, form()); break;
      case 5: a.Op("calle", {r.Between(0, 999), r.Between(0, 8), r.Between(0, 4)}, form()); break;
      case 6:
        if (heap) {
          const bool known = !heap->empty() && r.Chance(80);
          a.W(r.Chance(50) ? "lofsa" : "lofss",
              {known ? (*heap)[r.Below(static_cast<uint32_t>(heap->size()))] : static_cast<int>(r.Below(0x2000))});
        } else {
          a.Op(r.Chance(50) ? "lofsa" : "lofss", {Absolute{static_cast<uint16_t>(r.Below(600))}});
        }
        break;
      case 7: a.Op(r.Chance(50) ? "pToa" : "pTos", {r.Between(0, 40)}, form()); break;
      case 8: a.Op(r.Chance(50) ? "ipToa" : "dpTos", {r.Between(0, 40)}, form()); break;
      case 9:
        if (r.Chance(50)) a.Op("class", {r.Between(0, 12)}, form());
        else a.Op("super", {r.Between(0, 12), r.Between(0, 6)}, form());
        break;
      case 10: a.Op("pushi", {static_cast<int>(r.Below(g.selectorCount + 5u))}, form()); break;
      case 11: a.Op("send", {r.Between(0, 8)}); break;
      case 12: a.Op("self", {r.Between(0, 8)}); break;
      case 13: {
        static const char* const kVars[] = {"lag", "lal", "lat", "lap", "sag", "sal", "ssg", "+ag", "-al", "lsgi", "+spi"};
        a.Op(kVars[r.Below(11)], {r.Between(0, 60)}, form());
        break;
      }
      case 14: a.Op("lea", {r.Between(0, 0xFF), r.Between(0, 40)}, form()); break;
      case 15: a.Op("ldi", {r.Between(0, 0xFFFF)}, Form::Word); break;
      case 16: a.Op(r.Chance(50) ? "push0" : "pushSelf"); break;
      case 17: a.Op("link", {r.Between(0, 6)}); break;
      case 18: a.Op(r.Chance(50) ? "add" : "eq?"); break;
      case 19: a.Op("&rest", {r.Between(0, 4)}); break;
      case 20: a.Raw({static_cast<uint8_t>(r.Below(256))}); break;
      default: a.Op("ret"); break;
    }
  }
  if (r.Chance(85)) a.Op("ret");
}

enum class Item { Strings, Said, Synonyms, Locals, Public, Code, Class, Instance, Junk };

Bytes Script(Rng& r, uint16_t number, const GamePlan& g) {
  // What the script holds, in a random order; each item keeps its own choices, so that the
  // script can be laid out twice: once to learn where its routines start, once for real.
  std::vector<Item> items;
  // One item per class planned for this script. A class planned for a script the game doesn't have
  // gets no item anywhere, only its entry in the class table.
  for (size_t c = 0; c < g.classes.size(); ++c)
    if (g.classes[c].script == number) items.push_back(Item::Class);
  const int instances = r.Between(0, 4);
  for (int i = 0; i < instances; ++i) items.push_back(Item::Instance);
  const int codeBlocks = r.Between(0, 3);
  for (int i = 0; i < codeBlocks; ++i) items.push_back(Item::Code);
  for (Item extra : {Item::Strings, Item::Said, Item::Synonyms, Item::Locals, Item::Public, Item::Junk})
    if (r.Chance(extra == Item::Junk ? 10 : 55)) items.push_back(extra);
  if (r.Chance(5)) items.push_back(Item::Public);  // a second one
  // A Fisher-Yates shuffle: each place from the last down swaps with one at or before it.
  for (size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[r.Below(static_cast<uint32_t>(i))]);

  // Drawn once and used to restart the item generator for each layout, so that both make the same
  // choices. Within the loop below all draws have to come from `ir`; one from `r` would make the
  // layouts differ.
  const uint64_t itemSeed = r.Next();
  std::vector<uint16_t> starts;  // routine starts, as found by the first layout
  Bytes file;
  for (int layout = 0; layout < 2; ++layout) {
    Rng ir(itemSeed);
    std::vector<uint16_t> found;
    std::vector<uint16_t> methodStarts;  // shared starts
    // Picks an address for a method or export. Of 20 cases, 2 repeat an earlier start, 1 is a
    // random word, 1 is a byte past a routine's start and 16 are a proper start. While there is
    // nothing to repeat, the first 2 give a random word too.
    auto start = [&]() -> uint16_t {
      const uint32_t pick = ir.Below(20);
      if (pick < 2 && !methodStarts.empty()) return methodStarts[ir.Below(static_cast<uint32_t>(methodStarts.size()))];
      if (pick < 3) return ir.Word();
      // Both sides use exactly one draw. That keeps the layouts in step, though the first has no
      // starts yet and takes random words.
      uint16_t s = starts.empty() ? ir.Word() : starts[ir.Below(static_cast<uint32_t>(starts.size()))];
      if (pick < 4) ++s;
      methodStarts.push_back(s);
      return s;
    };
    auto methods = [&] {
      std::vector<std::pair<uint16_t, uint16_t>> m;
      const int n = ir.Between(0, 4);
      // Selectors may pass the end of the selector table by up to three.
      for (int i = 0; i < n; ++i) m.push_back({static_cast<uint16_t>(ir.Below(g.selectorCount + 3u)), start()});
      return m;
    };
    ScriptBuilder s(g.early);
    // Class items are handled in plan order wherever the shuffle put them, since this index only
    // moves forward.
    size_t classIndex = 0;
    for (Item item : items) {
      switch (item) {
        case Item::Strings: {
          std::vector<std::string> texts;
          for (int i = ir.Between(0, 5); i > 0; --i) texts.push_back(Text(ir));
          s.Strings(texts);
          break;
        }
        case Item::Said: {
          std::vector<Bytes> specs;
          for (int i = ir.Between(1, 4); i > 0; --i) {
            Bytes spec;
            for (int t = ir.Between(1, 6); t > 0; --t) {
              // Groups are multiples of 0x111 from 0 to 0x777, the same ones VariedGameFiles gives
              // to its words, so they can be looked up whenever the word list is written.
              const Bytes part = ir.Chance(60) ? SaidGroup(static_cast<uint16_t>(ir.Below(8) * 0x111))
                                               : SaidOp(",&/()[]#<>"[ir.Below(10)]);
              spec.insert(spec.end(), part.begin(), part.end());
            }
            specs.push_back(spec);
          }
          s.Said(specs);
          break;
        }
        case Item::Synonyms: {
          Bytes body;
          for (int i = ir.Between(0, 4); i > 0; --i) {
            PutWord(body, ir.Word());
            PutWord(body, ir.Word());
          }
          s.Block(kSynonym, body);
          break;
        }
        case Item::Locals: {
          std::vector<uint16_t> words;
          // Mostly small numbers below 100, with some from the whole 16-bit range.
          for (int i = ir.Between(0, 20); i > 0; --i) words.push_back(ir.Chance(70) ? ir.Word() % 100 : ir.Word());
          s.Locals(words);
          break;
        }
        case Item::Public: {
          std::vector<uint16_t> entries;
          for (int i = ir.Between(0, 6); i > 0; --i) entries.push_back(ir.Chance(80) ? start() : ir.Word());
          s.Public(entries);
          break;
        }
        case Item::Code: {
          Asm a;
          const int routines = ir.Between(1, 5);
          std::vector<std::string> labels;
          // Labels need to be unique only within one block, because each block has its own Asm.
          for (int i = 0; i < routines; ++i) labels.push_back("r" + std::to_string(i));
          for (int i = 0; i < routines; ++i) {
            a.Mark(labels[static_cast<size_t>(i)]);
            Routine(ir, a, labels[static_cast<size_t>(i)], labels, g);
          }
          // Leftover bytes after the last routine, 1 to 7 copies of one value.
          if (ir.Chance(30)) a.Raw(Bytes(static_cast<size_t>(ir.Between(1, 7)), static_cast<uint8_t>(ir.Below(256))));
          // The code begins after the block's 4-byte header. This has to be read before s.Code
          // moves the offset on.
          const uint16_t body = static_cast<uint16_t>(s.Offset() + 4);
          for (const std::string& l : labels) found.push_back(a.LabelOffset(l, body));
          s.Code(a);
          break;
        }
        case Item::Class: {
          while (classIndex < g.classes.size() && g.classes[classIndex].script != number) ++classIndex;
          const ClassPlan& c = g.classes[classIndex];
          ObjectSpec decl;
          decl.name = Name(ir, "Class");
          decl.species = static_cast<uint16_t>(classIndex);
          decl.superclass = Superclass(ir, g);
          decl.values = c.values;
          decl.selectors = c.selectors;
          decl.methods = methods();
          if (ir.Chance(3)) decl.id = 0x1235;
          s.Class(decl);
          ++classIndex;
          break;
        }
        case Item::Instance: {
          ObjectSpec decl;
          decl.name = Name(ir, "obj");
          decl.superclass = Superclass(ir, g);
          // An instance carries its class's number in both fields.
          decl.species = decl.superclass;
          // Often the class's own values, so that no properties section is written.
          if (decl.superclass < g.classes.size() && ir.Chance(40)) decl.values = g.classes[decl.superclass].values;
          else
            for (int i = ir.Between(0, 10); i > 0; --i) decl.values.push_back(static_cast<uint16_t>(ir.Below(50)));
          decl.methods = methods();
          if (ir.Chance(3)) decl.id = 0x1235;
          s.Object(decl);
          break;
        }
        case Item::Junk: {
          Bytes body;
          for (int i = ir.Between(0, 9); i > 0; --i) body.push_back(static_cast<uint8_t>(ir.Below(256)));
          const uint16_t type = static_cast<uint16_t>(ir.Chance(50) ? uint32_t{kTextflag} : 11 + ir.Below(5));
          // The declared size may be up to 2 bytes more than the block really has, so a reader
          // that trusts it lands inside the next block.
          if (ir.Chance(30)) s.BlockWithSize(type, static_cast<uint16_t>(body.size() + 4 + ir.Below(3)), body);
          else s.Block(type, body);
          break;
        }
      }
    }
    if (ir.Chance(90)) s.End();
    else s.Raw(Bytes(static_cast<size_t>(ir.Between(0, 3)), 0));
    // Hands the routine offsets to the second layout. They stay right there because a start takes
    // 2 bytes whatever its value, so nothing moves. The file of the first layout is overwritten.
    starts = found;
    file = s.File();
  }
  return file;
}

// ---- split scripts ("1.001.000+") ----

// One split script: locals (some holding strings; a few thousand in a large heap), strings,
// objects (the classes the table puts here, instances), exports of code, objects and plain
// numbers, and routines (hundreds in a large script) that load the heap's offsets. Half of the
// scripts store their relocation tables unsorted, as original games do.
SplitFiles SplitScript(Rng& r, uint16_t number, const GamePlan& g) {
  SplitScriptBuilder s;
  const bool largeHeap = r.Chance(8), largeScript = r.Chance(8);
  const int strings = r.Between(0, 6);
  for (int i = 0; i < strings; ++i) s.String("s" + std::to_string(i), Text(r));
  for (int i = r.Between(0, 12) + (largeHeap ? r.Between(2000, 9000) : 0); i > 0; --i) {
    if (strings > 0 && r.Chance(15)) s.LocalString("s" + std::to_string(r.Below(static_cast<uint32_t>(strings))));
    else s.Local(r.Chance(70) ? static_cast<uint16_t>(r.Below(100)) : r.Word());
  }
  std::vector<std::string> labels, named;
  auto method = [&] {
    labels.push_back("m" + std::to_string(labels.size()));
    return labels.back();
  };
  auto object = [&](bool isClass, uint16_t species, const std::vector<uint16_t>& values,
                    const std::vector<uint16_t>& selectors) {
    SplitObject o;
    o.name = Name(r, isClass ? "Class" : "obj");
    if (!o.name.empty()) o.name += "_" + std::to_string(named.size());  // unique in the heap
    o.isClass = isClass;
    o.species = species;
    o.superclass = isClass ? Superclass(r, g) : static_cast<uint16_t>(r.Below(static_cast<uint32_t>(g.classes.size()) + 2));
    o.info = static_cast<uint16_t>(r.Chance(10) ? 4 : 0);
    o.nameSelector = static_cast<uint16_t>(r.Below(g.selectorCount));
    o.values = values;
    o.selectors = selectors;
    if (strings > 0 && !values.empty() && r.Chance(30))
      o.stringValues[r.Below(static_cast<uint32_t>(values.size()))] = "s" + std::to_string(r.Below(static_cast<uint32_t>(strings)));
    for (int m = r.Between(0, 3); m > 0; --m) o.methods.emplace_back(static_cast<uint16_t>(r.Below(g.selectorCount + 4u)), method());
    if (!o.name.empty()) named.push_back(o.name);
    s.Object(o);
  };
  for (size_t k = 0; k < g.classes.size(); ++k)
    if (g.classes[k].script == number) object(true, static_cast<uint16_t>(k), g.classes[k].values, g.classes[k].selectors);
  for (int i = r.Between(0, 4); i > 0; --i) {
    std::vector<uint16_t> values;
    for (int v = r.Between(0, 6); v > 0; --v) values.push_back(static_cast<uint16_t>(r.Below(50)));
    object(false, 0, values, {});
  }
  for (int i = r.Between(0, 3) + (largeScript ? r.Between(150, 400) : 0); i > 0; --i) labels.push_back("p" + std::to_string(i));
  for (int e = r.Between(0, 4); e > 0; --e) {
    const uint32_t pick = r.Below(10);
    if (pick < 5 && !labels.empty()) s.Export(ExportCode{labels[r.Below(static_cast<uint32_t>(labels.size()))]});
    else if (pick < 8 && !named.empty()) s.Export(ExportObject{named[r.Below(static_cast<uint32_t>(named.size()))]});
    else s.Export(static_cast<uint16_t>(r.Below(0x400)));
  }
  std::vector<uint16_t> heap;
  for (const std::string& name : named) heap.push_back(s.HeapOffset(name));
  for (int i = 0; i < strings; ++i) heap.push_back(s.HeapOffset("s" + std::to_string(i)));
  Asm code;
  for (const std::string& label : labels) {
    code.Mark(label);
    Routine(r, code, label, labels, g, &heap);
  }
  s.Code(code);
  if (r.Chance(50)) s.UnsortedRelocations();
  return s.Build();
}

// A game of split scripts: its vocabularies, and scripts of which a few have only a heap
// (data only) or only a script.
std::map<std::string, Bytes> SplitGameFiles(Rng& r) {
  GamePlan g;
  g.selectorCount = static_cast<uint16_t>(r.Between(10, 60));
  g.kernelCount = static_cast<uint16_t>(r.Between(3, 20));
  std::set<uint16_t> numbers{0};
  for (int i = r.Between(1, 8); i > 0; --i)
    numbers.insert(static_cast<uint16_t>(r.Chance(70) ? r.Below(20) : r.Below(1000)));
  g.scripts.assign(numbers.begin(), numbers.end());
  for (int c = r.Between(0, 8); c > 0; --c) {
    ClassPlan plan;
    plan.script = r.Chance(90) ? g.scripts[r.Below(static_cast<uint32_t>(g.scripts.size()))]
                               : static_cast<uint16_t>(r.Below(1000));
    for (int p = r.Between(0, 6); p > 0; --p) {
      plan.values.push_back(static_cast<uint16_t>(r.Below(50)));
      plan.selectors.push_back(static_cast<uint16_t>(r.Below(g.selectorCount + 4u)));
    }
    g.classes.push_back(plan);
  }
  std::map<std::string, Bytes> files;
  std::map<uint16_t, std::string> selectors;
  for (uint16_t i = 0; i < g.selectorCount; ++i) selectors[i] = "sel" + std::to_string(i);
  std::vector<std::string> kernels;
  for (uint16_t i = 0; i < g.kernelCount; ++i) kernels.push_back("Kernel" + std::to_string(i));
  std::vector<uint16_t> classScripts;
  for (const ClassPlan& c : g.classes) classScripts.push_back(c.script);
  files["VOCAB.996"] = ClassTableFile(classScripts);
  files["VOCAB.997"] = SelectorFileSplit(selectors);
  if (r.Chance(80)) files["VOCAB.999"] = KernelFile(kernels);
  for (uint16_t n : g.scripts) {
    const SplitFiles split = SplitScript(r, n, g);
    const uint32_t halves = r.Below(100);
    char name[32];
    if (halves >= 5 || n == 0) {
      std::snprintf(name, sizeof name, "heap.%03u", static_cast<unsigned>(n));
      files[name] = split.heap;
    }
    if (halves >= 12 || n == 0) {
      std::snprintf(name, sizeof name, "script.%03u", static_cast<unsigned>(n));
      files[name] = split.script;
    }
  }
  return files;
}

// Seeds whose game is one of split scripts; drawn apart from the game's own numbers, so that
// the other seeds keep the games they always had.
bool IsSplitSeed(uint32_t seed) { return Rng(seed ^ 0x5E11u).Chance(25); }

}  // namespace

std::map<std::string, Bytes> VariedGameFiles(uint32_t seed) {
  if (IsSplitSeed(seed)) {
    Rng split(seed);
    return SplitGameFiles(split);
  }
  Rng r(seed);
  GamePlan g;
  g.early = r.Chance(15);
  g.selectorCount = static_cast<uint16_t>(r.Between(10, 60));
  g.kernelCount = static_cast<uint16_t>(r.Between(3, 20));
  std::set<uint16_t> numbers;
  if (r.Chance(85)) numbers.insert(0);
  for (int i = r.Between(1, 10); i > 0; --i)
    numbers.insert(static_cast<uint16_t>(r.Chance(70) ? r.Below(20) : r.Below(1000)));
  g.scripts.assign(numbers.begin(), numbers.end());
  for (int c = r.Between(0, 8); c > 0; --c) {
    ClassPlan plan;
    // Mostly a script of the game; now and then one that is missing.
    plan.script = r.Chance(90) ? g.scripts[r.Below(static_cast<uint32_t>(g.scripts.size()))]
                               : static_cast<uint16_t>(r.Below(1000));
    for (int p = r.Between(0, 9); p > 0; --p) {
      plan.values.push_back(static_cast<uint16_t>(r.Chance(80) ? r.Below(50) : r.Word()));
      plan.selectors.push_back(static_cast<uint16_t>(r.Below(g.selectorCount + 4u)));
    }
    g.classes.push_back(plan);
  }

  std::map<std::string, Bytes> files;
  std::vector<std::string> selectors;
  for (uint16_t i = 0; i < g.selectorCount; ++i)
    selectors.push_back(r.Chance(5) ? std::string(static_cast<size_t>(r.Between(45, 60)), 'S') : "sel" + std::to_string(i));
  std::vector<std::string> kernels;
  for (uint16_t i = 0; i < g.kernelCount; ++i) kernels.push_back("Kernel" + std::to_string(i));
  std::vector<uint16_t> classScripts;
  for (const ClassPlan& c : g.classes) classScripts.push_back(c.script);
  if (r.Chance(80)) {
    std::vector<std::pair<std::string, uint16_t>> words;
    for (uint16_t i = 0; i < 8; ++i) words.push_back({std::string(1, static_cast<char>('a' + i)) + "word", static_cast<uint16_t>(i * 0x111)});
    files["VOCAB.000"] = WordListFile(words);
  }
  files["VOCAB.996"] = ClassTableFile(classScripts);
  files["VOCAB.997"] = SelectorFile(selectors);
  files["VOCAB.999"] = r.Chance(70) ? KernelFile(kernels) : KernelFileSci1(kernels);
  for (uint16_t n : g.scripts) {
    char name[32];
    std::snprintf(name, sizeof name, "script.%03u", static_cast<unsigned>(n));
    files[name] = Script(r, n, g);
  }
  return files;
}

void WriteVariedGame(const std::string& folder, uint32_t seed) {
  const std::map<std::string, Bytes> files = VariedGameFiles(seed);
  Rng r(seed ^ 0xA5A5A5A5u);
  if (!r.Chance(30)) {
    for (const auto& [name, bytes] : files) WriteFile(folder + "/" + name, bytes);
    return;
  }
  PackageSpec spec;
  const bool split = IsSplitSeed(seed);
  spec.layout = split ? MapLayout::Sci11 : r.Chance(50) ? MapLayout::Sci0 : MapLayout::Sci1;
  for (const auto& [name, bytes] : files) {
    if (r.Chance(10)) {  // a loose patch beside the package
      WriteFile(folder + "/" + name, bytes);
      if (r.Chance(50)) continue;
    }
    static const Method kMethods[] = {Method::Stored, Method::Lzw, Method::Dcl, Method::Huffman, Method::Lzw1};
    if (split) {  // one volume; stored or DCL
      spec.resources.push_back(ResourceOfFile(name, bytes, r.Chance(50) ? Method::Stored : Method::Dcl, 0));
      continue;
    }
    const Method method = kMethods[r.Below(spec.layout == MapLayout::Sci0 ? 3 : 5)];
    spec.resources.push_back(ResourceOfFile(name, bytes, method, r.Below(3)));
  }
  WritePackage(folder, BuildPackage(spec));
}

}  // namespace vl::testkit
