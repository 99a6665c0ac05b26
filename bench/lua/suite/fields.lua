-- An instance's own variables read and written three million times, with a second instance's
-- variables changed through a reference on every round.
local t = os.clock()
local self = {}
self.hp = 100
self.armor = 3
self.gold = 0
self.kills = 0
self.buddy = {hits = 0, energy = 0, pos = 0, vel = 1} -- what the object's create event sets
for i = 0, 2999999 do
  self.hp = self.hp - (i % 11 - self.armor)
  self.buddy.energy = self.buddy.energy + 1
  if self.buddy.energy >= 7 then
    self.buddy.energy = 0
    self.hp = self.hp + 1
  end
  if self.hp <= 0 then
    self.kills = self.kills + 1
    self.hp = 100 + self.kills % 50
    self.gold = self.gold + self.kills * 2
    self.buddy.hits = self.buddy.hits + 1
    if self.buddy.hits % 10 == 0 then self.armor = 2 + (self.armor - 1) % 3 end
  end
end
print(string.format("%.17g %.17g", os.clock() - t,
  self.hp + self.gold * 1000 + self.kills + self.buddy.hits * 7 + self.armor))
