/*
 * Turns RTF text into paragraphs of uniformly styled runs, then writes those into a QTextDocument.
 * The parser makes one pass over the bytes: braces save and restore the group state, backslashes
 * lead to control words or symbols, and everything else goes to Character, which drops it, reads
 * it as part of the colour table or adds it to the open paragraph. Colours are looked up as each
 * character arrives, so the colour table has to precede the text that uses it. Rendering needs
 * only the finished paragraphs, not the RTF.
 */
#include "app/gui/rtf_reader.hpp"

#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <array>

namespace vl::gui {
namespace {

enum TDestination { dsText, dsSkip, dsColorTable };

struct TCharLook {
  bool Bold = false;
  bool Italic = false;
  int ColorIndex = 0;  // 0: automatic
  int HalfPoints = 24;
};

// What a brace saves and restores. A nested group starts as a copy of its parent, so everything
// inside a skipped group is skipped too, and the closing brace ends both the skipping and any
// change of look.
struct TGroupState {
  TCharLook Look;
  TDestination Destination = dsText;
};

// Destinations that hold no text of the document.
constexpr std::array<std::string_view, 22> kSkippedDestinations = {
    "fonttbl",   "filetbl", "stylesheet", "info",     "pict",      "header",
    "headerl",   "headerr", "headerf",    "footer",   "footerl",   "footerr",
    "footerf",   "object",  "fldinst",    "listtable", "listoverridetable",
    "revtbl",    "rsidtbl", "generator",  "xmlnstbl", "themedata"};

constexpr int kMaxHalfPoints = 3276;  // larger sizes are taken as this one
// Nine digits give at most 999999999, which fits in an int, so neither the sum nor its negation
// can overflow.
constexpr int kMaxParameterDigits = 9;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class TRtfParser {
 public:
  explicit TRtfParser(std::string_view rtf) : rtf_(rtf) {}

  TRtfDocument Parse() {
    while (pos_ < rtf_.size()) {
      const char c = rtf_[pos_++];
      switch (c) {
        case '{':
          stack_.push_back(state_);
          break;
        case '}':
          // A closing brace without an opening one leaves the state as it is.
          if (!stack_.empty()) {
            state_ = stack_.back();
            stack_.pop_back();
          }
          break;
        case '\\':
          ReadControl();
          break;
        case '\r':
        case '\n':
          break;
        default:
          Character(static_cast<unsigned char>(c));
          break;
      }
    }
    // Text after the last \par still forms a paragraph, but a final \par does not add an empty
    // one: "a\par" gives one paragraph, "a\par\par" gives two.
    if (!paragraph_.Runs.empty()) EndParagraph();
    // The result is moved out, so a parser is good for one Parse only.
    return std::move(document_);
  }

 private:
  void ReadControl() {
    if (pos_ >= rtf_.size()) return;  // a lone backslash at the very end
    const char c = rtf_[pos_];
    if (!IsLetter(c)) {
      ++pos_;
      ControlSymbol(c);
      return;
    }
    const size_t wordStart = pos_;
    while (pos_ < rtf_.size() && IsLetter(rtf_[pos_])) ++pos_;
    const std::string_view word = rtf_.substr(wordStart, pos_ - wordStart);

    std::optional<int> parameter;
    bool negative = false;
    // The minus counts only when a digit follows; otherwise it stays in the input and is read as
    // text.
    if (pos_ < rtf_.size() && rtf_[pos_] == '-' && pos_ + 1 < rtf_.size() &&
        IsDigit(rtf_[pos_ + 1])) {
      negative = true;
      ++pos_;
    }
    if (pos_ < rtf_.size() && IsDigit(rtf_[pos_])) {
      int value = 0;
      int digits = 0;
      while (pos_ < rtf_.size() && IsDigit(rtf_[pos_])) {
        // Digits past the ninth are consumed but not counted, so they do not turn up as text:
        // \fs12345678901 reads as 123456789, which is then capped at 3276.
        if (digits++ < kMaxParameterDigits) value = value * 10 + (rtf_[pos_] - '0');
        ++pos_;
      }
      parameter = negative ? -value : value;
    }
    if (pos_ < rtf_.size() && rtf_[pos_] == ' ') ++pos_;  // the delimiter belongs to the word
    ControlWord(word, parameter);
  }

  void ControlSymbol(char c) {
    switch (c) {
      case '\'': {
        if (pos_ + 1 >= rtf_.size()) {
          pos_ = rtf_.size();
          return;
        }
        const int high = HexValue(rtf_[pos_]);
        const int low = HexValue(rtf_[pos_ + 1]);
        // Only the backslash and the quote are dropped here, since pos_ has not moved past the two
        // characters. A valid \'e9 gives 14 * 16 + 9 = 233, the Latin-1 e with an acute accent.
        if (high < 0 || low < 0) return;  // not an escape: the text goes on as it is
        pos_ += 2;
        Character(static_cast<unsigned char>(high * 16 + low));
        return;
      }
      case '*':
        // Lasts until the enclosing group closes, so the destination's own word and text are both
        // ignored.
        state_.Destination = dsSkip;
        return;
      case '\\':
      case '{':
      case '}':
        Character(static_cast<unsigned char>(c));
        return;
      case '~':
        Character(0xA0);
        return;
      case '_':
        Character('-');
        return;
      case '\r':
      case '\n':
        ControlWord("par", std::nullopt);
        return;
      default:
        return;  // \- and every other symbol: nothing to show
    }
  }

  void ControlWord(std::string_view word, std::optional<int> parameter) {
    // This test comes first so that a word inside skipped content, such as a \par in a header,
    // cannot touch the document.
    if (state_.Destination == dsSkip) return;
    if (state_.Destination == dsColorTable) {
      const int value = std::clamp(parameter.value_or(0), 0, 255);
      if (word == "red") {
        pendingColor_.setRed(value);
      } else if (word == "green") {
        pendingColor_.setGreen(value);
      } else if (word == "blue") {
        pendingColor_.setBlue(value);
      } else {
        return;
      }
      pendingColorSet_ = true;
      return;
    }
    if (std::find(kSkippedDestinations.begin(), kSkippedDestinations.end(), word) !=
        kSkippedDestinations.end()) {
      state_.Destination = dsSkip;
      return;
    }
    TCharLook& look = state_.Look;
    if (word == "colortbl") {
      state_.Destination = dsColorTable;
      colors_.clear();
      pendingColor_ = QColor(0, 0, 0);
      pendingColorSet_ = false;
    } else if (word == "b") {
      look.Bold = parameter.value_or(1) != 0;
    } else if (word == "i") {
      look.Italic = parameter.value_or(1) != 0;
    } else if (word == "plain") {
      // Resets the colour and the size as well as bold and italic.
      look = TCharLook{};
    } else if (word == "cf") {
      look.ColorIndex = std::max(parameter.value_or(0), 0);
    } else if (word == "fs") {
      // A missing, zero or negative size keeps the current one.
      if (parameter && *parameter > 0) look.HalfPoints = std::min(*parameter, kMaxHalfPoints);
    } else if (word == "par") {
      EndParagraph();
    } else if (word == "line") {
      Character(0x2028);
    } else if (word == "tab") {
      Character('\t');
    }
  }

  void Character(char32_t c) {
    if (state_.Destination == dsSkip) return;
    if (state_.Destination == dsColorTable) {
      if (c == ';') {
        // Each semicolon closes one entry, even an empty one, which keeps positions in step with
        // \cfN. In {\colortbl;\red255\green0\blue0;} entry 0 is empty and entry 1 is red, so \cf1
        // gives red.
        colors_.push_back(pendingColorSet_ ? std::optional<QColor>(pendingColor_) : std::nullopt);
        pendingColor_ = QColor(0, 0, 0);
        pendingColorSet_ = false;
      }
      return;
    }
    TRtfRun look;
    look.Bold = state_.Look.Bold;
    look.Italic = state_.Look.Italic;
    look.HalfPoints = state_.Look.HalfPoints;
    const int index = state_.Look.ColorIndex;
    // Index 0 and numbers past the end of the table leave the run without a colour.
    if (index > 0 && static_cast<size_t>(index) < colors_.size()) look.Color = colors_[index];
    // A new run starts only when the look changes, so control words that alter nothing do not
    // split the text.
    if (paragraph_.Runs.empty() || !paragraph_.Runs.back().SameLook(look))
      paragraph_.Runs.push_back(look);
    paragraph_.Runs.back().Text += QChar(static_cast<char16_t>(c));
  }

  void EndParagraph() {
    // The mark takes the size in force when the paragraph ends, which may differ from that of its
    // runs.
    paragraph_.HalfPoints = state_.Look.HalfPoints;
    document_.Paragraphs.push_back(std::move(paragraph_));
    paragraph_ = TRtfParagraph{};
  }

  // A view, not a copy: the caller's text must outlive the parser. The finished document holds its
  // own strings.
  std::string_view rtf_;
  size_t pos_ = 0;
  TGroupState state_;
  std::vector<TGroupState> stack_;
  std::vector<std::optional<QColor>> colors_;
  QColor pendingColor_{0, 0, 0};
  bool pendingColorSet_ = false;
  TRtfParagraph paragraph_;
  TRtfDocument document_;
};

}  // namespace

QString TRtfParagraph::PlainText() const {
  QString text;
  for (const TRtfRun& run : Runs) text += run.Text;
  return text;
}

TRtfDocument ReadRtf(std::string_view rtf) { return TRtfParser(rtf).Parse(); }

void RenderRtf(const TRtfDocument& document, QTextDocument& target) {
  target.clear();
  QTextCursor cursor(&target);
  bool first = true;
  for (const TRtfParagraph& paragraph : document.Paragraphs) {
    QTextCharFormat mark;
    mark.setFontPointSize(paragraph.HalfPoints / 2.0);
    // A cleared document still has one empty block. The first paragraph fills it; inserting a
    // block there would leave a blank line on top.
    if (first) {
      cursor.setBlockCharFormat(mark);
      first = false;
    } else {
      cursor.insertBlock(QTextBlockFormat(), mark);
    }
    for (const TRtfRun& run : paragraph.Runs) {
      QTextCharFormat format;
      format.setFontWeight(run.Bold ? QFont::Bold : QFont::Normal);
      format.setFontItalic(run.Italic);
      format.setFontPointSize(run.HalfPoints / 2.0);
      if (run.Color) format.setForeground(*run.Color);
      cursor.insertText(run.Text, format);
    }
  }
}

}  // namespace vl::gui
