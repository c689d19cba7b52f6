local sqrt, sin = math.sqrt, math.sin
local x = 0.0
for i = 1, 10000000 do
  x = x + sqrt(i) * sin(i)
end
print(string.format("%.15g", x))
