{ The Classes unit of Free Pascal as an independent converter of form files:
    formconv txt2bin|bin2txt|res2txt|bin2res IN OUT
  Built by the form file tests with fpc when they run. }
program formconv;
{$mode objfpc}{$H+}
uses Classes, SysUtils;
var
  Mode: string;
  Src, Dst: TFileStream;
  Mem: TMemoryStream;
  Fix: Integer;
begin
  if ParamCount <> 3 then begin WriteLn(StdErr, 'usage: formconv txt2bin|bin2txt|res2txt|bin2res IN OUT'); Halt(2); end;
  Mode := ParamStr(1);
  Src := TFileStream.Create(ParamStr(2), fmOpenRead);
  Dst := TFileStream.Create(ParamStr(3), fmCreate);
  try
    try
      if Mode = 'txt2bin' then ObjectTextToBinary(Src, Dst)
      else if Mode = 'bin2txt' then ObjectBinaryToText(Src, Dst)
      else if Mode = 'res2txt' then ObjectResourceToText(Src, Dst)
      else if Mode = 'bin2res' then begin
        Mem := TMemoryStream.Create;
        Mem.CopyFrom(Src, 0);
        Dst.WriteResourceHeader('', Fix);
        Dst.WriteBuffer(Mem.Memory^, Mem.Size);
        Dst.FixupResourceHeader(Fix);
        Mem.Free;
      end else Halt(2);
    except
      on E: Exception do begin WriteLn(StdErr, E.ClassName, ': ', E.Message); Halt(1); end;
    end;
  finally
    Src.Free; Dst.Free;
  end;
end.
