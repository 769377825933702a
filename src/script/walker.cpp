#include "script/walker.hpp"

#include <algorithm>
#include <cctype>
#include <exception>
#include <new>

#include "base/format.hpp"
#include "bytecode/code_scan.hpp"
#include "bytecode/routine.hpp"
#include "script/sections.hpp"
#include "script/split_listing.hpp"

namespace vl {

int ScriptNumberFromPath(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
  int number = 0;
  for (size_t i = dot + 1; i < path.size() && std::isdigit(static_cast<unsigned char>(path[i])); ++i)
    number = number * 10 + (path[i] - '0');
  return number;
}

namespace {

// In both passes a block whose size does not carry the walk past its start ends the pass as
// if the data ended at the block's start, so a malformed size cannot make a pass loop.

void FirstPass(TScriptContext& ctx) {
  TScriptImage& im = ctx.image;
  while (im.cursor < im.dataSize && !im.listing.Cut()) {
    const uint16_t blockStart = im.cursor;
    im.blockType = im.ReadWord();
    if (im.blockType == btEnd) return;
    const uint16_t size = im.ReadWord();
    im.blockEnd = static_cast<uint16_t>(im.cursor + size - 4);
    if (im.blockEnd <= blockStart) return;
    const uint16_t body = im.cursor;
    switch (im.blockType) {
      case btObject:
        im.objects.push_back({im.Word(uint32_t{body} + 14), static_cast<uint16_t>(body + 8)});
        break;
      case btCode:
        if (im.codeStart == 0xFFFF) im.codeStart = body;
        im.codeMap.ClearRange(body, im.blockEnd);
        im.codeEnd = im.blockEnd;
        MarkLabelTargets(ctx, body, im.blockEnd);
        RegisterCodeBlock(ctx, body);
        break;
      case btSynonym:
        WriteSynonymDump(ctx);
        break;
      case btSaid:
        im.said = {body, im.blockEnd};
        WriteSaidSection(ctx);
        break;
      case btStrings:
        im.strings = {body, im.blockEnd};
        WriteStringSection(ctx);
        break;
      case btPublic:
        im.publics = {static_cast<uint16_t>(body + 2), im.blockEnd};
        break;
      case btLocal:
        im.locals = {body, im.blockEnd};
        im.localCount = im.blockEnd > body ? static_cast<uint16_t>((im.blockEnd - body + 1) / 2) : 0;
        break;
      case btTextflag:
        im.Write("(preload text)\n\n");
        break;
      default:
        break;
    }
    im.cursor = im.blockEnd;
  }
}

void ProcedureScan(TScriptContext& ctx) {
  TScriptImage& im = ctx.image;
  if (im.codeStart == 0xFFFF) return;
  im.cursor = im.codeStart;
  // The last 16 offsets before code end are never examined. Nothing past the script data
  // can start a procedure.
  while (static_cast<int>(im.cursor) < static_cast<int>(im.codeEnd) - 16 && im.cursor < im.dataSize &&
         !im.listing.Cut()) {
    if (im.codeMap.Test(im.cursor)) {
      // Claimed code is stepped over to the next offset the loop would look at.
      const int stop = std::min<int>(static_cast<int>(im.codeEnd) - 16, im.dataSize);
      im.cursor = static_cast<uint16_t>(im.codeMap.NextClear(im.cursor, static_cast<uint32_t>(stop)));
      continue;
    }
    for (uint32_t i = 0, entry = im.publics.start; entry < im.publics.end; ++i, entry += 2)
      if (im.Word(entry) == im.cursor) {
        const uint64_t number = im.listing.Put("//EXPORTED Procedure #").Offset();
        im.listing.Dec(i).MarkSince(number, mkExported, i);
        im.listing.Put('\n');
      }
    const uint64_t name = im.listing.Put("(procedure ").Offset();
    im.listing.Put("proc_").Hex(im.cursor, 4).MarkSince(name, mkProc, im.cursor);
    im.listing.Put('\n');
    DisassembleRoutine(ctx, 0, nullptr, false);
    im.Write(")\n\n");
    if (im.decodePosition <= im.cursor) break;  // cannot happen inside the data; never loop
    im.cursor = im.decodePosition;
  }
}

void EndBlockSteps(TScriptContext& ctx) {
  ProcedureScan(ctx);
  if (ctx.image.localCount != 0) WriteLocalSection(ctx);
  ctx.image.Write("(return)");
}

void SecondPass(TScriptContext& ctx, uint16_t startOffset) {
  TScriptImage& im = ctx.image;
  im.cursor = startOffset;
  while (im.cursor < im.dataSize && !im.listing.Cut()) {
    const uint16_t blockStart = im.cursor;
    im.blockType = im.ReadWord();
    if (im.blockType == btEnd) {
      EndBlockSteps(ctx);
      return;
    }
    if (im.blockType >= btTotalSegments) {
      im.listing.Printf("\nERROR: Segment<TOTAL_SEGMENTS: %d", im.blockType);
      return;
    }
    const uint16_t size = im.ReadWord();
    im.blockEnd = static_cast<uint16_t>(im.cursor + size - 4);
    if (im.blockEnd <= blockStart) return;
    if (im.blockType == btObject) WriteInstance(ctx);
    if (im.blockType == btClass) WriteClass(ctx);
    im.cursor = im.blockEnd;
  }
}

}  // namespace

bool OpenListing(TScriptContext& ctx, const std::string& listingPath, uint64_t limit) {
  std::string refusal;
  std::unique_ptr<TOutputSink> sink = ctx.run.CreateOutput(listingPath, &refusal);
  if (!sink) {
    // Kept as it is on purpose: the message ends in ".sca.sc!" (see ARCHITECTURE.md).
    ctx.run.ReportListingFailure(refusal.empty() ? "** Error: Unable To Open Output File: " + listingPath + ".sc!"
                                                 : "** Error: " + refusal + "!");
    // The script is walked all the same, its listing going nowhere: the global variables
    // it uses are marked for script 0, and it says what it would have said, so that the
    // other listings come out as in a run where this one was written.
  }
  const bool opened = sink != nullptr;
  if (!opened) sink = std::make_unique<TDiscardSink>();
  ctx.image.listing.Open(std::move(sink));
  ctx.image.listing.SetLimit(limit);
  return opened;
}

void CloseListing(TScriptContext& ctx, const std::string& listingPath, uint64_t limit, bool lost) {
  TTextWriter& listing = ctx.image.listing;
  if (!listing.Finish() && !lost)
    ctx.run.ReportListingFailure("** Error: Unable to write file " + listingPath + "!");
  if (listing.Cut() && !lost)
    ctx.run.ReportListingFailure(Format("** Warning: Listing %s cut short at its limit of %llu bytes!",
                                        listingPath.c_str(), static_cast<unsigned long long>(limit)));
}

void DisassembleScript(TScriptContext& ctx, const std::string& scriptPath,
                       const std::string& listingPath) {
  if (ctx.run.Generation.SplitScripts) {
    DisassembleSplitScript(ctx, scriptPath, listingPath);
    return;
  }
  TScriptImage& im = ctx.image;
  // The file is asked for by its name; the path is what messages show.
  const size_t slash = scriptPath.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? scriptPath : scriptPath.substr(slash + 1);
  auto script = ctx.run.ReadGameFile(name, kScriptFileLimit);
  if (!script) return;
  // Offsets cannot reach past 65,535 bytes of data: that much is listed, never a remainder
  // wrapped round to the start.
  if (script->length > kScriptFileLimit)
    ctx.run.AddMessage("** Warning: " + scriptPath +
                       " is longer than 65537 bytes; only its first 65537 are listed!");
  const uint64_t limit = ListingLimitOf(*script);
  const bool lost = !OpenListing(ctx, listingPath, limit);
  const TFinishOnThrow finishOnThrow{im.listing};
  im.Reset();
  // The data size is the file's length minus its 2-byte header, at most 65,535. It is
  // never more than the file holds: a file too short for its header has no data.
  try {
    if (script->bytes.size() >= 2) im.data.assign(script->bytes.begin() + 2, script->bytes.end());
  } catch (const std::bad_alloc&) {
    ctx.run.AddMessage("** Error: Unable To Allocate Memory for InBuf!");
    im.listing.Finish();
    return;
  }
  im.dataSize = static_cast<uint16_t>(im.data.size());
  im.scriptNumber = ScriptNumberFromPath(scriptPath);
  ctx.refs.local.ClearAll();
  ctx.superclass.Clear();  // no template is held over from another script, or another run

  im.listing.Put("(script ").Dec(im.scriptNumber).Put(")\n\n");
  const uint16_t startOffset = ctx.run.Generation.EarlyScripts ? 2 : 0;
  im.cursor = startOffset;
  FirstPass(ctx);
  SecondPass(ctx, startOffset);
  if (ctx.run.OnScriptWalked) ctx.run.OnScriptWalked(ctx, im.Bytes(), TByteView());

  im.data.clear();
  CloseListing(ctx, listingPath, limit, lost);
}

}  // namespace vl
