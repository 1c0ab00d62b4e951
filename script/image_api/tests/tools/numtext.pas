{ The run time's number texts for the multi-edit's checks: reads lines
  "fixed VALUE PRECISION DECIMALS", "hex VALUE DIGITS", "int TEXT" or
  "float TEXT" and writes one line each: the text, or "ERROR" when the
  conversion refuses the text. The decimal separator is the German comma. }
program numtext;

{$mode objfpc}{$H+}

uses SysUtils;

var
  Line, Kind, Rest: string;
  P: Integer;
  V: Double;
  Prec, Dec, N: Integer;
  Fs: TFormatSettings;

function NextWord(var S: string): string;
var
  K: Integer;
begin
  S := TrimLeft(S);
  K := Pos(' ', S);
  if K = 0 then
  begin
    Result := S;
    S := '';
  end
  else
  begin
    Result := Copy(S, 1, K - 1);
    Delete(S, 1, K);
  end;
end;

begin
  Fs := DefaultFormatSettings;
  Fs.DecimalSeparator := ',';
  Fs.ThousandSeparator := '.';
  while not EOF(Input) do
  begin
    ReadLn(Line);
    P := Pos(' ', Line);
    Kind := Copy(Line, 1, P - 1);
    Rest := Copy(Line, P + 1, Length(Line));
    try
      if Kind = 'fixed' then
      begin
        V := StrToFloat(NextWord(Rest), DefaultFormatSettings);
        Prec := StrToInt(NextWord(Rest));
        Dec := StrToInt(NextWord(Rest));
        WriteLn(FloatToStrF(V, ffFixed, Prec, Dec, Fs));
      end
      else if Kind = 'hex' then
      begin
        N := StrToInt(NextWord(Rest));
        WriteLn(IntToHex(N, StrToInt(NextWord(Rest))));
      end
      else if Kind = 'int' then
        WriteLn(StrToInt(Rest))
      else if Kind = 'float' then
        WriteLn(FloatToStr(StrToFloat(Rest, Fs), DefaultFormatSettings));
    except
      WriteLn('ERROR');
    end;
  end;
end.
