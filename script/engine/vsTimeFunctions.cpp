// Date and time functions: dates are days since 30 December 1899, the
// fraction the time of day; texts in the German formats of FormatSettings.

#include <sys/time.h>

#include <cmath>
#include <ctime>

#include "foundation/text/DateTime.h"
#include "script/engine/vsAnsiText.h"
#include "script/engine/vsBuiltins.h"
#include "script/engine/vsCells.h"
#include "script/engine/vsFormat.h"

namespace vindral {

namespace {

[[noreturn]] void ConvertError(const char* AFormat, const Variant& AText) {
  throw EHostError("EConvertError", Format(AFormat, AText.ToString().c_str()));
}

double LocalNow() {
  timeval ATv{};
  gettimeofday(&ATv, nullptr);
  tm ALocal{};
  const time_t ASeconds = ATv.tv_sec;
  localtime_r(&ASeconds, &ALocal);
  DateTimeFields F;
  F.Year = ALocal.tm_year + 1900;
  F.Month = ALocal.tm_mon + 1;
  F.Day = ALocal.tm_mday;
  F.Hour = ALocal.tm_hour;
  F.Minute = ALocal.tm_min;
  F.Second = ALocal.tm_sec;
  F.MilliSecond = int(ATv.tv_usec / 1000);
  return EncodeDateTime(F);
}

double EncodeDateOrRaise(int32_t Y, int32_t M, int32_t D) {
  double ADate;
  if (!TryEncodeDate(Y, M, D, ADate)) throw EHostError("EConvertError", "Ungültiges Argument zum Codieren des Datums");
  return ADate;
}

void NowOp(Variant*, Variant& R) {
  R = Variant::DateTime(LocalNow());
}
void DateOp(Variant*, Variant& R) {
  R = Variant::DateTime(std::trunc(LocalNow()));
}
void TimeOp(Variant*, Variant& R) {
  const double ANow = LocalNow();
  R = Variant::DateTime(ANow - std::trunc(ANow));
}
void DateTimeToStrOp(Variant* A, Variant& R) {
  R = AnsiValue(FormatDateTime("c", A[0].AsFloat()));
}
void StrToDateTimeOp(Variant* A, Variant& R) {
  double D;
  if (!TryStrToDateTime(A[0].AsScriptString().View(), D))
    ConvertError("'%s' ist keine gültige Datums- und Uhrzeitangabe", A[0]);
  R = Variant::DateTime(D);
}
void DateToStrOp(Variant* A, Variant& R) {
  R = AnsiValue(FormatDateTime(FormatSettings().ShortDateFormat, A[0].AsFloat()));
}
void StrToDateOp(Variant* A, Variant& R) {
  double D;
  if (!TryStrToDate(A[0].AsScriptString().View(), D)) ConvertError("'%s' ist kein gültiges Datum", A[0]);
  R = Variant::DateTime(D);
}
void TimeToStrOp(Variant* A, Variant& R) {
  R = AnsiValue(FormatDateTime(FormatSettings().LongTimeFormat, A[0].AsFloat()));
}
void StrToTimeOp(Variant* A, Variant& R) {
  double D;
  if (!TryStrToTime(A[0].AsScriptString().View(), D)) ConvertError("'%s' ist keine gültige Uhrzeit", A[0]);
  R = Variant::DateTime(D);
}
void DayOfWeekOp(Variant* A, Variant& R) {
  R = Variant(int32_t(DayOfWeek(A[0].AsFloat())));
}
void FormatDateTimeOp(Variant* A, Variant& R) {
  R = AnsiValue(FormatDateTime(A[0].AsScriptString().View(), A[1].AsFloat()));
}
void IsLeapYearOp(Variant* A, Variant& R) {
  const int32_t Y = A[0].AsInteger();
  R = Variant((Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0);
}
void IncMonthOp(Variant* A, Variant& R) {
  const double ADateTime = A[0].AsFloat();
  int Y, M, D;
  DecodeDate(ADateTime, Y, M, D);
  // Months counted from year 0, so that both directions share one division.
  const int64_t AMonths = int64_t(Y) * 12 + (M - 1) + A[1].AsInteger();
  const int64_t AYear = AMonths >= 0 ? AMonths / 12 : -((11 - AMonths) / 12);
  const int AMonth = int(AMonths - AYear * 12) + 1;
  if (AYear < 1 || AYear > 9999) throw EHostError("EConvertError", "Ungültiges Argument zum Codieren des Datums");
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool ALeap = (AYear % 4 == 0 && AYear % 100 != 0) || AYear % 400 == 0;
  const int ALast = AMonth == 2 && ALeap ? 29 : kDays[AMonth - 1];
  const double ADate = EncodeDateOrRaise(int32_t(AYear), AMonth, D > ALast ? ALast : D);
  const double ATime = std::fabs(ADateTime - std::trunc(ADateTime));
  R = Variant::DateTime(ADate < 0 ? ADate - ATime : ADate + ATime);
}
void DecodeDateOp(Variant* A, Variant&) {
  int Y, M, D;
  DecodeDate(A[0].AsFloat(), Y, M, D);
  A[1] = Variant(int32_t(Y));
  A[2] = Variant(int32_t(M));
  A[3] = Variant(int32_t(D));
}
void EncodeDateOp(Variant* A, Variant& R) {
  R = Variant::DateTime(EncodeDateOrRaise(A[0].AsInteger(), A[1].AsInteger(), A[2].AsInteger()));
}
void DecodeTimeOp(Variant* A, Variant&) {
  int H, M, S, Ms;
  DecodeTime(A[0].AsFloat(), H, M, S, Ms);
  A[1] = Variant(int32_t(H));
  A[2] = Variant(int32_t(M));
  A[3] = Variant(int32_t(S));
  A[4] = Variant(int32_t(Ms));
}
void EncodeTimeOp(Variant* A, Variant& R) {
  double ATime;
  if (!TryEncodeTime(A[0].AsInteger(), A[1].AsInteger(), A[2].AsInteger(), A[3].AsInteger(), ATime))
    throw EHostError("EConvertError", "Ungültiges Argument zum Codieren der Uhrzeit");
  R = Variant::DateTime(ATime);
}

}  // namespace

void RegisterTimeFunctions() {
  using enum TBuiltinOptimize;
  RegisterBuiltin("Now", {}, "DateTime", NowOp, Twin);
  RegisterBuiltin("Date", {}, "DateTime", DateOp, Twin);
  RegisterBuiltin("Time", {}, "DateTime", TimeOp, Twin);
  RegisterBuiltin("DateTimeToStr", {"dt", "DateTime"}, "String", DateTimeToStrOp, Fold);
  RegisterBuiltin("StrToDateTime", {"str", "String"}, "DateTime", StrToDateTimeOp, Fold);
  RegisterBuiltin("DateToStr", {"dt", "DateTime"}, "String", DateToStrOp, Fold);
  RegisterBuiltin("StrToDate", {"str", "String"}, "DateTime", StrToDateOp, Fold);
  RegisterBuiltin("TimeToStr", {"dt", "DateTime"}, "String", TimeToStrOp, Fold);
  RegisterBuiltin("StrToTime", {"str", "String"}, "DateTime", StrToTimeOp, Fold);
  RegisterBuiltin("DayOfWeek", {"dt", "DateTime"}, "Integer", DayOfWeekOp, Fold);
  RegisterBuiltin("FormatDateTime", {"frm", "String", "dt", "DateTime"}, "String", FormatDateTimeOp);
  RegisterBuiltin("IsLeapYear", {"year", "Integer"}, "Boolean", IsLeapYearOp, Fold);
  RegisterBuiltin("IncMonth", {"dt", "DateTime", "nb", "Integer"}, "DateTime", IncMonthOp);
  RegisterBuiltin("DecodeDate", {"dt", "DateTime", "@y", "Integer", "@m", "Integer", "@d", "Integer"}, "",
                  DecodeDateOp);
  RegisterBuiltin("EncodeDate", {"y", "Integer", "m", "Integer", "d", "Integer"}, "DateTime", EncodeDateOp);
  RegisterBuiltin("DecodeTime", {"dt", "DateTime", "@h", "Integer", "@m", "Integer", "@s", "Integer", "@ms", "Integer"},
                  "", DecodeTimeOp);
  RegisterBuiltin("EncodeTime", {"h", "Integer", "m", "Integer", "s", "Integer", "ms", "Integer"}, "DateTime",
                  EncodeTimeOp);
}

}  // namespace vindral
