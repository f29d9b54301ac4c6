-- The laboratory's nine potion slots, three by three in the middle of the
-- screen. The laboratory screen runs CreateSlot1(cost) .. CreateSlot9(cost)
-- while it is built (with the screen as the parent of what they make); each
-- makes the slot "Slot<n>" with:
--   button<S>          the potion's button: a press brews what the recipe lacks
--   holder<S>          the potion's picture (shown unless the recipe is)
--   recipe<S>          the recipe panel: its title scroll
--                      "recipe_name_top_scroll" and seven ingredient places
--                      back<p><S> holding ingr<p><S>, count<p><S>,
--                      pointer<p><S>, cross<p><S>, have<p><S> (p = 1 .. 7)
--   pic_progress<S>    how much of the recipe has gone in
--   glow_<S>           shown when the potion can be finished now
--   quest_glow_<S>     shown when the active quest asks for this potion
-- where S is "Slot<n>". The screen finds them by name and fills them in.

local small = { font = { "__DEFAULT", 16, FColor(1, 1, 1) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }

-- The top-left of each recipe place in its slot.
local kPlaces = { { 0, 8 }, { 48, 8 }, { 0, 92 }, { 48, 92 }, { 0, 108 }, { 48, 108 }, { 0, 124 } }

local function SlotOrigin(n)
  local row, column = 0, n - 1
  while column >= 3 do
    row, column = row + 1, column - 3
  end
  return 310 + column * 120, 96 + row * 150
end

-- The top-left corner of slot n on the screen (the laboratory places the
-- flask's tip above it).
function LabSlotOrigin(n)
  return SlotOrigin(n)
end

local function MakeSlot(n, cost)
  local g = GetCount("curr_garden")
  if g < 1 or g > 5 then
    g = 1
  end
  local slot = "Slot" .. n
  local potion = "game/garden_" .. g .. "/laboratory/potions/pot_0" .. n
  local x, y = SlotOrigin(n)
  local recipe = {
    name = "recipe" .. slot,
    x = 0,
    y = 0,
    w = 110,
    h = 140,
    Bitmap { name = "recipe_name_top_scroll", x = 0, y = 0, image = "game/common/laboratory/scroll_top" },
  }
  -- Seven places in two columns around the potion's button (which stays
  -- in sight over the recipe): one row above it, three below, the seventh
  -- alone in the last row. A place is a strip of 48 x 16: the bud's picture
  -- shrunk to the strip's height, how many are missing, and the mark
  -- telling whether storage holds them.
  for p = 1, 7 do
    local px, py = kPlaces[p][1], kPlaces[p][2]
    -- A place's bud, numbers and marks lie on its background: a hidden
    -- background hides the whole place.
    table.insert(recipe, Bitmap {
      name = "back" .. p .. slot,
      x = px,
      y = py,
      image = "game/common/laboratory/potion_support",
      Bitmap { name = "ingr" .. p .. slot, x = 0, y = 0, image = "game/common/laboratory/potion_support" },
      SetStyle(small),
      AppendStyle(centred),
      Text { name = "count" .. p .. slot, x = 16, y = 0, w = 16, h = 16, label = "#" },
      Bitmap { name = "pointer" .. p .. slot, x = 32, y = 0, image = "game/common/laboratory/recipe_pointer" },
      Bitmap { name = "cross" .. p .. slot, x = 32, y = 0, image = "game/common/laboratory/recipe_cross" },
      Text { name = "have" .. p .. slot, x = 16, y = 0, w = 16, h = 16, label = "#" },
    })
  end

  MakeDialog {
    Window {
      name = slot,
      x = x,
      y = y,
      w = 110,
      h = 140,
      Bitmap { name = "holder" .. slot, x = 23, y = 20, image = potion .. "_holder" },
      Window(recipe),
      BitmapVisual { name = "glow_" .. slot, x = 55, y = 60, image = "game/common/laboratory/potion_makeable.png" },
      Bitmap { name = "quest_glow_" .. slot, x = 23, y = 20, image = "game/common/laboratory/recipe_quest" },
      WndProgressVertical {
        name = "pic_progress" .. slot,
        x = 96,
        y = 20,
        w = 12,
        h = 100,
        picture_back = potion .. "_progress",
        picture_progress = potion .. "_progress",
      },
      ButtonExt {
        name = "button" .. slot,
        graphics = { potion, potion .. "_a", potion .. "_a" },
        x = 55,
        y = 60,
        w = 64,
        h = 64,
        command = function()
          BrewInSlot(slot)
        end,
      },
    },
  }
end

-- A press on a potion brews, but first asks when the brew would take buds
-- the accepted quest is counting (AskBeforeBrewing, where the garden's
-- interface gives it; without it the press brews).
function BrewInSlot(slot)
  local bud = LabBrewTakesQuestBuds(slot)
  if bud == "" or not AskBeforeBrewing then
    AssemblyPotion(slot)
    return
  end
  local _, _, flower, level = string.find(bud, "^(%a+)_bud_(%d)$")
  local name = flower and GetString("LAB_BUD_NAME", GetString(flower), level) or bud
  AskBeforeBrewing(GetString("LAB_ASK_QUEST_BUDS", name), function()
    AssemblyPotion(slot)
  end)
end

for n = 1, 9 do
  local number = n -- each function keeps its own
  _G["CreateSlot" .. number] = function(cost)
    MakeSlot(number, cost)
  end
end
