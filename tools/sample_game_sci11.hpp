#pragma once
// The split-script twin of the sample game ("1.001.000+"): the same classes, objects and
// routines, each script as a script and a heap resource, shipped packed (an SCI1.1 map and
// volume, one resource DCL-imploded). With `sci2` the scripts are those of the 32-bit twin
// (tools/sample_game_sci2.hpp): two-byte frames, the name selector 0x20, one frame of 256.
// The make_sample tool writes it to samples/game-sci11; the golden tests regenerate it and compare.
#include <cstdio>
#include <map>
#include <string>

#include "testkit/package_writer.hpp"
#include "testkit/split_builder.hpp"
#include "tools/sample_game.hpp"

namespace vl::sample {

using testkit::ExportCode;
using testkit::ExportObject;
using testkit::SplitObject;
using testkit::SplitScriptBuilder;

// Pads to at least three digits, so ("heap.", 4) gives "heap.004". The buffer holds 31 characters
// and a longer result is cut, so keep stems short.
inline std::string Format3(const char* stem, unsigned n) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%03u", stem, n);
  return text;
}

// The selector of an object's ninth word, `name`: 0x20 in the 32-bit generations' vocabularies.
constexpr uint16_t kSci2NameSelector = 0x20;
constexpr uint16_t NameSelector(bool sci2) { return sci2 ? kSci2NameSelector : uint16_t{sName}; }

// Property byte offsets from a record's first word: the nine fixed words, then the rest.
constexpr int PropertyAt(int index) { return 2 * index; }
// Offsets count two bytes a word: x is PropertyAt(9) = 18, y is 20, and the third own property
// (view in Actor, state in Game and Room) is 22.
constexpr int kFirstOwnProperty = 9;

inline std::map<uint16_t, std::string> SplitSelectorNames() {
  std::map<uint16_t, std::string> names;
  for (size_t i = 0; i < kSelectors.size(); ++i) names[static_cast<uint16_t>(i)] = kSelectors[i];
  // These names go in at 0x1000 to 0x1007, apart from the selectors numbered by their place in
  // kSelectors. The loop bound 8 must equal the number of names here.
  const char* fixed[] = {"-objID-", "-size-", "-propDict-", "-methDict-", "-classScript-", "-species-", "-super-",
                         "-info-"};
  for (uint16_t i = 0; i < 8; ++i) names[static_cast<uint16_t>(0x1000 + i)] = fixed[i];
  return names;
}

// ---- script 0: the game class and object, the globals ----
inline testkit::SplitFiles SplitScript0(bool sci2 = false) {
  SplitScriptBuilder s;
  s.Local(0);
  s.LocalString("title");  // global 1 holds the title
  s.Local(0xFFFF);
  for (uint16_t i = 3; i < 12; ++i) s.Local(static_cast<uint16_t>(i * 7 % 23));
  s.String("title", "Vesperline Sample Quest");
  s.String("score", "Score: %d of %d");
  s.Object({"Game", true, cGame, cObj, 0, NameSelector(sci2), {0, 0, 0}, {sX, sY, sState}, {},
            {{sInit, "gameInit"}, {sDoit, "gameDoit"}}});
  s.Object({"theGame", false, 0, cGame, 0, 0, {0, 0, 1}, {}, {}, {{sInit, "theGameInit"}}});
  s.Export(ExportCode{"addScore"});
  s.Export(ExportObject{"theGame"});
  s.Export(ExportCode{"random"});
  Asm c;
  c.WideFrames(sci2);
  c.Mark("addScore")
      .Op("link", {1})
      .Op("lap", {0})
      .Op("bnt", {Label{"noPoints"}})
      .Op("lap", {1})
      .Op("sat", {0})
      .Op("lal", {0})
      .Op("lat", {0})
      .Op("add")
      .Op("sal", {0})
      .Op("+sl", {2})
      .Op("lag", {3})
      .Mark("noPoints")
      .Op("pushi", {3})
      .W("lofss", {s.HeapOffset("score")})
      .Op("lsl", {0})
      .Op("lsg", {1})
      .Op("callk", {kDisplay, 6})
      .Op("ret");
  c.Mark("random")
      .Op("pushi", {2})
      .Op("lsp", {1})
      .Op("lsp", {2})
      .Op("callk", {kRandom, 4})
      .Op("ret");
  c.Mark("gameInit")
      .Op("pushi", {sInit})
      .Op("push0")
      .Op("super", {cObj, 4})
      .Op("push1")
      .Op("pushi", {10})
      .W("call", {Label{"addScore"}, 2})
      .W("lofsa", {s.HeapOffset("title")})
      .Op("ret");
  c.Mark("gameDoit")
      .Op("pushi", {sDoit})
      .Op("push0")
      .Op("lag", {5})
      .Op("send", {4})
      .W("call", {Label{"gameInit"}, 0})
      .Op("pToa", {PropertyAt(kFirstOwnProperty + 2)})  // state
      .Op("ret");
  c.Mark("theGameInit")
      .Op("pToa", {PropertyAt(kFirstOwnProperty)})  // x, named through the class Game
      .W("lofsa", {s.HeapOffset("theGame")})
      .Op("ret");
  s.Code(c);
  return s.Build();
}

