#pragma once
// A small reader for the Rich Text Format of the help page. It knows groups, bold and
// italic (\b \i \b0 \i0 \plain), colours (\colortbl and \cfN), sizes (\fsN), paragraphs
// (\par; \line and \tab within one), the escapes \'hh \\ \{ \} \~, and it skips the font
// table and every destination marked \* or known to hold no text. Every other control
// word is ignored. Characters are 8-bit and read as Latin-1. Any input, however broken,
// gives a document: unbalanced braces and cut-off escapes are passed over.
#include <QColor>
#include <QString>
#include <optional>
#include <string_view>
#include <vector>

class QTextDocument;

namespace vl::gui {

struct TRtfRun {
  QString Text;
  bool Bold = false;
  bool Italic = false;
  std::optional<QColor> Color;  // none: the view's text colour
  int HalfPoints = 24;          // the size in half points, as \fs gives it

  bool SameLook(const TRtfRun& other) const {
    return Bold == other.Bold && Italic == other.Italic && Color == other.Color &&
           HalfPoints == other.HalfPoints;
  }
};

struct TRtfParagraph {
  std::vector<TRtfRun> Runs;
  int HalfPoints = 24;  // the size of the paragraph mark (the height of an empty paragraph)

  QString PlainText() const;
};

struct TRtfDocument {
  std::vector<TRtfParagraph> Paragraphs;
};

TRtfDocument ReadRtf(std::string_view rtf);

// Replaces the content of `target` with the document. Fonts come from the target's
// default font; sizes, weights, slants and colours from the runs.
void RenderRtf(const TRtfDocument& document, QTextDocument& target);

}  // namespace vl::gui
