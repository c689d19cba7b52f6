local a = {}
for i = 1, @N@ do
  a[#a + 1] = i
end
local sum = 0.0
for i = 1, #a do sum = sum + a[i] end
print(#a .. " " .. string.format("%.15g", sum))
