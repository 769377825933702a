/*
 * Builds the vocabulary files and four scripts in memory, keyed by file name, and writes them to a
 * folder. Each ScriptN function lays out its blocks in a ScriptBuilder, takes the offsets it
 * refers to from `prev` and records those it finds in `now`. BuildScript runs such a function
 * twice, which lets code refer to objects and locals that are laid out after it. The enums give
 * the numbers used in the scripts and the lists beside them give the names or owners, so an enum
 * and its list must change together.
 */
#pragma once
// The sample game: a small game of our own making that exercises every part of a listing.
// The make_sample tool writes it to samples/game; the golden tests regenerate it and
// compare. Everything here is deterministic: the same call always writes the same bytes.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "testkit/builder.hpp"

namespace vl::sample {

using testkit::Absolute;
using testkit::Asm;
using testkit::Bytes;
using testkit::Label;
using testkit::ObjectSpec;
using testkit::SaidGroup;
using testkit::SaidOp;
using testkit::ScriptBuilder;

// Selector numbers of the sample's VOCAB.997.
enum Sel : uint16_t {
  // Each value is the position of its name in kSelectors, from 0 for species to 19 for owner. A
  // name put in the middle would renumber those after it, so both lists need the same change at
  // the same place.
  sSpecies, sSuperClass, sInfo, sName, sX, sY, sView, sLoop, sCel, sInit, sDoit, sDispose,
  sShow, sSaid, sChangeState, sCue, sHandleEvent, sNew, sState, sOwner
};
inline const std::vector<std::string> kSelectors = {
    "species", "superClass", "-info-", "name",   "x",    "y",           "view",
    "loop",    "cel",        "init",   "doit",   "dispose", "show",     "said",
    "changeState", "cue",    "handleEvent", "new", "state", "owner"};
// Kernel numbers of VOCAB.999.
enum Kernel : uint16_t { kLoad, kUnLoad, kDrawPic, kDisplay, kSaid, kGetTime, kRandom };
// A kernel's number is its position here. With seven names, the calls to kernels 50 and 200 in
// script 2 have none.
inline const std::vector<std::string> kKernels = {"Load",    "UnLoad",  "DrawPic", "Display",
                                                  "Said",    "GetTime", "Random"};
// Word groups of VOCAB.000.
enum Group : uint16_t { gGet = 0x0FF, gLook = 0x123, gDoor = 0x200, gOpen = 0x201, gTree = 0x456 };
// Class numbers and the scripts of VOCAB.996.
enum ClassNo : uint16_t { cObj, cActor, cRoom, cGame };
// Indexed by class number: Obj and Actor live in script 1, Room in script 2 and Game in script 0.
// Moving a class to another script means changing its entry.
inline const std::vector<uint16_t> kClassScripts = {1, 1, 2, 0};

// Offsets that one build of a script finds and the next build uses: the sizes of all
// blocks are fixed, so a second build with the first build's offsets is consistent.
struct Offsets {
  std::map<std::string, uint16_t> at;
  // An unknown key gives 0, which the first build relies on, since it starts with no offsets at
  // all. A misspelt key would also read as 0, in both builds, so keys must match the ones
  // recorded.
  uint16_t operator[](const std::string& key) const {
    const auto it = at.find(key);
    return it == at.end() ? 0 : it->second;
  }
  void Set(const std::string& key, uint16_t value) { at[key] = value; }
};

// Records the offsets of items laid out one after another from `body`, each followed by
// one end byte (a string's zero, a said specification's 0xFF).
template <typename TItem>
void RecordEndedItems(Offsets& now, const std::string& prefix, uint16_t body,
                      const std::vector<std::pair<std::string, TItem>>& items) {
  // In script 0 the title has 23 characters, so "s0.score" is recorded 23 + 1 = 24 bytes after
  // "s0.title".
  uint16_t at = body;
  for (const auto& [key, item] : items) {
    now.Set(prefix + key, at);
    at = static_cast<uint16_t>(at + item.size() + 1);
  }
}

// Keeps the order of the list. RecordEndedItems walks the same list, so a different order here
// would give keys the offsets of other items.
template <typename TItem>
std::vector<TItem> ItemsOf(const std::vector<std::pair<std::string, TItem>>& items) {
  std::vector<TItem> out;
  for (const auto& entry : items) out.push_back(entry.second);
  return out;
}

// Appends the strings as one block and records where each one starts under prefix and key. The
// result is the offset of the first string.
inline uint16_t PutStrings(ScriptBuilder& s, Offsets& now, const std::string& prefix,
                           const std::vector<std::pair<std::string, std::string>>& strings) {
  const uint16_t body = s.Strings(ItemsOf(strings));
  RecordEndedItems(now, prefix, body, strings);
  return body;
}

// Works as PutStrings does, for said specifications. The items are passed without their end byte,
// which RecordEndedItems counts on top of their size.
inline uint16_t PutSaid(ScriptBuilder& s, Offsets& now, const std::string& prefix,
                        const std::vector<std::pair<std::string, Bytes>>& saids) {
  const uint16_t body = s.Said(ItemsOf(saids));
  RecordEndedItems(now, prefix, body, saids);
  return body;
}

inline Bytes SaidTokens(std::initializer_list<Bytes> tokens) { return testkit::Concat(tokens); }

// Appends the code block; records each label's offset under "prefix.label".
inline uint16_t PutCode(ScriptBuilder& s, Offsets& now, const std::string& prefix, const Asm& code,
                        const std::vector<std::string>& labels) {
  // Taken before the block is appended, because s.Offset() moves on with it. The 4 bytes are the
  // block's header, after which the code starts.
  const auto body = static_cast<uint16_t>(s.Offset() + 4);
  for (const std::string& label : labels) now.Set(prefix + label, code.LabelOffset(label, body));
  return s.Code(code);
}

// ---- script 0: the game object, its class and the global variables ----
inline ScriptBuilder Script0(const Offsets& prev, Offsets& now) {
  ScriptBuilder s;
  // The strings come before the code, but the code still reads their offsets from `prev`, as it
  // does for items that come later.
  PutStrings(s, now, "s0.", {{"title", "Vesperline Sample Quest"}, {"score", "Score: %d of %d"}});
  Asm c;
  // Parameter 0 is the argument count, so a call without arguments branches past the sum. The
  // Display call passes three words, the format and globals 0 and 1, hence the 6 bytes after the
  // pushed count of 3.
  c.Mark("addScore")  // exported #0: adds the parameter to the score
      .Op("link", {1})
      .Op("lap", {0})
      .Op("bnt", {Label{"noPoints"}})
      .Op("lap", {1})
      .Op("sat", {0})
      .Op("lal", {0})  // script 0's locals are the globals
      .Op("lat", {0})
      .Op("add")
      .Op("sal", {0})
      .Op("+sl", {2})
      .Op("lag", {1})
      .Mark("noPoints")
      .Op("pushi", {3})
      .W("lofss", {Absolute{prev["s0.score"]}})
      .Op("lsl", {0})
      .Op("lsg", {1})
      .Op("callk", {kDisplay, 6})
      .Op("ret");
  c.Mark("random")  // exported #1 and #2
      .Op("pushi", {2})
      .Op("lsp", {1})
      .Op("lsp", {2})
      .Op("callk", {kRandom, 4})
      .Op("ret");
  // Operand sizes count the bytes of arguments: super gets 4 for a selector and a zero count, and
  // the call to addScore gets 2 for its single argument, 10, with the count pushed before it.
  c.Mark("gameInit")
      .Op("pushi", {sInit})
      .Op("push0")
      .Op("super", {cObj, 4})
      .Op("push1")
      .Op("pushi", {10})
      .W("call", {Label{"addScore"}, 2})
      .Op("pushi", {0})
      .W("lofsa", {Absolute{prev["s0.title"]}})
      .Op("ret");
  // Property operands are byte offsets, two per property. The four standard ones, species to name,
  // take 0 to 6, then Game adds x at 8, y at 10 and state at 12.
  c.Mark("gameDoit")
      .Op("pushi", {sDoit})
      .Op("push0")
      .Op("lag", {3})
      .Op("send", {4})
      .W("call", {Label{"gameInit"}, 0})
      .Op("pToa", {12})  // state
      .Op("ret");
  c.Mark("theGameInit")
      .Op("pToa", {8})  // x, named through the class Game
      .W("lofsa", {Absolute{prev["s0.theGame"]}})
      .Op("ret");
  // Just the routine starts are recorded. "noPoints" is a branch target inside the block and is
  // resolved by the assembler's own labels.
  PutCode(s, now, "s0.", c, {"addScore", "random", "gameInit", "gameDoit", "theGameInit"});
  const Offsets& o = prev;
  s.Class({"Game", cGame, cObj, {0, 0, 0}, {sX, sY, sState},
           {{sInit, o["s0.gameInit"]}, {sDoit, o["s0.gameDoit"]}}});
  // References to an object point 12 bytes past the offset that Object returns. The sum is stored,
  // so code can use the key as it is.
  now.Set("s0.theGame", static_cast<uint16_t>(
                            s.Object({"theGame", cGame, cGame, {0, 0, 1}, {},
                                      {{sInit, o["s0.theGameInit"]}}}) + 12));
  // Exports 1 and 2 share one offset, so a single procedure has two export numbers.
  s.Public({o["s0.addScore"], o["s0.random"], o["s0.random"]});
  // The globals: 0, 1, 2, 3, 5, 6, 7, 8 and 10 are used somewhere in the game.
  std::vector<uint16_t> globals;
  for (uint16_t i = 0; i < 60; ++i) globals.push_back(static_cast<uint16_t>(i * 7 % 23));
  // Global 0 is the score that addScore changes, and global 1 is the second value it displays.
  // Global 9 is unused between 8 and 10, which are used, so it stands alone, while 11 to 59 form a
  // run of 49 unused values.
  globals[0] = 0;
  globals[1] = 0xFFFF;
  globals[9] = 0x1234;
  s.Locals(globals);
  s.End();
  return s;
}

// ---- script 1: the base classes Obj and Actor, one code block per routine ----
inline ScriptBuilder Script1(const Offsets& prev, Offsets& now) {
  ScriptBuilder s;
  const Offsets& o = prev;
  // Every routine is a code block of its own, so calls tell methods from procedures.
  auto routine = [&](const std::string& name, Asm code) {
    // The label "end" is added to the code here and gives its length when taken from base 0. The
    // offset after the block less that length is where the routine starts, recorded in the next
    // step.
    PutCode(s, now, "s1.", code.Mark("end"), {});
    now.Set("s1." + name, static_cast<uint16_t>(s.Offset() - code.LabelOffset("end", 0)));
  };
  // Two paths meet at "done": one jumps there from the middle, the other falls into it from "big".
  routine("clamp", Asm()  // exported #0
                       .Op("link", {2})
                       .Op("lap", {0})
                       .Op("ldi", {2})
                       .Op("lt?")
                       .Op("bt", {Label{"big"}})
                       .Op("lsp", {1})
                       .Op("jmp", {Label{"done"}})
                       .Mark("big")
                       .Op("lap", {1})
                       .Op("lsp", {2})
                       .Op("gt?")
                       .Op("sat", {1})
                       .Op("lsli", {1})
                       .Mark("done")
                       .Op("lat", {1})
                       .Op("ret"));
  routine("objInit", Asm().Op("pushi", {sShow}).Op("push0").Op("self", {4}).Op("ret"));
  // The call names clamp by its absolute offset, because clamp is in another block and labels
  // reach no further than their own Asm.
  routine("objDispose", Asm()
                            .Op("push1")
                            .Op("pushSelf")
                            .W("call", {Absolute{o["s1.clamp"]}, 2})
                            .Op("pushi", {sDispose})
                            .Op("push0")
                            .Op("&rest", {1})
                            .Op("self", {4})
                            .Op("ret"));
  // Reads, writes and steps x at 8 and y at 10 in both the accumulator and the stack forms. Offset
  // 6 is name, and -12 lies before the first property. The call to actorCue needs an offset that
  // is found later in the same build, so it is right from the second build on.
  routine("objShow", Asm()
                         .Op("pToa", {8})
                         .Op("pTos", {10})
                         .Op("ipToa", {8})
                         .Op("dpToa", {10})
                         .Op("ipTos", {8})
                         .Op("dpTos", {10})
                         .Op("aTop", {8})
                         .Op("sTop", {10})
                         .Op("pToa", {-12})
                         .Op("pToa", {6})
                         .W("call", {Absolute{o["s1.objDispose"]}, 0})
                         .W("call", {Absolute{o["s1.actorCue"]}, 0})  // a later block: no label
                         .Op("ret"));
  routine("actorInit", Asm()
                           .Op("pushi", {sInit})
                           .Op("push0")
                           .Op("super", {cObj, 4})
                           .Op("class", {cActor})
                           .Op("push")
                           .Op("ret"));
  // Globals 5 to 8 are touched here, which is why script 0 counts them as used. The calle goes to
  // export 0 of script 0, addScore.
  routine("actorDoit", Asm()
                           .W("call", {Absolute{o["s1.objInit"]}, 0})
                           .W("call", {Absolute{o["s1.clamp"]}, 0})
                           .Op("lag", {5})
                           .Op("sag", {6})
                           .Op("+ag", {7})
                           .Op("-sg", {8})
                           .Op("lsgi", {5})
                           .W("calle", {0, 0, 2})
                           .Op("lsl", {1})
                           .Op("ret"));
  routine("actorCue", Asm().Op("selfID").Op("push").Op("pToa", {12}).Op("ret"));
  // Obj is the root class: 0xFFFF stands where Actor names cObj as its superclass.
  s.Class({"Obj", cObj, 0xFFFF, {0, 0}, {sX, sY},
           {{sInit, o["s1.objInit"]}, {sDispose, o["s1.objDispose"]}, {sShow, o["s1.objShow"]}}});
  // The values pair up with the selectors in order, so view is 100 and the other four are 0. Both
  // lists must have the same length.
  s.Class({"Actor", cActor, cObj, {0, 0, 100, 0, 0}, {sX, sY, sView, sLoop, sCel},
           {{sInit, o["s1.actorInit"]}, {sDoit, o["s1.actorDoit"]}, {sCue, o["s1.actorCue"]}}});
  s.Public({o["s1.clamp"]});
  s.Locals({3, 0x20});
  s.End();
  return s;
}

// ---- script 2: a room class, two actors and every kind of data ----
inline ScriptBuilder Script2(const Offsets& prev, Offsets& now) {
  ScriptBuilder s;
  const Offsets& o = prev;
  s.Block(testkit::kTextflag, {});
  // Synonym pairs (word group, synonym group), 20 bytes: two dump lines.
  Bytes synonyms;
  // The last pair is made of the control characters 0x09, 0x0A and 0x0D, which a dump cannot show
  // as plain text.
  for (uint16_t w : std::initializer_list<uint16_t>{gLook, 0x0124, gTree, 0x0457, gOpen, 0x0202,
                                                   gGet, 0x0100, 0x0909, 0x0D0A})
    testkit::PutWord(synonyms, w);
  s.Block(testkit::kSynonym, synonyms);
  // Group 0x0777 belongs to no word of the sample, so its only name is the fallback
  // vocgroup[1911].
  PutSaid(s, now, "s2.said.",
          {{"look", SaidTokens({SaidGroup(gLook)})},
           {"lookTree", SaidTokens({SaidGroup(gLook), SaidOp('/'), SaidGroup(gTree)})},
           {"openDoor", SaidTokens({SaidGroup(gOpen), SaidOp('['), SaidOp('/'), SaidGroup(gDoor),
                              SaidOp(']'), SaidOp('<'), SaidOp('('), SaidGroup(gGet),
                              SaidOp(','), SaidGroup(0x0777), SaidOp(')'), SaidOp('>')})},
           {"getAll", SaidTokens({SaidGroup(gGet), SaidOp('&'), SaidOp('#')})}});
  // The strings bring characters that are awkward in a listing, and an empty one that takes a
  // single byte. Code refers to hello, tab and quote; the others are there as data alone.
  PutStrings(s, now, "s2.str.",
             {{"hello", "Hello"},
              {"tab", "Tab\there"},
              {"newline", "Line\nbreak"},
              {"vtab", "Vertical\x0B" "tab"},
              {"quote", "Say \"hi\""},
              {"backslash", "C:\\SIERRA"},
              {"cr", "CR\rhere"},
              {"spare", ""}});
  Asm c;
  c.Mark("helper")  // called, not exported
      .Op("pushi", {1})
      .Op("ret");
  // Uses many instructions in byte and word forms, and lofsa and lofss with each kind of target:
  // strings, said specifications, locals, objects, a class and a code label. The locals operand is
  // 10 bytes, or five words, past the offset that Locals returned. Several numbers have no name on
  // purpose of coverage: selector 30 of 20, kernels 50 and 200 of 7, class 9 of 4.
  c.Mark("roomProc")  // exported #0 and #2
      .Op("link", {12})
      .Op("lea", {0x02, 3})
      .W("lea", {0x12, 27})
      .W("lofsa", {Absolute{o["s2.str.hello"]}})
      .W("lofss", {Absolute{o["s2.str.quote"]}})
      .W("lofsa", {Absolute{o["s2.said.lookTree"]}})
      .W("lofss", {Absolute{o["s2.said.openDoor"]}})
      .W("lofsa", {Absolute{static_cast<uint16_t>(o["s2.locals"] + 10)}})
      .W("lofsa", {Absolute{o["s2.ego"]}})
      .W("lofss", {Absolute{o["s2.tree"]}})
      .W("lofsa", {Absolute{static_cast<uint16_t>(o["s2.roomClass"] + 12)}})
      .W("lofsa", {Label{"loop"}})
      .Op("callk", {kDisplay, 2})
      .W("callk", {kLoad, 4})
      .Op("callk", {50, 0})
      .W("callk", {200, 2})
      .Op("callb", {1, 2})
      .W("callb", {0x100, 0})
      .Op("calle", {3, 0, 2})
      .W("calle", {1, 2, 4})
      .W("ldi", {0xFFFF})
      .Op("pushi", {sName})
      .Op("pushi", {30})
      .W("pushi", {sHandleEvent})
      .Op("push0").Op("push1").Op("push2").Op("pushSelf").Op("dup").Op("toss")
      .Op("bnot").Op("add").Op("sub").Op("mul").Op("div").Op("mod").Op("shr").Op("shl")
      .Op("xor").Op("and").Op("or").Op("neg").Op("not").Op("eq?").Op("ne?").Op("gt?")
      .Op("ge?").Op("lt?").Op("le?").Op("ugt?").Op("uge?").Op("ult?").Op("ule?")
      .Op("ldi", {0})
      .Op("sat", {0})
      .Mark("loop")
      .Op("+at", {0})
      .Op("ldi", {10})
      .Op("lt?")
      .Op("bt", {Label{"loop"}})
      .W("call", {Label{"helper"}, 0})
      .Op("bnt", {Label{"more"}})
      .Op("ret")
      .Mark("more")  // the branch to here keeps the procedure going past the ret above
      .Op("class", {cRoom})
      .Op("class", {9})
      .Op("super", {9, 2})
      .W("class", {cActor})
      .Op("selfID")
      .Op("ret");
  // The locals named here, 3, 4, 5, 6 and 27, decide where the unused runs in the table below
  // begin and end. Using another local would split those runs differently.
  c.Mark("localProc")  // exported #1
      .Op("lal", {3})
      .Op("sal", {4})
      .Op("lsl", {27})
      .Op("+al", {5})
      .Op("-ali", {6})
      .Op("lst", {0})
      .Op("lsp", {1})
      .Op("lsp", {0})
      .Op("lsg", {2})
      .Op("ssg", {10})
      .W("&rest", {2})
      .Op("ret");
  c.Mark("roomInit")
      .W("call", {Label{"roomProc"}, 0})
      .Op("callb", {0, 0})
      .Op("pushi", {sInit})
      .Op("push0")
      .Op("super", {cObj, 4})
      .Op("ret");
  // Said gets one argument, the address of a specification. When it returns zero, the branch skips
  // the Display call.
  c.Mark("roomHandleEvent")
      .Op("pushi", {1})
      .W("lofss", {Absolute{o["s2.said.look"]}})
      .Op("callk", {kSaid, 2})
      .Op("bnt", {Label{"notSaid"}})
      .Op("pushi", {1})
      .W("lofss", {Absolute{o["s2.str.tab"]}})
      .Op("callk", {kDisplay, 2})
      .Mark("notSaid")
      .Op("ret");
  // A switch on parameter 1: the value stays on the stack, dup copies it for each comparison, and
  // the toss at "endSwitch" removes it. Each way out must pass that label, or the value would be
  // left behind.
  c.Mark("roomChangeState")
      .Op("lsp", {1})
      .Op("dup")
      .Op("ldi", {0})
      .Op("eq?")
      .Op("bnt", {Label{"state1"}})
      .Op("pushi", {sCue})
      .Op("push0")
      .Op("self", {4})
      .Op("jmp", {Label{"endSwitch"}})
      .Mark("state1")
      .Op("dup")
      .Op("ldi", {1})
      .Op("eq?")
      .Op("bnt", {Label{"endSwitch"}})
      .W("call", {Label{"roomInit"}, 0})
      .Mark("endSwitch")
      .Op("toss")
      .Op("ret");
  c.Mark("egoDoit")
      .Op("pToa", {8})   // x, named through the class Actor
      .Op("pTos", {12})  // view
      .Op("pushi", {sCue})
      .Op("push0")
      .Op("send", {4})
      .Op("ret");
  // Actor's own properties start at 8, so cel, the fifth, is at 8 + 4 * 2 = 16.
  c.Mark("treeShow")
      .Op("dpToa", {16})  // cel
      .W("call", {Label{"roomHandleEvent"}, 0})
      .Op("ret");
  PutCode(s, now, "s2.", c,
          {"helper", "roomProc", "localProc", "roomInit", "roomHandleEvent", "roomChangeState",
           "egoDoit", "treeShow"});
  // Stored as returned, without the 12 bytes; roomProc adds them where it uses the key. The
  // objects below are stored with the 12 already added.
  now.Set("s2.roomClass",
          s.Class({"Room", cRoom, cObj, {0, 0, 0}, {sX, sY, sState},
                   {{sInit, o["s2.roomInit"]},
                    {sHandleEvent, o["s2.roomHandleEvent"]},
                    {sChangeState, o["s2.roomChangeState"]}}}));
  // The selector list is empty, as the object takes its properties from Actor. Its five values
  // follow Actor's order: x, y, view, loop, cel.
  now.Set("s2.ego", static_cast<uint16_t>(
                        s.Object({"ego", cActor, cActor, {0, 0, 100, 0, 0}, {},
                                  {{sDoit, o["s2.egoDoit"]}}}) + 12));
  now.Set("s2.tree", static_cast<uint16_t>(
                         s.Object({"tree", cActor, cActor, {10, 20, 100, 0, 0}, {},
                                   {{sShow, o["s2.treeShow"]}}}) + 12));
  s.Public({o["s2.roomProc"], o["s2.localProc"], o["s2.roomProc"]});
  // 70 locals; 3, 4, 5, 6 and 27 are referred to, so 7..26 form an array of exactly 20
  // values and 28..69 one of 42.
  std::vector<uint16_t> locals;
  for (uint16_t i = 0; i < 70; ++i) locals.push_back(static_cast<uint16_t>(i * 5 % 17));
  // Locals 7 and 28 are the first values of the two unused runs, and get values outside the 0 to
  // 16 that the loop produces.
  locals[7] = 0x00AB;
  locals[28] = 0x0C00;
  // Known only now, after the code that refers to it, so the first build has 0 there and the
  // second has the real offset.
  now.Set("s2.locals", s.Locals(locals));
  Bytes relocation;
  // One entry is announced and one follows, so the block keeps its size whatever offset roomProc
  // has.
  testkit::PutWord(relocation, 1);
  testkit::PutWord(relocation, o["s2.roomProc"]);
  s.Block(testkit::kRelocation, relocation);
  s.End();
  return s;
}

// ---- script 3: a room of class Room (in script 2) ----
inline ScriptBuilder Script3(const Offsets& prev, Offsets& now) {
  ScriptBuilder s;
  const Offsets& o = prev;
  PutSaid(s, now, "s3.said.", {{"lookDoor", SaidTokens({SaidGroup(gLook), SaidOp('/'), SaidGroup(gDoor)})}});
  PutStrings(s, now, "s3.str.", {{"door", "The door is shut."}});
  Asm c;
  // The calle goes to export 1 of script 2, localProc, with the string's address as its 2 bytes of
  // argument. Property 12 is state only because room3 is of class Room, whose definition is in
  // script 2.
  c.Mark("room3HandleEvent")
      .Op("pushi", {1})
      .W("lofss", {Absolute{o["s3.said.lookDoor"]}})
      .Op("callk", {kSaid, 2})
      .Op("bnt", {Label{"done"}})
      .W("lofsa", {Absolute{o["s3.str.door"]}})
      .Op("push")
      .Op("calle", {2, 1, 2})
      .W("lofsa", {Absolute{o["s3.room3"]}})
      .Mark("done")
      .Op("pToa", {12})  // state, named through the class Room
      .Op("ret");
  PutCode(s, now, "s3.", c, {"room3HandleEvent"});
  now.Set("s3.room3", static_cast<uint16_t>(
                          s.Object({"room3", cRoom, cRoom, {0, 0, 1}, {},
                                    {{sHandleEvent, o["s3.room3HandleEvent"]}}}) + 12));
  s.End();
  return s;
}

// Builds a script twice: the second build uses the offsets that the first one found.
template <typename Build>
Bytes BuildScript(Build build) {
  // `first` stays empty, so the first build has 0 for its references and serves just to fill
  // `second`. The second build puts those offsets into the bytes and records its own in `third`.
  // References use word operands, so a changed value does not change a size.
  Offsets first, second, third;
  build(first, second);
  const ScriptBuilder s = build(second, third);
  // Equal maps prove that the offsets written into the code are those of the final layout. A
  // difference means that some block changed size between the builds.
  if (second.at != third.at) throw std::logic_error("sample script layout is not stable");
  return s.File();
}

// Every file of the sample game, by file name.
inline std::map<std::string, Bytes> SampleGameFiles() {
  std::map<std::string, Bytes> files;
  // "look" stands before "lookup" in the same group, and the first word in file order names the
  // group, so 0x123 is shown as look.
  files["VOCAB.000"] = testkit::WordListFile(std::vector<std::pair<std::string, uint16_t>>{
      {"door", gDoor}, {"get", gGet}, {"look", gLook}, {"lookup", gLook}, {"open", gOpen},
      {"tree", gTree}});
  files["VOCAB.996"] = testkit::ClassTableFile(kClassScripts);
  files["VOCAB.997"] = testkit::SelectorFile(kSelectors);
  files["VOCAB.999"] = testkit::KernelFile(kKernels);
  files["script.000"] = BuildScript(Script0);
  files["script.001"] = BuildScript(Script1);
  files["script.002"] = BuildScript(Script2);
  files["script.003"] = BuildScript(Script3);
  return files;
}

// The whole game is built before the first write, so a layout error throws while the folder is
// still untouched.
inline void WriteSampleGame(const std::string& folder) {
  for (const auto& [name, bytes] : SampleGameFiles()) testkit::WriteFile(folder + "/" + name, bytes);
}

}  // namespace vl::sample