// ---- script 1: the base classes Obj and Actor ----
inline testkit::SplitFiles SplitScript1(bool sci2 = false) {
  SplitScriptBuilder s;
  s.Local(3);
  s.Local(0x20);
  s.Object({"Obj", true, cObj, 0xFFFF, 0, NameSelector(sci2), {0, 0}, {sX, sY}, {},
            {{sInit, "objInit"}, {sDispose, "objDispose"}, {sShow, "objShow"}}});
  s.Object({"Actor", true, cActor, cObj, 0, NameSelector(sci2), {0, 0, 100, 0, 0}, {sX, sY, sView, sLoop, sCel}, {},
            {{sInit, "actorInit"}, {sDoit, "actorDoit"}, {sCue, "actorCue"}}});
  s.Export(ExportCode{"clamp"});
  Asm c;
  c.WideFrames(sci2);
  c.Mark("orphan")  // nothing calls it: listed with a remark
      .Op("push0")
      .Op("ret");
  c.Mark("clamp")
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
      .Op("ret");
  c.Mark("objInit").Op("pushi", {sShow}).Op("push0").Op("self", {4}).Op("ret");
  c.Mark("objDispose")
      .Op("push1")
      .Op("pushSelf")
      .W("call", {Label{"clamp"}, 2})
      .Op("pushi", {sDispose})
      .Op("push0")
      .Op("&rest", {1})
      .Op("self", {4})
      .Op("ret");
  c.Mark("objShow")
      .Op("pToa", {PropertyAt(kFirstOwnProperty)})
      .Op("pTos", {PropertyAt(kFirstOwnProperty + 1)})
      .Op("ipToa", {PropertyAt(kFirstOwnProperty)})
      .Op("dpToa", {PropertyAt(kFirstOwnProperty + 1)})
      .Op("ipTos", {PropertyAt(8)})  // name
      .Op("dpTos", {PropertyAt(5)})  // -script-
      .Op("aTop", {PropertyAt(0)})
      .Op("sTop", {PropertyAt(kFirstOwnProperty + 2)})  // past Obj's list
      .Op("pToa", {-2})
      .Op("pToa", {7})
      .W("call", {Label{"objDispose"}, 0})
      .Op("ret");
  c.Mark("actorInit")
      .Op("pushi", {sInit})
      .Op("push0")
      .Op("super", {cObj, 4})
      .Op("class", {cActor})
      .Op("push")
      .Op("ret");
  c.Mark("actorDoit")
      .W("call", {Label{"objInit"}, 0})
      .W("call", {Label{"clamp"}, 0})
      .Op("lag", {5})
      .Op("sag", {6})
      .Op("+ag", {7})
      .Op("-sg", {8})
      .Op("lsgi", {5})
      .W("calle", {0, 0, 2})
      .Op("callb", {2, 0})
      .Op("lsl", {1})
      .Op("pToa", {PropertyAt(kFirstOwnProperty + 2)})  // view
      .Op("ret");
  c.Mark("actorCue").Op("selfID").Op("push").Op("pToa", {PropertyAt(kFirstOwnProperty + 4)}).Op("ret");
  s.Code(c);
  return s.Build();
}

