begin
  zz := 1;
end.
