local a = {}
local sum = 0
for k = 1, 10 do
  for i = 0, 999999 do
    a[i] = i + k
  end
  for i = 0, 999999 do
    sum = sum + a[i]
  end
end
print(string.format("%.15g", sum))
