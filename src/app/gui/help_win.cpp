/*
 * Builds the help window and fills its view from an in-memory RTF text. The constructor wraps the
 * text in a THelpStream, and StreamInRtf has ReadStream pull it through the callback piece by
 * piece before the whole is parsed and rendered. The read position lives in the cookie, so a
 * second pass needs a fresh state.
 */
#include "app/gui/help_win.hpp"

#include <QLabel>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/gui/help_text.hpp"
#include "app/gui/rtf_reader.hpp"
#include "app/gui/win_fonts.hpp"
#include "app/gui/window_look.hpp"

namespace vl::gui {
namespace {

// A document larger than this is cut off: a stream that never ends cannot hang the window.
constexpr std::size_t kMaxStreamBytes = 16 * 1024 * 1024;

}  // namespace

std::uint32_t HelpStreamCallback(void* cookie, char* buffer, std::int32_t wanted,
                                 std::int32_t* transferred) {
  auto* stream = static_cast<THelpStream*>(cookie);
  // A position past the end counts as nothing left, so the unsigned subtraction cannot wrap
  // around.
  const std::size_t left = stream->Length - std::min(stream->Position, stream->Length);
  const std::size_t count = std::min(static_cast<std::size_t>(std::max(wanted, 0)), left);
  if (count > 0) std::memcpy(buffer, stream->Text + stream->Position, count);
  *transferred = static_cast<std::int32_t>(count);
  // With 10000 bytes and pieces of 4096, the calls deliver 4096, 4096, 1808 and then 0, which ends
  // the stream.
  stream->Position += count;
  return 0;
}

std::string ReadStream(TEditStream& stream, std::int32_t pieceSize) {
  pieceSize = std::max(pieceSize, std::int32_t{1});
  std::vector<char> piece(static_cast<std::size_t>(pieceSize));
  std::string received;
  // The limit is tested before each piece, so the result can exceed it by up to pieceSize - 1
  // bytes.
  while (received.size() < kMaxStreamBytes) {
    std::int32_t count = 0;
    stream.Error = stream.Callback(stream.Cookie, piece.data(), pieceSize, &count);
    // Bytes delivered along with an error are dropped; earlier pieces are kept and still rendered.
    if (stream.Error != 0 || count <= 0) break;
    // A callback that reports more than was asked for must not make append read past the buffer.
    received.append(piece.data(), static_cast<std::size_t>(std::min(count, pieceSize)));
  }
  return received;
}

void StreamInRtf(QTextEdit& view, TEditStream& stream, std::int32_t pieceSize) {
  const std::string rtf = ReadStream(stream, pieceSize);
  RenderRtf(ReadRtf(rtf), *view.document());
  view.moveCursor(QTextCursor::Start);  // the page opens at its top
}

THelpWin::THelpWin(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Vesperline Help"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(420, 280);
  setFont(DialogFont(11));
  FillBackground(*this, QPalette::Button);

  Label1 = new QLabel(QStringLiteral(" How To Use Vesperline"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(0, 0, 420, 20);
  Label1->setFont(DialogFont(11, true));
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  RichEdit1 = new QTextEdit(this);
  RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
  RichEdit1->setGeometry(0, 20, 420, 260);
  RichEdit1->setReadOnly(true);
  RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  RichEdit1->document()->setDefaultFont(ArialFont(12));

  // Both can be locals, because the stream is read to its end before StreamInRtf returns.
  THelpStream state{kHelpText, std::strlen(kHelpText), 0};
  TEditStream stream{&state, 0, &HelpStreamCallback};
  StreamInRtf(*RichEdit1, stream);
}

}  // namespace vl::gui
