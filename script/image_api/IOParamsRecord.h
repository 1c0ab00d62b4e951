#pragma once
// The script record TIOParams of the unit Vindral and its two converters:
// ParamsToRecord fills a script record from an image's I/O parameters,
// RecordToParams writes one back. Both walk the members in the record's
// declaration order, so coupled parameters follow the last member that sets
// them: the resolution ends as the rounded EXIF resolution (changing only
// DpiX in a record has no effect; change EXIF_XResolution too), the shared
// image index as TIFF_ImageIndex and the orientation as EXIF_Orientation.
// Files and peers rely on the EXIF resolution winning, so that order stays.
// A record that changes an EXIF member (other than the resolution) of
// parameters without EXIF gives them EXIF, so that saving writes it.

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/io/IOParamsVals.h"
#include "script/engine/vsExprsProgramInfo.h"

namespace vindral {

class TvsRecord;

// The script type of a member as the record declares it.
enum class TIOParamsMemberType : uint8_t { Integer, Boolean, String, Float, DateTime };

struct TIOParamsMember {
  const char* Name;
  TIOParamsMemberType Type;
};

// The 109 members of TIOParams in declaration order.
const std::vector<TIOParamsMember>& IOParamsRecordMembers();
// The script type name of a member type ("Integer", "Boolean", "String",
// "Float", "TDateTime").
const char* IOParamsMemberTypeName(TIOParamsMemberType Type);
// Adds the members of TIOParams, in order, to a declarative record.
void DeclareIOParamsRecord(TvsRecord& Record);

// A colour of the unit's layout (red in bits 16-23, green 8-15, blue 0-7)
// from the parameters' three bytes, and back (the three low bytes count).
int32_t RGBToColorInt(TRGB Color);
TRGB ColorIntToRGB(int32_t Color);
// The f-number as the record shows and stores it: one decimal, halves to even.
double RoundFNumber(double Value);

// Params is the script record (TProgramInfo::GetVars). True on success;
// False when an exception was raised, the members after the failing one
// keeping their previous values.
bool ParamsToRecord(const IInfoPtr& Params, const TIOParamsVals& Vals);
bool RecordToParams(const IInfoPtr& Params, TIOParamsVals& Vals);

}  // namespace vindral
