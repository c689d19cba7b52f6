function Helper(x: Integer): String;
begin
  Result := 'helper ' + IntToStr(x * 2);
end;
begin
  ShowMessage('helper main');
end.
