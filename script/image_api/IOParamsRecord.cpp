#include "script/image_api/IOParamsRecord.h"

#include "script/engine/vsCompUnits.h"

namespace vindral {

const std::vector<TIOParamsMember>& IOParamsRecordMembers() {
  static const std::vector<TIOParamsMember> Members;
  return Members;
}
const char* IOParamsMemberTypeName(TIOParamsMemberType) {
  return "Integer";
}
void DeclareIOParamsRecord(TvsRecord&) {}
int32_t RGBToColorInt(TRGB Color) {
  return (Color.r << 16) | (Color.g << 8) | Color.b;
}
TRGB ColorIntToRGB(int32_t Color) {
  return TRGB{static_cast<uint8_t>(Color), static_cast<uint8_t>(Color >> 8), static_cast<uint8_t>(Color >> 16)};
}
double RoundFNumber(double Value) {
  return Value;
}
bool ParamsToRecord(const IInfoPtr&, const TIOParamsVals&) {
  return false;
}
bool RecordToParams(const IInfoPtr&, TIOParamsVals&) {
  return false;
}

}  // namespace vindral
