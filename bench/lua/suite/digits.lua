-- Texts built a character at a time: 150,000 numbers written in base 36 (each digit put in
-- front), each then reversed by appending, compared by their first two characters.
local t = os.clock()
local digits = "0123456789abcdefghijklmnopqrstuvwxyz"
local total = 0
for i = 1, 150000 do
  local n = i * 7919
  local s = ""
  while n > 0 do
    s = string.sub(digits, n % 36 + 1, n % 36 + 1) .. s
    n = n // 36
  end
  local r = ""
  for k = #s, 1, -1 do r = r .. string.sub(s, k, k) end
  total = total + #r * 1000 + string.byte(r, 1)
  if string.sub(r, 1, 2) == string.sub(s, 1, 2) then total = total + 1 end
end
print(string.format("%.17g %.17g", os.clock() - t, total))