// ---- script 2: a room class, two actors of a class from another script, every kind of data ----
inline testkit::SplitFiles SplitScript2(bool sci2 = false) {
  SplitScriptBuilder s;
  for (uint16_t i = 0; i < 30; ++i) {
    if (i == 9) s.LocalString("door");
    else s.Local(static_cast<uint16_t>(i * 5 % 17 + (i == 7 ? 0xA0 : 0)));
  }
  s.String("hello", "Hello");
  s.String("tab", "Tab\there");
  s.String("quote", "Say \"hi\"\\now\nplease\x0B");
  s.String("door", "The door is shut.");
  s.Object({"Room", true, cRoom, cObj, 0, NameSelector(sci2), {0, 0, 0}, {sX, sY, sState}, {}, {
            {sInit, "roomInit"}, {sHandleEvent, "roomHandleEvent"}, {sChangeState, "roomChangeState"}}});
  s.Object({"ego", false, 0, cActor, 0, 0, {0, 0, 100, 0, 0}, {}, {}, {{sDoit, "egoDoit"}}});
  s.Object({"tree", false, 0, cActor, 0, 0, {10, 20, 100, 0, 0}, {}, {}, {{sShow, "treeShow"}}});
  s.Export(ExportCode{"roomProc"});
  s.Export(ExportCode{"localProc"});
  s.Export(ExportCode{"roomProc"});
  Asm c;
  c.WideFrames(sci2);
  c.Mark("helper").Op("pushi", {1});
  if (sci2) c.Op("callk", {kDisplay, 256});  // a frame whose low byte is 0
  c.Op("ret");
  c.Mark("roomProc")
      .Op("link", {12})
      .Op("lea", {0x02, 3})
      .W("lofsa", {s.HeapOffset("hello")})
      .W("lofss", {s.HeapOffset("quote")})
      .W("lofsa", {s.HeapOffset("ego")})
      .W("lofss", {s.HeapOffset("tree")})
      .W("lofsa", {s.HeapOffset("Room")})
      .Op("callk", {kDisplay, 2})
      .W("callk", {200, 2})
      .Op("callb", {0, 2})
      .Op("callb", {1, 0})
      .W("calle", {1, 0, 4})
      .W("calle", {7, 3, 0})
      .W("ldi", {0xFFFF})
      .Op("pushi", {NameSelector(sci2)})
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
      .Mark("more")
      .Op("class", {cRoom})
      .Op("class", {9})
      .Op("super", {9, 2})
      .Op("ret");
  c.Mark("localProc")
      .Op("lal", {3})
      .Op("sal", {4})
      .Op("lsl", {27})
      .Op("+al", {5})
      .Op("-ali", {6})
      .Op("lsg", {2})
      .W("&rest", {2})
      .Op("ret");
  c.Mark("roomInit")
      .W("call", {Label{"roomProc"}, 0})
      .Op("pushi", {sInit})
      .Op("push0")
      .Op("super", {cObj, 4})
      .Op("ret");
  c.Mark("roomHandleEvent")
      .Op("pushi", {1})
      .W("lofss", {s.HeapOffset("tab")})
      .Op("callk", {kDisplay, 2})
      .Op("ret");
  c.Mark("roomChangeState")
      .Op("lsp", {1})
      .Op("dup")
      .Op("ldi", {0})
      .Op("eq?")
      .Op("bnt", {Label{"endSwitch"}})
      .Op("pushi", {sCue})
      .Op("push0")
      .Op("self", {4})
      .Mark("endSwitch")
      .Op("toss")
      .Op("pToa", {PropertyAt(kFirstOwnProperty + 2)})  // state
      .Op("ret");
  c.Mark("egoDoit")
      .Op("pToa", {PropertyAt(kFirstOwnProperty)})      // x, named through the class Actor
      .Op("pTos", {PropertyAt(kFirstOwnProperty + 2)})  // view
      .Op("ret");
  c.Mark("treeShow")
      .Op("dpToa", {PropertyAt(kFirstOwnProperty + 4)})  // cel
      .W("call", {Label{"roomHandleEvent"}, 0})
      .Op("ret");
  s.Code(c);
  return s.Build();
}

