/*
 * Puts one script's state back to its starting values; the vectors are cleared, not freed, so
 * their room serves again.
 */
#include "model/image.hpp"

namespace vl {

void TScriptImage::Reset() {
  scriptNumber = 0;
  data.clear();
  dataSize = 0;
  cursor = 0;
  blockType = 0;
  blockEnd = 0;
  codeStart = 0xFFFF;
  codeEnd = 0;
  strings = publics = locals = said = TRange{};
  localCount = 0;
  objects.clear();
  decodePosition = 0;
  codeMap.SetAll();
  labelMap.ClearAll();
  listedMethods.ClearAll();
  routines.clear();
}

}  // namespace vl
