local t = {}
for i = 1, @N@ do
  t[#t + 1] = tostring(i) .. ","
end
print(#table.concat(t))