// ---- script 3: a room of class Room (in script 2), exported as an object ----
inline testkit::SplitFiles SplitScript3(bool sci2 = false) {
  SplitScriptBuilder s;
  s.String("door", "The door is shut.");
  s.Object({"room3", false, 0, cRoom, 0, 0, {0, 0, 1}, {}, {}, {{sHandleEvent, "room3HandleEvent"}}});
  s.Export(ExportObject{"room3"});
  Asm c;
  c.WideFrames(sci2);
  c.Mark("room3HandleEvent")
      .W("lofsa", {s.HeapOffset("door")})
      .Op("push")
      .W("calle", {2, 1, 2})
      .W("lofsa", {s.HeapOffset("room3")})
      .Op("pToa", {PropertyAt(kFirstOwnProperty + 2)})  // state, named through the class Room
      .Op("ret");
  s.Code(c);
  return s.Build();
}

// ---- heap 4: data of no script ----
inline testkit::SplitFiles SplitHeap4() {
  SplitScriptBuilder s;
  s.Local(1);
  s.LocalString("note");
  s.String("note", "A heap of its own");
  return s.Build();
}

// Every file of the twin as extracted, by file name.
inline std::map<std::string, Bytes> SplitSampleFiles() {
  std::map<std::string, Bytes> files;
  files["VOCAB.996"] = testkit::ClassTableFile(kClassScripts);
  files["VOCAB.997"] = testkit::SelectorFileSplit(SplitSelectorNames());
  files["VOCAB.999"] = testkit::KernelFile(kKernels);
  const testkit::SplitFiles scripts[] = {SplitScript0(), SplitScript1(), SplitScript2(), SplitScript3()};
  // The bound must match the scripts array, whose order gives each script its number.
  for (unsigned n = 0; n < 4; ++n) {
    files[Format3("script.", n)] = scripts[n].script;
    files[Format3("heap.", n)] = scripts[n].heap;
  }
  // Only the heap half is kept, so resource 4 has no script file.
  files["heap.004"] = SplitHeap4().heap;
  return files;
}

// The twin as shipped: one SCI1.1 map and volume, script 2 DCL-imploded (method 20).
inline testkit::Package SplitSamplePackage() {
  testkit::PackageSpec spec;
  spec.layout = testkit::MapLayout::Sci11;
  // The map iterates in name order, VOCAB first, then heap, then script, so the resources are
  // added in the same order on each run.
  for (const auto& [name, bytes] : SplitSampleFiles()) {
    testkit::PackedResource r = testkit::ResourceOfFile(name, bytes, testkit::Method::Stored);
    // Matches the exact name Format3 makes. If the naming changes, no resource is imploded and
    // nothing reports it.
    if (name == "script.002") {
      r.method = testkit::Method::Dcl;
      r.methodNumber = 20;
    }
    spec.resources.push_back(r);
  }
  return testkit::BuildPackage(spec);
}

inline void WriteSplitSampleGame(const std::string& folder) { testkit::WritePackage(folder, SplitSamplePackage()); }

}  // namespace vl::sample
