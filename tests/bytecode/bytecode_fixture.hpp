#pragma once
// A script image built in memory for the decoder, the code scanner and the annotator: a
// small vocabulary, code placed by the assembler at chosen offsets, and the listing
// captured from a temporary file.
#include <gtest/gtest.h>

#include <memory>

#include "platform/files.hpp"

#include <algorithm>
#include <string>

#include "bytecode/annotate.hpp"
#include "bytecode/code_scan.hpp"
#include "bytecode/decode.hpp"
#include "bytecode/instruction_text.hpp"
#include "bytecode/routine.hpp"
#include "platform/files.hpp"
#include "support/game_dir.hpp"
#include "support/text_forms.hpp"

namespace vl::test {

using testkit::Absolute;
using testkit::Asm;
using testkit::Label;

struct BytecodeFixture : ::testing::Test {
  std::string written;  // the listing in memory; outlives the image that writes it
  GameDir dir;
  TRunContext run;
  TVocabTables vocab;
  TReferenceLists refs;
  TScriptImage image;
  TSuperclassTemplate superclass;
  TScriptContext ctx{run, vocab, refs, image, superclass};
  LiveFolderSource source{dir.Path()};

  void SetUp() override {
    run.GameDirectory = run.OutputDirectory = dir.Path();
    run.Source = &source;
    run.OpenOutput = platform::CreateFileOutput;
    vocab.selectors = {"species", "superClass", "-info-", "name", "x", "y", "view", "loop"};
    vocab.kernels = {"Load", "UnLoad", "DrawPic"};
    vocab.words = {{0x102, "look"}, {0x304, "tree"}};
    vocab.classes.assign(3, TClassEntry{});
    vocab.classes[0].name = "Obj";
    vocab.classes[2].name = "Actor";
    image.Reset();
    image.scriptNumber = 12;
    StartListing();
  }

  // Starts a new listing in memory.
  void StartListing() {
    written.clear();
    image.listing.Open(std::make_unique<TStringSink>(written));
  }

  // Makes the script data `size` bytes long (new bytes are 0).
  void Resize(uint32_t size) {
    image.data.resize(size);
    image.dataSize = static_cast<uint16_t>(size);
  }

  // Copies bytes into the data at `at`, growing it when needed.
  void Put(uint16_t at, const testkit::Bytes& bytes) {
    if (at + bytes.size() > image.data.size()) Resize(static_cast<uint32_t>(at + bytes.size()));
    std::copy(bytes.begin(), bytes.end(), image.data.begin() + at);
  }

  // Places code at `at` and returns the offset just past it.
  uint16_t PutCode(uint16_t at, const Asm& code) {
    const testkit::Bytes bytes = code.Assemble(at);
    Put(at, bytes);
    return static_cast<uint16_t>(at + bytes.size());
  }

  // Declares [start, end) a code block as the walker's first pass does: code range, code
  // map, label targets and routine table.
  void AddCodeBlock(uint16_t start, uint16_t end) {
    if (image.codeStart == 0xFFFF) image.codeStart = start;
    image.codeEnd = end;
    for (uint32_t o = start; o < end; ++o) image.codeMap.Clear(static_cast<uint16_t>(o));
    MarkLabelTargets(ctx, start, end);
    RegisterCodeBlock(ctx, start);
  }

  // The text of the instruction at `at`.
  std::string TextAt(uint16_t at, const TObjectRecord* owner = nullptr, bool isInstance = false) {
    return InstructionText(ctx, DecodeInstruction(image.Bytes(), at), owner, isInstance);
  }

  // Decodes the procedure at `at`.
  void Procedure(uint16_t at) {
    image.cursor = at;
    DisassembleRoutine(ctx, 0, nullptr, false);
  }

  // Everything written to the listing so far; the listing is closed.
  std::string Listing() {
    EXPECT_TRUE(image.listing.Finish());
    return written;
  }
};

}  // namespace vl::test
