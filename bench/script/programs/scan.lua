local s = string.rep("abcdefghi,", @N@ // 10)
local n, i = 0, 1
while i <= #s do
  if string.sub(s, i, i) == "," then n = n + 1 end
  i = i + 1
end
print(n)
