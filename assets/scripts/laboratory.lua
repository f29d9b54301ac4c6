-- The laboratory: OpenLaboratory() opens it over the running garden in a
-- modal window of its own ("laboratory"); its screen, the window "SellScreen"
-- named "sell_screen", fills the money display, the storage gauge and the
-- prices from config/world<g>/slots.xml and sells what the player holds.
-- Its close button, or CloseLaboratory() from outside it, takes it away
-- again; the garden waits beneath it meanwhile.
--
-- Left column: the nine bud kinds with their picture (the window named like
-- the bud), how many are held, their price and a pair of sell buttons.
-- Middle: the brewing shelf (scripts/laboratory_slots.lua): a press on a
-- flask brews it; the pointer on one shows its recipe and a tip.
-- Right: the potion shelf, three by three: each potion's place ("potion_<n>",
-- a flask whose tip says how many are held for sale), its quest tag, how
-- many are held, its price and its pair of sell buttons.
-- While a potion's recipe takes a bud of a flower level still closed, the
-- screen shows its padlocked picture ("potion_<n>_locked", whose tip names
-- the bud the screen writes into the hidden "potion_<n>_lock_reason") in
-- place of its sell buttons.
-- The sell buttons' pictures and sounds are the sections "sell_one" and
-- "sell_all" of config/ui/lab_<g>.ini, their pair's layers "sell_pair".

ReadFile("scripts/laboratory_slots.lua")

local kBuds = {
  "camomile_bud_1", "camomile_bud_2", "camomile_bud_3",
  "cornflower_bud_1", "cornflower_bud_2", "cornflower_bud_3",
  "rose_bud_1", "rose_bud_2", "rose_bud_3",
}
-- The row of each bud kind, from the top of the screen: rows of a flower
-- 55 apart, more than a sell pair's height (below), so that the pair of one
-- row takes no press over the sell buttons drawn in the next.
local kBudRows = { 150, 205, 260, 345, 400, 455, 540, 595, 650 }
-- A sell button takes presses over a square of kSellPress px round its
-- middle, a little more than its 52-px picture (config/ui/lab_<g>.ini), so
-- that a press on any pixel drawn sells; the sell-all button's middle is
-- kSellStep px right of the sell-one's. Their pair takes the pointer over
-- the two squares and no further: the potions' pairs, 110 px apart, and the
-- buds' rows each keep to their own.
local kSellPress, kSellStep = 54, 54
local kBudPictures = {
  "camomile/flower_01", "camomile/flower_02", "camomile/flower_03",
  "cornflower/flower_01", "cornflower/flower_02", "cornflower/flower_03",
  "rose/flower_01", "rose/flower_02", "rose/flower_03",
}
local kCoin = "game/common/laboratory/gold"
-- Which picture shows the store at each quarter of the gauge: a basket of
-- buds, fuller by quarters (the laboratory's own: the garden's barn stays in
-- the garden).
local kStorePictures = {
  "game/common/laboratory/store_1", "game/common/laboratory/store_2",
  "game/common/laboratory/store_3", "game/common/laboratory/store_4",
}

