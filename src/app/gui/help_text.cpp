#include "app/gui/help_text.hpp"

namespace vl::gui {

// Arial 9 pt throughout; colour 1 is blue, colour 2 is red. Seven paragraphs, each with a
// bold lead phrase, separated by empty ones, and a closing empty paragraph at 10 pt.
const char kHelpText[] =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0"
    "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n"
    "{\\colortbl ;\\red0\\green0\\blue255;\\red255\\green0\\blue0;}\r\n"
    "\\viewkind4\\uc1\\pard\\f0\\fs18 "
    "\\b\\i Vesperline\\b0\\i0  disassembles the scripts of games that run on Sierra's SCI "
    "game engine.\\par\r\n"
    "\\par\r\n"
    "\\b Point it at the game as shipped.\\b0  Select the game's own folder, which holds "
    "RESOURCE.MAP and its packages (RESOURCE.000 and up), or RESMAP.000 and RESSCI.000 for "
    "SCI2 games. The scripts and vocabularies are "
    "read straight from the packages; nothing has to be extracted first.\\par\r\n"
    "\\par\r\n"
    "\\b Extracted files work too.\\b0  A folder of extracted files works as well: the script "
    "files (SCRIPT.000 to SCRIPT.999), VOCAB.000 (for EGA games), VOCAB.996, VOCAB.997 and "
    "VOCAB.999. A loose file of this kind beside the packages is a patch: it is used in place "
    "of the packed one, as the game itself does.\\par\r\n"
    "\\par\r\n"
    "\\b Choose the directories.\\b0  Select the directory that holds the game. You may "
    "choose an output directory as well; if you do not, the same directory is used for input "
    "and output.\\par\r\n"
    "\\par\r\n"
    "\\b Choose the engine version.\\b0  Select the SCI version that matches the scripts. "
    "To find it out, press \\cf2 left SHIFT\\cf0 , \\cf2 right SHIFT\\cf0  and \\cf2 MINUS on "
    "the numeric keypad\\cf0  together while the game runs: the game then shows its SCI "
    "version. Five generations are covered: <= 0.000.343, 0.000.343+, 1.000.000+, "
    "1.001.000+ (SCI1.1 games, whose scripts come as script and heap resources) and "
    "2.000.000+ (SCI2 and SCI2.1 games: script and heap resources whose calls and sends "
    "give their argument bytes in two bytes); "
    "\\cf1 Detect\\cf0  decides from the game's files and names the generation among the "
    "messages.\\par\r\n"
    "\\par\r\n"
    "\\b Start.\\b0  When everything is ready, press the \\cf1 Start Disassembly\\cf0  "
    "button.\\par\r\n"
    "\\par\r\n"
    "\\b The results.\\b0  The disassembled scripts are written as 000.SCA to 999.SCA, and "
    "the vocabulary files are converted into a readable form as VOCABxxx.TXT. The "
    "disassembler does not use those text files; they serve as a reference when you read "
    "parts of the scripts.\\par\r\n"
    "\\fs20\\par\r\n"
    "}\r\n";

}  // namespace vl::gui
