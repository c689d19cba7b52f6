-- The growing string is a buffer table; the last character is read from
-- the buffer's last piece.
local t, n = {}, 0
for i = 1, @N@ do
  t[#t + 1] = "x"
  local c = string.sub(t[#t], -1)
  if c == "x" then n = n + 1 end
end
print(#table.concat(t) .. " " .. n)
