#include "site/listing_reader.hpp"

#include <algorithm>
#include <utility>

#include "site/page_parts.hpp"

namespace vl::site {

using sv = std::string_view;

void TListingReader::Read(std::string_view text, const TGameTextLines* gameText) {
  facts_->size = text.size();
  if (gameText && gameText->TooMany()) return;
  const bool check = gameText && !gameText->Empty();
  const auto lineEnd = [&](size_t from) {
    const size_t end = text.find('\n', from);
    return end == sv::npos ? text.size() : end;
  };
  for (size_t start = 0; start < text.size();) {
    size_t end = lineEnd(start);
    bool joined = false;
    while (check && end < text.size()) {
      const size_t next = lineEnd(end + 1);
      if (!gameText->Continues(text, end + 1, next)) break;
      end = next;
      joined = true;
    }
    lineStart_ = start;
    if (joined) {
      joined_.assign(text.substr(start, end - start));
      std::replace(joined_.begin(), joined_.end(), '\n', ' ');
      Line(joined_);
    } else {
      Line(text.substr(start, end - start));
    }
    start = end + 1;
  }
}

std::unique_ptr<TListingFacts> TListingReader::Finish() {
  auto& anchors = facts_->anchors;
  std::sort(anchors.begin(), anchors.end());
  const auto unique = std::unique(anchors.begin(), anchors.end());
  facts_->repeatedAnchors = unique != anchors.end();
  anchors.erase(unique, anchors.end());
  return std::move(facts_);
}

void TListingReader::Line(std::string_view text) {
  TListingFacts& facts = *facts_;
  if (text.starts_with("//EXPORTED Procedure #")) {
    uint32_t n = 0;
    bool ok = text.size() > 22;
    for (size_t i = 22; i < text.size() && ok; ++i) {
      ok = text[i] >= '0' && text[i] <= '9' && n < 100000;
      n = n * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    if (ok) pendingExports_.push_back(n);
    return;
  }
  line_.clear();
  ScanLine(text, state_, line_);
  for (const TMark& m : line_) {
    const sv marked = text.substr(m.begin, m.end - m.begin);
    // The property lines of an object repeat its class's: a link on each of them (a third
    // of a game's references) would only say again what the class's lines say.
    if (m.kind == mkSelector && m.extra == 3 && decl_ && !facts.decls.back().isClass) continue;
    PutMark(facts.marks, lastEnd_, lineStart_ + m.begin, lineStart_ + m.end, m);
    switch (m.kind) {
      case mkProc:
        for (uint32_t e : pendingExports_) facts.exports.emplace(e, m.value);
        facts.procedures.push_back(m.value);
        routine_ = AnchorId(mkProc, m.value);
        decl_ = false;
        break;
      case mkMethod: routine_ = AnchorId(mkMethod, m.value); break;
      case mkLocal:
        for (uint32_t s = 1; s < m.extra && m.value + s <= 0xFFFF; ++s)
          facts.anchors.push_back(TListingFacts::Key(mkLocal, m.value + s));
        break;
      case mkString: {
        // The string's text as the line shows it, for the search.
        const sv rest = text.substr(m.end);
        facts.strings.emplace_back(m.value, rest.size() >= 3 ? rest.substr(2, rest.size() - 3) : sv{});
        break;
      }
      case mkDecl:
        facts.decls.emplace_back();
        facts.decls.back().isClass = m.extra != 0;
        facts.decls.back().name.assign(marked);
        decl_ = true;
        if (!facts.decls.back().isClass) facts.instances.emplace(facts.decls.back().name, m.value);
        break;
      case mkClassRef:
        if (decl_ && text.starts_with("(")) facts.decls.back().super.assign(marked);
        break;
      case mkSelector:
        if (m.extra >= 2 && decl_) {
          facts.decls.back().selectors.append(1, m.extra == 2 ? 'm' : 'p').append(marked).push_back('\n');
        }
        if (m.extra == 1) KeepOnce(facts.sends, seenSends_, marked);
        break;
      case mkKernel: facts.kernelCalls.emplace_back(marked, routine_); break;
      case mkGlobal: {
        auto [it, fresh] = facts.globals.try_emplace(m.value, m.extra, routine_);
        if (!fresh) it->second.first |= m.extra;
        break;
      }
      default: break;
    }
    if (IsPlace(m.kind)) facts.anchors.push_back(TListingFacts::Key(m.kind, m.value));
  }
  pendingExports_.clear();
}

void TListingReader::KeepOnce(TText& list, TNameTable& seen, std::string_view name) {
  // A listing names few selectors, most many times over; names longer than the table
  // keeps are kept every time.
  const uint64_t hash = HashName(name);
  if (seen.Find(name, hash, list.data()) != TNameTable::kNone) return;
  if (list.size() <= UINT32_MAX && name.size() <= UINT32_MAX) seen.Add(hash, list.size(), name.size(), 0);
  list.append(name).push_back('\n');
}

}  // namespace vl::site