local light = { font = { "__DEFAULT", 20, FColor(1, 0.96, 0.82) } }
local dark = { font = { "__DEFAULT", 20, FColor(0.1, 0.07, 0.04) } }
local small = { font = { "__DEFAULT", 16, FColor(1, 0.96, 0.82) } }
local tipInk = { font = { "__DEFAULT", 17, FColor(0.24, 0.16, 0.07) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }

-- The tip panel ("lab_tip"): what the pointer is on says what it does, on
-- a card beside it. A thing hides the tip only while the tip still says its
-- words, so that the next thing's tip (whose enter may come first) stays,
-- and a button's leave when nothing was shown (its first update) hides
-- nothing.
local kTipWidth, kTipHeight, kTipGap = 400, 40, 6
-- A tip card of w x h with its top-left corner at (left, top), moved the
-- least that brings all of it onto the 1024 x 768 screen: its corner. (The
-- garden's shop places its tips with it too.)
function TipCardOnScreen(left, top, w, h)
  local function Clamp(value, high)
    if value < 0 then
      return 0
    elseif value > high then
      return high
    end
    return value
  end
  return Clamp(left, 1024 - w), Clamp(top, 768 - h)
end
-- A tip's card window of w x h in the given ink: its card picture (card,
-- "dialogs/art/card_WxH.png" of the same size, named whole: the build draws
-- the card pictures the scripts name) and its words ("<name>_text"). It
-- stands in the corner until it is placed beside what it tells of, and is
-- drawn over the rest of the screen and over the hint arrows (raised). (The
-- garden's shop makes its tip with it too.)
function TipCardWindow(name, card, w, h, ink)
  return Window {
    name = name,
    x = 0,
    y = 0,
    w = w,
    h = h,
    raised = true,
    Bitmap { name = "back", x = 0, y = 0, image = card },
    SetStyle(ink),
    AppendStyle(centred),
    Text { name = name .. "_text", x = 6, y = 0, w = w - 12, h = h, label = "#" },
  }
end
-- The card's top-left corner above a thing centred on x whose picture's top
-- is at top.
local function TipAbove(x, top)
  return TipCardOnScreen(x - kTipWidth / 2, top - kTipGap - kTipHeight, kTipWidth, kTipHeight)
end
local labTip = nil
local function ShowLabTip(words, left, top)
  labTip = words
  SetLabel("lab_tip_text", words)
  SetPosition("lab_tip", left, top)
  EnableWindow("lab_tip", true)
end
local function HideLabTip(words)
  if words ~= nil and words == labTip then
    EnableWindow("lab_tip", false)
    labTip = nil
  end
end
-- The tip goes at once (a press, the screen's opening and closing).
local function DropLabTip()
  EnableWindow("lab_tip", false)
  labTip = nil
end

-- A text and its shadow, the shadow two pixels down and right and drawn first.
local function Caption(list, name, x, y, w, h)
  table.insert(list, SetStyle(dark))
  table.insert(list, AppendStyle(centred))
  table.insert(list, Text { name = name .. "_shadow", x = x + 2, y = y + 2, w = w, h = h, label = "#" })
  table.insert(list, SetStyle(light))
  table.insert(list, AppendStyle(centred))
  table.insert(list, Text { name = name, x = x, y = y, w = w, h = h, label = "#" })
end

-- How many of a good are held, kept up to date by its game variable.
local function HeldCount(list, good, x, y)
  local name = "held_" .. good
  table.insert(list, SetStyle(small))
  table.insert(list, AppendStyle(centred))
  table.insert(list, TextVisual {
    name = name,
    x = x,
    y = y,
    w = 40,
    h = 24,
    label = "#",
    context = { good },
    context_change = function(variable, old, new)
      _G[name .. "_SetText"](tostring(new))
    end,
  })
end

-- The storage's fill in words (GARDEN_STORAGE_GAUGE), kept up to date with
-- the buds in store and the storage's room: the laboratory's label and the
-- garden's (which reads this file) are both made here.
function StorageGaugeLabel(name, x, y, w, h)
  return TextVisual {
    name = name,
    x = x,
    y = y,
    w = w,
    h = h,
    label = "#",
    context = { "bud_collected", "storage_capacity" },
    context_change = function()
      _G[name .. "_SetText"](GetString("GARDEN_STORAGE_GAUGE", GetCount("bud_collected"),
        GetCount("storage_capacity")))
    end,
  }
end

-- The two sell buttons of a good, centred at (x0, y) and (x0 + kSellStep,
-- y), inside the good's sell pair "sell_<good>" (a BtnSell, which hands them
-- the pointer): sell = the screen's function for one, sellAll for every one
-- held. The coins fly from the button pressed.
-- What a good is called on the tip panel: a bud by its flower and level,
-- a potion by its recipe.
local function GoodName(good)
  local _, _, flower, level = string.find(good, "^(%a+)_bud_(%d)$")
  if flower then
    return GetString("LAB_BUD_NAME", GetString(flower), level)
  end
  local _, _, recipe = string.find(good, "^potion_(%d)$")
  return GetString("LAB_POTION_NAME", recipe or "?")
end

local function SellPair(list, ini, good, index, x0, y, sell, sellAll)
  local name = "sell_" .. good
  -- The pair is centred between its buttons, whose middles are placed from
  -- its top-left corner.
  local w, h = kSellStep + kSellPress, kSellPress
  -- The tip comes above the pair (over the row above, or the potion's
  -- price), which it names with its price.
  local tipLeft, tipTop = TipAbove(x0 + kSellStep / 2, y - h / 2)
  local pair = {
    name = name,
    ini_file = ini,
    ini_tag = "sell_pair",
    x = x0 + kSellStep / 2,
    y = y,
    w = w,
    h = h,
    actions = { "GameClick", "ShopClick" },
  }
  for i, which in ipairs({ { "_sell_1", "sell_one", sell }, { "_sell_all", "sell_all", sellAll } }) do
    local x = x0 + (i - 1) * kSellStep
    local fn = which[3]
    local tip = i == 1 and "LAB_TIP_SELL_ONE" or "LAB_TIP_SELL_ALL"
    local shown = nil
    table.insert(pair, ButtonVisual {
      name = name .. which[1],
      ini_file = ini,
      ini_tag = which[2],
      x = (w - kSellStep) / 2 + (i - 1) * kSellStep,
      y = h / 2,
      w = kSellPress,
      h = kSellPress,
      actions = { "GameClick", "ShopClick" },
      -- A sale may bring a medal's dialog over the laboratory, which takes
      -- the pointer without an exit: the tip goes with the press.
      on_click = function()
        DropLabTip()
        _G[fn](good, kCoin, x, y, index)
      end,
      -- The tip names the good and its price (the screen's price caption).
      on_enter = function()
        shown = GetString(tip, GoodName(good), GetLabel("price_" .. good))
        ShowLabTip(shown, tipLeft, tipTop)
      end,
      on_exit = function()
        HideLabTip(shown)
        shown = nil
      end,
    })
  end
  table.insert(list, BtnSell(pair))
end

-- A potion whose recipe waits for a closed flower level: its padlocked
-- picture over its place, whose tip names the bud it waits for (the screen
-- shows the picture and writes the bud into the hidden reason text); a
-- picture with a tip, which takes no press.
local function LockedPotion(list, art, n, x, y)
  local potion = "potion_" .. n
  local shown = nil
  table.insert(list, Text { name = potion .. "_lock_reason", x = x, y = y, w = 1, h = 1, label = "#" })
  table.insert(list, ButtonVisual {
    name = potion .. "_locked",
    tex_normal = art .. "laboratory/potions_store/pot_0" .. n .. "_locked",
    x = x,
    y = y,
    layer_click = 3000,
    layer_draw = 3000,
    actions = { "GameClick", "ShopClick" },
    on_enter = function()
      local _, _, flower, level = string.find(GetLabel(potion .. "_lock_reason"), "^(%a+)_bud_(%d)$")
      shown = GetString("LAB_TIP_LOCKED", GetString(flower or "?"), level or "?")
      ShowLabTip(shown, TipAbove(x, y - 32))
    end,
    on_exit = function()
      HideLabTip(shown)
      shown = nil
    end,
  })
end

-- The brewing shelf's flask under the pointer (the screen tells which:
-- its slot, and whether the store holds the buds its recipe lacks; "" once
-- the pointer has left the shelf): its tip says that a press brews. The tip
-- goes only while it is still the flask's (a sell button's may have come).
local flaskTip = nil
function LabPointsAtSlot(slot, ready)
  HideLabTip(flaskTip)
  flaskTip = nil
  if slot == "" then
    return
  end
  local _, _, n = string.find(slot, "^Slot(%d)$")
  flaskTip = GetString(ready and "LAB_TIP_BREW_READY" or "LAB_TIP_BREW", n or "?")
  -- Above the slot: its recipe, round the flask, stays in sight.
  local left, top = LabSlotOrigin(tonumber(n) or 1)
  ShowLabTip(flaskTip, TipAbove(left + 55, top))
end

function OpenLaboratory()
  if GetCount("pnl_sell_screen_state") ~= 0 then
    return
  end
  local g = GetCount("curr_garden")
  if g < 1 or g > 5 then
    g = 1
  end
  -- Once the first garden's lessons are over (its fourth quest handed in,
  -- or the tutorial skipped), and in every later garden, the pointer on a
  -- flask of the brewing shelf shows its recipe ("hint_group_lab" 2); the
  -- lessons' own course leaves it at 3.
  local lessonsOver = g ~= 1 or GetCount("tutorial_skipped") ~= 0 or GetCount("g1_q4_state") >= 3
  if lessonsOver and GetCount("hint_group_lab") ~= 2 then
    SetItemCount("hint_group_lab", 2)
  end
  local ini = "config/ui/lab_" .. g .. ".ini"
  local art = "game/garden_" .. g .. "/"

  local screen = {
    name = "sell_screen",
    x = 0,
    y = 0,
    w = 1024,
    h = 768,
    -- The gauge fills the gap of the bottom strip (its screen draws it
    -- before the children).
    storage_progress_position = "40,688",
    Bitmap { name = "backdrop", x = 0, y = 0, image = "game/common/laboratory/back" },
    Bitmap { name = "strip_left", x = 0, y = 688, image = "game/common/laboratory/scroll_bottom" },
    Bitmap { name = "strip_right", x = 340, y = 688, image = "game/common/laboratory/scroll_center" },
    Bitmap { name = "boiler", x = 432, y = 560, image = "game/common/laboratory/boiler" },
  }
  -- The store's picture stands on the bottom strip between the gauge and
  -- the cauldron.
  for i = 1, 4 do
    table.insert(screen, Bitmap {
      name = "store0" .. i,
      x = 350,
      y = 692,
      image = kStorePictures[i],
    })
  end

  for i, bud in ipairs(kBuds) do
    local y = kBudRows[i]
    table.insert(screen, Bitmap { name = bud, x = 36, y = y - 24, image = art .. kBudPictures[i] })
    HeldCount(screen, bud, 20, y + 4)
    Caption(screen, "price_" .. bud, 100, y - 14, 60, 28)
    SellPair(screen, ini, bud, i, 196, y, "SellOneFlower", "SellAllFlower")
  end

  for n = 1, 9 do
    local row, column = 0, n - 1
    while column >= 3 do
      row, column = row + 1, column - 3
    end
    local x = 700 + column * 110
    local y = 150 + row * 170
    local potion = "potion_" .. n
    -- The potions held, for sale: the pointer on the flask says so (a
    -- picture with a tip, which takes no press).
    local recipe = n
    local shown = nil
    table.insert(screen, ButtonVisual {
      name = potion,
      tex_normal = art .. "laboratory/potions_store/pot_0" .. n,
      x = x,
      y = y,
      layer_click = 2900,
      layer_draw = 3000,
      actions = { "GameClick", "ShopClick" },
      on_enter = function()
        shown = GetString("LAB_TIP_STOCK", recipe, GetCount(potion), GetLabel("price_" .. potion))
        ShowLabTip(shown, TipAbove(x, y - 32))
      end,
      on_exit = function()
        HideLabTip(shown)
        shown = nil
      end,
    })
    table.insert(screen, Bitmap {
      name = potion .. "_quest_tag",
      x = x + 16,
      y = y - 48,
      image = "game/common/laboratory/potion_quest_tag",
    })
    HeldCount(screen, potion, x - 48, y - 56)
    Caption(screen, "price_" .. potion, x - 40, y + 36, 80, 24)
    SellPair(screen, ini, potion, n, x - kSellStep / 2, y + 86, "SellOne", "SellAll")
    LockedPotion(screen, art, n, x, y)
  end

  -- The storage gauge's label, in the lower half of its panel (named apart
  -- from the garden's own, which lives on beneath the laboratory).
  table.insert(screen, SetStyle(small))
  table.insert(screen, AppendStyle(centred))
  table.insert(screen, StorageGaugeLabel("lab_storage_label", 40, 728, 300, 40))

  Caption(screen, "money", 860, 706, 150, 30)
  table.insert(screen, SetStyle(light))
  table.insert(screen, AppendStyle(centred))
  table.insert(screen, Button_cr {
    name = "lab_close",
    graphics = { "dialogs/art/button_normal.png", "dialogs/art/button_pressed.png", "dialogs/art/button_hover.png" },
    x = 884,
    y = 16,
    w = 120,
    h = 36,
    -- Closed by a message to its modal window: the button is not deleted
    -- while its own command runs.
    command = function()
      EnableWindow("shop_tip", false)
      CloseWindow()
    end,
    Text { name = "label", w = 120, h = 36, label = "CLOSE" },
  })

  PushModal("laboratory")
  -- The laboratory is open from here on: its cards ask for the panel with
  -- its screen on top. Opened for the first time in the first garden's
  -- tutorial, its first card says what it is for, first of its cards (it
  -- asks for the panel before the open laboratory wakes the others).
  if g == 1 and GetCount("hint_group_lab") == 0 then
    SetItemCount("hint_group_lab", 1)
  end
  -- The card that asked for the laboratory for the potions quest has had
  -- its lesson: it does not come back when the laboratory closes.
  if g == 1 and GetCount("hint_potion_make") == 1 and GetCount("hint_force_lab") == 0 then
    SetItemCount("hint_force_lab", 2)
  end
  SetItemCount("pnl_sell_screen_state", 1)
  -- The screen draws its storage gauge before its children, in the gap the
  -- bottom strip leaves for it, and the gauge's panel lets what lies under
  -- it through: an opaque strip under the whole screen's foot keeps the
  -- garden out of sight there.
  -- The tip's card comes after the screen, over all of it (the brewing
  -- shelf's slots, which the screen makes last, among it).
  MakeDialog {
    Bitmap { name = "lab_ground", x = 0, y = 688, image = "game/common/laboratory/scroll_center" },
    SellScreen(screen),
    TipCardWindow("lab_tip", "dialogs/art/card_400x40.png", kTipWidth, kTipHeight, tipInk),
  }
  DropLabTip()
  -- The reason texts carry the screen's word to the tips; they show nothing.
  -- The flasks for sale and the padlocks take no press (no hand over them):
  -- their tips say what they are.
  for n = 1, 9 do
    EnableWindow("potion_" .. n .. "_lock_reason", false)
    _G["potion_" .. n .. "_SetClickable"](false)
    _G["potion_" .. n .. "_locked_SetClickable"](false)
  end
end

function CloseLaboratory()
  DoPopModal("laboratory")
  -- The shop's tip belongs to the pointer's last place in the garden, not
  -- to wherever it left the laboratory.
  EnableWindow("shop_tip", false)
end
