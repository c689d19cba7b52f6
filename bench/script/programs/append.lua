-- Lua strings are immutable: the idiomatic way to append a character many
-- times is a buffer table joined once (s = s .. "x" would copy the whole
-- string on every step).
local t = {}
for i = 1, 2000000 do
  t[#t + 1] = "x"
end
local s = table.concat(t)
print(#s)
