#pragma once
// The help window: a fixed page of instructions, streamed into a read-only rich-text view.
#include <QDialog>
#include <cstddef>
#include <cstdint>
#include <string>

class QLabel;
class QTextEdit;

namespace vl::gui {

// The state of one stream-in of the help text: the text, its length and the read position.
struct THelpStream {
  const char* Text;
  std::size_t Length;
  std::size_t Position;
};

// A stream callback: given its cookie, a buffer and the number of bytes wanted, it copies
// up to that many bytes, reports how many it copied (0 ends the stream) and returns an
// error code (0: none).
using TStreamCallback = std::uint32_t (*)(void* cookie, char* buffer, std::int32_t wanted,
                                          std::int32_t* transferred);

struct TEditStream {
  void* Cookie;
  std::uint32_t Error;
  TStreamCallback Callback;
};

// The callback of the help text; its cookie is a THelpStream.
std::uint32_t HelpStreamCallback(void* cookie, char* buffer, std::int32_t wanted,
                                 std::int32_t* transferred);

inline constexpr std::int32_t kStreamPieceSize = 4096;

// Collects what the stream delivers, asking for pieces of pieceSize bytes until the
// callback reports 0 bytes or an error (kept in stream.Error).
std::string ReadStream(TEditStream& stream, std::int32_t pieceSize = kStreamPieceSize);

// Replaces the view's content with the RTF document that the stream delivers.
void StreamInRtf(QTextEdit& view, TEditStream& stream, std::int32_t pieceSize = kStreamPieceSize);

class THelpWin : public QDialog {
  Q_OBJECT

 public:
  explicit THelpWin(QWidget* owner);

  QLabel* Label1;
  QTextEdit* RichEdit1;
};

}  // namespace vl::gui
