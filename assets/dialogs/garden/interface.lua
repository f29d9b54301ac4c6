-- The garden screen: MakeGardenScreen(t) builds the window "GameWindow" of
-- one garden with its interface, from the settings each garden's file gives
-- (dialogs/garden/world1.lua ... world5.lua):
--   garden        the garden's number (1 to 5)
--   ruled         the environment sprite the sun lights when the garden is done
--   plants        the shop's flowers: { { price = .., cursor = .. }, ... }
--                 (a missing entry leaves its button out)
--   water_plant   the shop's water plant: { price = .., cursor = .. } (none
--                 leaves it out)
--   special_plant the shop's special plant: { kind = 4, 5, 6 or 8 (butterfly,
--                 fertilizer, pest magnet, might), price = .., cursor = .. }
--                 (none leaves it out)
--   dig           the price of digging a bed
--   potions       prices of the three magic-object potions
--   upgrades      the buildings' upgrade prices, to level 2 and to level 3:
--                 { storage = { .., .. }, water_barrel = { .., .. },
--                   fountain = { .., .. }, magic_object = { .., .. } }
-- Every price is a whole number of coins above 0; any other is logged once
-- and that purchase is refused. A purchase the money does not cover is
-- refused with a sound and a notice, and changes nothing.
-- Settings, pictures and places of the interface come from
-- config/ui/game_interface.ini. It also defines the functions the garden
-- calls back: the questions of the tools (AskForSell, AskForPotionReplace)
-- and the interface panels' show and hide.

ReadFile("scripts/laboratory.lua")
ReadFile("dialogs/quest_mirror.lua")

local ini = "config/ui/game_interface.ini"
local plain = { font = { "__DEFAULT", 18, FColor(1, 0.96, 0.82) } }
local small = { font = { "__DEFAULT", 15, FColor(0.15, 0.12, 0.08) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }

-- The panels of the shop show between days and hide while a day runs.
local shopPanels = {
  "btn_remove_weed", "btn_sell_flower", "btn_plant_1", "btn_plant_2", "btn_plant_3",
  "btn_potion_1", "btn_potion_2", "btn_potion_3",
}

-- The water plant's and the special plant's buttons, in the gardens that
-- sell them.
local waterPlantSold = false
local specialPlantSold = false

-- The special plants: their configuration in config/common and the art of
-- their shop buttons.
local specialPlants = {
  [4] = { file = "plant_butterfly", art = "btn_butterfly_plant/but" },
  [5] = { file = "plant_fertilizer", art = "btn_fertilizer/fr" },
  [6] = { file = "plant_pest_magnet", art = "btn_magnet_plant/but" },
  [8] = { file = "plant_might", art = "btn_might_plant/but" },
}

-- The flowers and potions the shop sells only once play has opened them:
-- a flower kind while its first level's lock is 0, a potion while its lock
-- is 0. Their buttons are hidden meanwhile, and show as soon as a quest or
-- anything else opens the lock in the shop.
local flowerLocks = { "lock_camomile_lvl_1", "lock_cornflower_lvl_1", "lock_rose_lvl_1" }
local potionLocks = { "lock_potion_harvest", "lock_potion_bugs", "lock_potion_water" }
-- The shop is open between days (its panels show).
local shopOpen = false
-- The upgrade badge of the water barrel, which the barrel leaves to the shop.
local barrelBadge = false

local function Unlocked(lock)
  return GetCount(lock) == 0
end

local function RefreshShopLocks()
  if not shopOpen then
    return
  end
  for kind = 1, 3 do
    EnableWindow("btn_plant_" .. kind, Unlocked(flowerLocks[kind]))
    EnableWindow("btn_potion_" .. kind, Unlocked(potionLocks[kind]))
  end
  if barrelBadge then
    EnableWindow("badge_water_barrel", GetCount("lvl_water_barrel") < 3)
  end
end

-- Between days the shop takes the player's clicks again (the day's end
-- leaves no click mode).
function fn_InterfacePanels_Show()
  GM_StartPersistentAction("ShopClick")
  shopOpen = true
  for _, name in ipairs(shopPanels) do
    EnableWindow(name, true)
  end
  if waterPlantSold then
    EnableWindow("btn_water_plant", true)
  end
  if specialPlantSold then
    EnableWindow("btn_special_plant", true)
  end
  RefreshShopLocks()
end

function fn_InterfacePanels_Hide()
  shopOpen = false
  if barrelBadge then
    EnableWindow("badge_water_barrel", false)
  end
  EnableWindow("shop_tip", false)
  for _, name in ipairs(shopPanels) do
    EnableWindow(name, false)
  end
  if waterPlantSold then
    EnableWindow("btn_water_plant", false)
  end
  if specialPlantSold then
    EnableWindow("btn_special_plant", false)
  end
end

-- A click on the open gates leaves the finished garden: its modal window
-- closes and the screen that entered it (the world map) comes back, told by
-- gLeftThroughGates that the gates were the way out. The gates quest,
-- accepted and not yet handed in, is paid on the way out. A front end with
-- a fading way out defines its own first.
if not fn_FadeToMap then
  function fn_FadeToMap()
    if HandInGatesQuest then
      HandInGatesQuest()
    end
    gLeftThroughGates = true
    DoPopModal("scripts/garden.lua")
  end
end

-- A panel of text over the garden with its buttons; the garden waits
-- beneath it. Its title (a label of the string table) stands in the card's
-- band, its text under it. A button's press closes the panel, then runs its
-- answer (if any). Each button: { name, label, x, answer }.
local function GardenPanel(name, textName, title, text, buttons)
  PushModal(name)
  local window = {
    name = name,
    x = kCenter,
    y = kCenter,
    w = 320,
    h = 160,
    Bitmap { name = "back", x = 0, y = 0, image = "dialogs/art/panel.png" },
    -- Light words on the band's dark brown.
    SetStyle(plain),
    AppendStyle(centred),
    Text { name = "title", x = 8, y = 3, w = 304, h = 28, label = title },
    SetStyle(small),
    AppendStyle(centred),
    Text { name = textName, x = 16, y = 34, w = 288, h = 64, label = "#" .. text },
    SetStyle(plain),
    AppendStyle(centred),
  }
  for _, button in ipairs(buttons) do
    local answer = button.answer
    table.insert(window, Button_cr {
      name = button.name,
      x = button.x,
      y = 108,
      w = 120,
      h = 36,
      -- A bar of its own under the light label: the panel's ground is light.
      graphics = { "dialogs/art/button_normal.png", "dialogs/art/button_pressed.png", "dialogs/art/button_hover.png" },
      mask = "dialogs/art/button_mask.png",
      command = function()
        DoPopModal(name)
        if answer then
          answer()
        end
      end,
      Text { name = "label", w = 120, h = 36, label = button.label },
    })
  end
  MakeDialog { SetStyle(plain), Window(window) }
end

-- A yes-or-no question over the garden under its title; answer(true or
-- false) runs once the player chose, after the question is gone.
local function GardenQuestion(title, text, answer)
  GardenPanel("garden_question", "question", title, text, {
    { name = "yes", label = "YES", x = 30, answer = function() answer(true) end },
    { name = "no", label = "NO", x = 170, answer = function() answer(false) end },
  })
end

-- A notice over the garden under its title, with one button.
local function GardenNotice(title, text)
  GardenPanel("garden_notice", "notice", title, text, { { name = "ok", label = "OK", x = 100 } })
end

-- Prices: what is logged as not a price is logged once.
local badPrices = {}
local function ValidPrice(what, price)
  if type(price) == "number" and price > 0 and string.find(tostring(price), "^%d+$") then
    return true
  end
  if not badPrices[what] then
    badPrices[what] = true
    _ALERT("shop: the price of " .. what .. " is " .. tostring(price) ..
      ", not a whole number of coins above 0; it cannot be bought")
  end
  return false
end

-- Whether the player can pay price for what; when not, the purchase is
-- refused with a sound and a notice.
local function CanBuy(what, price)
  if not ValidPrice(what, price) then
    PlaySound("audio/sfx/game/plant_is_dead.ogg")
    return false
  end
  if GetCount("money") < price then
    PlaySound("audio/sfx/game/plant_is_dead.ogg")
    GardenNotice("GARDEN_NO_MONEY_TITLE", GetString("GARDEN_NO_MONEY", price, GetCount("money")))
    return false
  end
  return true
end

-- The question before a planted flower is sold names what it brings: the
-- price the plant published when the pointer came onto it.
function AskForSell(name)
  GardenQuestion("GARDEN_ASK_SELL_TITLE", GetString("GARDEN_ASK_SELL", name, GetCount("plant_sell_cost")), function(yes)
    SellPlant(yes)
  end)
end

-- The laboratory's question before a brew that takes buds the accepted
-- quest is counting: brew() runs on yes.
function AskBeforeBrewing(text, brew)
  GardenQuestion("LAB_ASK_QUEST_BUDS_TITLE", text, function(yes)
    if yes then
      brew()
    end
  end)
end

function AskForPotionReplace(name)
  GardenQuestion("GARDEN_ASK_POTION_TITLE", GetString("GARDEN_ASK_POTION", name), function(yes)
    DoBuyPotion(yes)
  end)
end

-- A seedbed pop-up: a small panel whose text "body" the garden fills. Like
-- the tip card it comes beside the pointer, over the hint arrows (raised).
local function PopUp(name)
  return Window {
    name = name,
    x = 0,
    y = 0,
    w = 180,
    h = 36,
    raised = true,
    Bitmap { name = "back", x = 0, y = 0, image = "dialogs/art/card_180x36.png" },
    SetStyle(small),
    AppendStyle(centred),
    Text { name = "body", x = 0, y = 0, w = 180, h = 36, label = "#" },
  }
end

-- The buildings' upgrades. Each building follows its level variable (1 to
-- 3) by itself; the shop sells the next level for its price while the
-- building's lock, where it has one, is 0. effect(level) is the figure the
-- panel shows for a level, read from the building's own configuration.
local upgrades = {}
local upgradePrices = {}

-- A configuration script's global table, read without leaving it behind.
local function ReadConfigTable(file, name)
  local saved = _G[name]
  _G[name] = nil
  ReadFile(file)
  local read = _G[name]
  _G[name] = saved
  return read or {}
end

local function LevelFigure(config, level, key)
  local entry = config["lvl_" .. level]
  return (type(entry) == "table" and type(entry[key]) == "number") and entry[key] or 0
end

function UseUpgrades(world, prices)
  upgradePrices = prices or {}
  local storage = ReadConfigTable(world .. "storage.lua", "storage")
  local barrel = ReadConfigTable("config/common/waterbarrel.lua", "waterbarrel")
  local fountain = ReadConfigTable(world .. "fountain.lua", "fountain")
  upgrades = {
    storage = { level = "lvl_storage", label = "GARDEN_UPGRADE_STORAGE",
      effect = function(level) return LevelFigure(storage, level, "capacity") end },
    water_barrel = { level = "lvl_water_barrel", label = "GARDEN_UPGRADE_WATER_BARREL",
      effect = function(level) return LevelFigure(barrel, level, "capacity") end },
    fountain = { level = "lvl_fountain", lock = "lock_fountain", label = "GARDEN_UPGRADE_FOUNTAIN",
      effect = function(level) return LevelFigure(fountain, level, "production") end },
    magic_object = { level = "lvl_magic_object", lock = "lock_magic_object", label = "GARDEN_UPGRADE_MAGIC_OBJECT",
      labelOne = "GARDEN_UPGRADE_MAGIC_OBJECT_ONE", effect = function(level) return level - 1 end,
      -- A slot holds a potion only once a quest has opened one: until then
      -- the upgrade says so.
      watch = potionLocks, later = "GARDEN_UPGRADE_MAGIC_LATER",
      laterNow = function()
        for _, lock in ipairs(potionLocks) do
          if Unlocked(lock) then
            return false
          end
        end
        return true
      end },
  }
end

-- The price of a building's next level above level, or nil.
local function UpgradePrice(key, level)
  local prices = upgradePrices[key]
  return type(prices) == "table" and prices[level] or nil
end

-- Buys the next level of a building, when it has one, is open and is paid.
function BuyUpgrade(key)
  local upgrade = upgrades[key]
  if not upgrade then
    return
  end
  local level = GetCount(upgrade.level)
  if level < 1 or level >= 3 or (upgrade.lock and GetCount(upgrade.lock) ~= 0) then
    return
  end
  local price = UpgradePrice(key, level)
  if not CanBuy("the " .. key .. " level " .. (level + 1), price) then
    return
  end
  RemoveItem("money", price)
  SetItemCount(upgrade.level, level + 1)
  RefreshShopLocks()
end

-- The line of a building's panel that offers its next level: its price and
-- what it brings, or that the building is complete.
function UpgradeText(key, x, y, w, h)
  local name = key .. "_upgrade"
  local upgrade = upgrades[key]
  local context = { upgrade.level }
  if upgrade.lock then
    table.insert(context, upgrade.lock)
  end
  for _, watched in ipairs(upgrade.watch or {}) do
    table.insert(context, watched)
  end
  return TextVisual {
    name = name,
    x = x,
    y = y,
    w = w,
    h = h or 40,
    label = "#",
    context = context,
    context_change = function()
      _G[name .. "_SetText"](UpgradeLine(key))
    end,
  }
end

-- What a building's next level costs and brings, or that it has none to
-- sell: the line of its panel and the tip of its badge. What the levels
-- bring only later is said too, the last level's included (its slots bought
-- and still empty).
function UpgradeLine(key)
  local upgrade = upgrades[key]
  local level = GetCount(upgrade.level)
  local line
  if level >= 3 then
    line = GetString("GARDEN_UPGRADE_DONE")
  elseif upgrade.lock and GetCount(upgrade.lock) ~= 0 then
    return GetString("GARDEN_UPGRADE_LOCKED")
  else
    local price = UpgradePrice(key, level)
    local effect = upgrade.effect(level + 1)
    -- A figure of one reads in the singular where the label has one.
    local label = effect == 1 and upgrade.labelOne or upgrade.label
    line = GetString(label, tostring(price or "?"), effect)
  end
  if upgrade.later and upgrade.laterNow() then
    line = line .. ". " .. GetString(upgrade.later)
  end
  return line
end

-- Where the shop's picture buttons stand (the centre of each 64 x 64
-- picture) and the side of it where its tip comes: above the shop's row,
-- below the top row, right of the left column and of the quest's rosette,
-- left of the upgrade badges on the buildings' right-hand corners (right
-- of the magic object's on its left). A fourth figure moves the tip along
-- that side, off something the shop shows beside the button (the buds'
-- sale's words).
local places = {
  pause = { 984, 34, "below" },
  new_quest = { 60, 96, "below" },
  pic_small_expert_badge = { 40, 180, "right" },
  sell_flowers = { 76, 690, "right", -40 },
  btn_laboratory = { 76, 610, "right" },
  btn_water_plant = { 250, 716, "above" },
  btn_special_plant = { 250, 716, "above" },
  btn_remove_weed = { 340, 716, "above" },
  btn_sell_flower = { 412, 716, "above" },
  btn_plant_1 = { 484, 716, "above" },
  btn_plant_2 = { 556, 716, "above" },
  btn_plant_3 = { 628, 716, "above" },
  btn_potion_1 = { 716, 716, "above" },
  btn_potion_2 = { 788, 716, "above" },
  btn_potion_3 = { 860, 716, "above" },
  badge_storage = { 975, 345, "left" },
  badge_fountain = { 950, 140, "left" },
  badge_water_barrel = { 935, 520, "left" },
  badge_magic_object = { 150, 385, "right" },
}

-- The tip card: its size, and how far it stands from the picture's edge.
local kTipWidth, kTipHeight, kTipGap, kPictureHalf = 360, 40, 6, 32

-- The top-left corner of a button's tip card: beside its picture on its
-- side, the whole card on the screen.
local function TipCorner(place)
  local x, y, side, shift = place[1], place[2], place[3], place[4] or 0
  local left, top
  if side == "above" then
    left, top = x - kTipWidth / 2 + shift, y - kPictureHalf - kTipGap - kTipHeight
  elseif side == "below" then
    left, top = x - kTipWidth / 2 + shift, y + kPictureHalf + kTipGap
  elseif side == "right" then
    left, top = x + kPictureHalf + kTipGap, y - kTipHeight / 2 + shift
  else
    left, top = x - kPictureHalf - kTipGap - kTipWidth, y - kTipHeight / 2 + shift
  end
  return TipCardOnScreen(left, top, kTipWidth, kTipHeight)
end

-- A shop button at its place (places above); with a tip, the tip (its
-- name and price, what it opens) shows on the panel "shop_tip" beside it
-- while the pointer is on it. A tip may be a function that gives the words
-- as the pointer comes.
local function ShopButton(name, onClick, extra, tip)
  local place = places[name] or error("the shop's button " .. name .. " has no place in interface.lua")
  local t = { name = name, ini_file = ini, ini_tag = name, actions = { "ShopClick" }, on_click = onClick,
    x = place[1], y = place[2] }
  for key, value in pairs(extra or {}) do
    t[key] = value
  end
  if tip then
    t.on_enter = function()
      local words = type(tip) == "function" and tip() or tip
      if words == nil or words == "" then
        return
      end
      SetLabel("shop_tip_text", words)
      SetPosition("shop_tip", TipCorner(place))
      EnableWindow("shop_tip", true)
    end
    t.on_exit = function()
      EnableWindow("shop_tip", false)
    end
    -- A press takes up a tool, opens the laboratory or tells why not: the
    -- garden lets go of the button without an exit, so its tip goes with
    -- the press (else it would stay over the garden after the pointer left).
    if onClick then
      t.on_click = function()
        EnableWindow("shop_tip", false)
        onClick()
      end
    end
  end
  return ButtonVisual(t)
end

-- A building's upgrade badge in the shop ("badge_" .. key): a press buys
-- the building's next level, and its tip tells what that level costs and
-- gives.
local function UpgradeBadge(key)
  return ShopButton("badge_" .. key, function()
    BuyUpgrade(key)
  end, nil, function()
    return UpgradeLine(key)
  end)
end

-- The names of the special plants and of the magic object's potions.
local specialPlantNames = { [4] = "butterfly_plant", [5] = "fertilizer_plant", [6] = "magnet_plant",
  [8] = "might_plant" }
local flowerNames = { "camomile", "cornflower", "rose" }

function MakeGardenScreen(t)
  local g = t.garden
  local world = "config/world" .. g .. "/"
  UseUpgrades(world, t.upgrades)
  local style = {
    name = "GameWindow",
    x = 0,
    y = 0,
    w = 1024,
    h = 768,
    npc_config = world .. "npc.ini",
    timer_position = "930,650",
    sell_particle_position = "76,690",
    config_environment = world .. "environment.ini",
    config_fountain = world .. "fountain.lua",
    config_storage = world .. "storage.lua",
    config_water_barrel = "config/common/waterbarrel.lua",
    config_magic_object = world .. "magic_object.lua",
    config_garden_gates = world .. "gates.ini",
    config_seedbed = world .. "seedbed.ini",
    tex_background = "game/garden_" .. g .. "/back",
    ruled_sprite = t.ruled or "",
    quest_set = world .. "quest.xml",
  }
  for kind, plant in pairs(t.plants) do
    style["config_plant_" .. kind] = world .. "plant_" .. kind .. ".lua"
  end
  -- The water plant (special plant 7), the same in every garden.
  local waterPlant = "config/common/plant_water.lua"
  waterPlantSold = t.water_plant ~= nil
  if t.water_plant then
    style.config_plant_7 = waterPlant
  end
  local special = t.special_plant and specialPlants[t.special_plant.kind]
  specialPlantSold = special ~= nil
  if special then
    style["config_plant_" .. t.special_plant.kind] = "config/common/" .. special.file .. ".lua"
  end

  -- The children the garden looks for, and the shop.
  local over = {}
  local children = {
    SetStyle(plain),
    TextVisual {
      name = "money_text",
      x = 20,
      y = 12,
      w = 300,
      h = 28,
      label = "#",
      context = { "money" },
      context_change = function(name, old, new)
        money_text_SetText(GetString("GARDEN_MONEY", new))
      end,
    },
    Text { name = "quest_counter", x = 100, y = 130, w = 220, h = 24, label = "#" },
    -- The storage gauge's label, in the lower half of its panel (the
    -- storage draws the panel and its bar at 712,12).
    AppendStyle(centred),
    StorageGaugeLabel("storage_gauge_label", 712, 52, 232, 40),
    SetStyle(plain),
    ShopButton("pause", function()
      DoModal("dialogs/pause.lua")
    end, { actions = { "ShopClick", "GameClick", "FinishGarden" } }, GetString("GARDEN_TIP_MENU")),
    ShopButton("new_quest", function()
      -- A board with nothing left to offer says so instead of opening.
      if BoardQuestWaiting and not BoardQuestWaiting() then
        GardenNotice("QUEST_BOARD_TITLE", GetString("QUEST_BOARD_EMPTY"))
        return
      end
      ShowControl("quest_mirror_dlg")
    end, { actions = { "ShopClick", "GameClick", "FinishGarden" } }, GetString("GARDEN_TIP_QUESTS")),
    BitmapVisual { name = "scroll", ini_file = ini, ini_tag = "scroll" },
    -- The accepted quest's item on its scroll: the garden gives it its
    -- picture, so the window has the room of the largest one.
    BitmapVisual { name = "scroll_picture", ini_file = ini, ini_tag = "scroll_picture", w = 64, h = 64 },
    Window { name = "info_expert_reminder", x = 20, y = 200, w = 10, h = 10 },
    Window { name = "msg_expert", x = 20, y = 220, w = 10, h = 10 },
    -- The expert's rosette, shown with the quest scroll when the player comes
    -- back to a garden in the middle of its quest: a picture with a tip,
    -- which takes no press (a button that cannot be clicked gets no hand
    -- cursor). Its tip comes beside it in the shop and by day, as the
    -- quest scroll's button's does.
    ShopButton("pic_small_expert_badge", nil, { actions = { "ShopClick", "GameClick", "FinishGarden" } },
      GetString("GARDEN_EXPERT_TIP")),
    -- The buds' sale between days, where the laboratory buys them (it
    -- sparkles while buds wait in the store), and its words beside it.
    ShopButton("sell_flowers", function()
      OpenLaboratory()
    end, nil, GetString("SHOP_TIP_SELL_BUDS")),
    ShopButton("btn_laboratory", function()
      OpenLaboratory()
    end, { actions = { "ShopClick", "GameClick" } }, GetString("SHOP_TIP_LAB")),
    SetStyle(plain),
    AppendStyle({ flags = kHAlignLeft + kVAlignCenter }),
    Text { name = "pic_sell_flowers", x = 112, y = 676, w = 104, h = 28, label = "SHOP_SELL_BUDS" },
    SetStyle(plain),
    ShopButton("btn_remove_weed", function()
      if CanBuy("digging", t.dig) then
        StartRemoveWeed(t.dig)
      end
    end, nil, GetString("SHOP_TIP_DIG", t.dig)),
    ShopButton("btn_sell_flower", function()
      StartSellFlower()
    end, nil, GetString("SHOP_TIP_SELL")),
    -- The flower storage's upgrade badge (the storage shows and hides it).
    UpgradeBadge("storage"),
    ButtonExt {
      name = "start_day",
      x = 930,
      y = 650,
      w = 160,
      h = 44,
      -- One day at a time: the button goes before the day starts (at once,
      -- so a second press cannot start the day over) and comes back when the
      -- garden shows it at the end of the day.
      command = function()
        -- Nothing behind the quest board or the welcome answers a press.
        if GardenCovered() then
          return
        end
        EnableWindow("start_day", false)
        HideControl("start_day")
        -- The tutorial's pointer at this button has done its work.
        if GetCount("hint_start_day") == 1 then
          SetItemCount("hint_start_day", 2)
        end
        StartDay()
      end,
      state_handlers = {
        showing = function()
          EnableWindow("start_day", true)
        end,
        -- A day that ended before the hiding was over asked to show the
        -- button while it was still going: it shows itself now.
        hidden = function()
          if not IsDay() then
            ShowControl("start_day")
          end
        end,
      },
      AppendStyle(centred),
      Text { name = "label", w = 160, h = 44, label = "GARDEN_START_DAY" },
    },
  }
  -- The water barrel's upgrade badge in the shop, shown until its last level.
  barrelBadge = true
  table.insert(children, UpgradeBadge("water_barrel"))
  -- The fountain's upgrade badge in the shop (the fountain shows it until
  -- its last level and hides it during the day).
  table.insert(children, UpgradeBadge("fountain"))
  -- The magic object's upgrade badge (the object shows and hides it).
  table.insert(children, UpgradeBadge("magic_object"))
  -- The gates: the badge over the open gates, and a glow in the interface
  -- for each gem the gates hold (the gates show, hide, start and stop them).
  table.insert(children, BitmapVisual { name = "badge_gates", ini_file = ini, ini_tag = "badge_gates" })
  for index = 1, 5 do
    table.insert(children, WndFxSprite {
      name = "gate_gem_" .. index .. "_fx",
      x = 330 + 30 * index,
      y = 8,
      w = 30,
      h = 30,
      file_name = "fx/sparkle.lua",
      effect_position = "15, 15",
      start_activate = false,
    })
  end
  -- What comes beside a thing while the pointer is on it, drawn over the
  -- rest of the garden's screen (its buttons and the buildings' upgrade
  -- badges among them): the buttons' tip, the tools' pop-ups, a planted
  -- flower's panel and the buildings' panels.
  table.insert(over, TipCardWindow("shop_tip", "dialogs/art/card_360x40.png", kTipWidth, kTipHeight, small))
  for _, name in ipairs({ "dig_pop_up", "plant_pop_up", "sell_pop_up", "plant_info_pop_up" }) do
    table.insert(over, PopUp(name))
  end
  -- A planted flower's name and growth beside it while the pointer is on it
  -- in the shop or with the sell tool; the flower fills "title" and "body".
  table.insert(over, WindowExt {
    name = "plant_info_panel",
    x = 0,
    y = 0,
    w = 220,
    h = 76,
    Bitmap { name = "back", x = 0, y = 0, image = "dialogs/art/card_220x76.png" },
    SetStyle(small),
    AppendStyle(centred),
    Text { name = "title", x = 0, y = 4, w = 220, h = 24, label = "#" },
    Text { name = "body", x = 8, y = 28, w = 204, h = 44, label = "#" },
  })
  -- The storage's panel while the pointer is on the storage in the shop
  -- (the storage shows and hides it and its badge).
  table.insert(over, WindowExt {
    name = "storage_rollover",
    x = 600,
    y = 372,
    w = 180,
    h = 100,
    Bitmap { name = "back", x = 0, y = 0, image = "dialogs/art/card_180x100.png" },
    SetStyle(small),
    AppendStyle(centred),
    Text { name = "title", x = 0, y = 4, w = 180, h = 24, label = "GARDEN_STORAGE" },
    TextVisual {
      name = "storage_rollover_fill",
      x = 8,
      y = 28,
      w = 164,
      h = 30,
      label = "#",
      context = { "bud_collected", "storage_capacity" },
      context_change = function(name, old, new)
        storage_rollover_fill_SetText(GetString("GARDEN_STORAGE_FILL", GetCount("bud_collected"),
          GetCount("storage_capacity")))
      end,
    },
    -- Two lines of 20 px under the fill: inside the card's 100 px.
    UpgradeText("storage", 8, 58, 164),
  })
  -- The water barrel's panel: its picture beside the barrel while the
  -- pointer is on it in the shop (the barrel shows and hides it).
  table.insert(over, WindowExt {
    name = "water_rollover",
    x = 781,
    y = 500,
    w = 180,
    h = 104,
    Bitmap { name = "back", x = 0, y = 0, image = "dialogs/art/card_180x104.png" },
    BitmapVisual { name = "picture", ini_file = ini, ini_tag = "water_rollover_picture" },
    SetStyle(small),
    AppendStyle(centred),
    TextVisual {
      name = "amount",
      x = 0,
      y = 40,
      w = 180,
      h = 22,
      label = "#",
      context = { "water", "waterbarrel_capacity" },
      context_change = function(name, old, new)
        amount_SetText(GetString("GARDEN_WATER", GetCount("water"), GetCount("waterbarrel_capacity")))
      end,
    },
    UpgradeText("water_barrel", 8, 62, 164),
  })
  -- The fountain's panel: its picture beside the fountain while the
  -- pointer is on it in the shop (the fountain shows and hides it).
  table.insert(over, WindowExt {
    name = "fountain_rollover",
    x = 666,
    y = 150,
    w = 180,
    h = 104,
    Bitmap { name = "back", x = 0, y = 0, image = "dialogs/art/card_180x104.png" },
    BitmapVisual { name = "picture", ini_file = ini, ini_tag = "fountain_rollover_picture" },
    SetStyle(small),
    AppendStyle(centred),
    Text { name = "title", x = 0, y = 8, w = 180, h = 24, label = "GARDEN_FOUNTAIN" },
    UpgradeText("fountain", 8, 62, 164),
  })
  -- The magic object's panel while the pointer is on the object in the shop
  -- (the object shows and hides it).
  table.insert(over, WindowExt {
    name = "magic_rollover",
    x = 170,
    y = 380,
    w = 180,
    h = 104,
    Bitmap { name = "back", x = 0, y = 0, image = "dialogs/art/card_180x104.png" },
    SetStyle(small),
    AppendStyle(centred),
    Text { name = "title", x = 0, y = 8, w = 180, h = 24, label = "GARDEN_MAGIC_OBJECT" },
    UpgradeText("magic_object", 8, 32, 164, 68),
  })
  -- The gates' panel while the pointer is on them in the shop (the gates
  -- show and hide it).
  table.insert(over, WindowExt {
    name = "gates_rollover",
    x = 560,
    y = 130,
    w = 200,
    h = 76,
    Bitmap { name = "back", x = 0, y = 0, image = "dialogs/art/card_200x76.png" },
    SetStyle(small),
    AppendStyle(centred),
    Text { name = "title", x = 0, y = 4, w = 200, h = 24, label = "GARDEN_GATES" },
    Text { name = "body", x = 8, y = 30, w = 184, h = 40, label = "GARDEN_GATES_GEMS" },
  })
  -- The quest board and the welcome of a fresh garden, hidden until shown.
  table.insert(children, QuestMirrorBoard())
  table.insert(children, BlightMirrorPanel())
  -- A loop's own variables are one for the whole loop (they end as nil, or
  -- at the last value): each handler keeps locals of the body instead.
  for index, entry in pairs(t.plants) do
    local kind, plant = index, entry
    local art = "interface/game/pnl_actions/garden" .. g .. "/plant" .. kind .. "/0" .. kind
    table.insert(children, ShopButton("btn_plant_" .. kind, function()
      if Unlocked(flowerLocks[kind]) and CanBuy("flower " .. kind, plant.price) then
        StartPlantFlower(world .. "plant_" .. kind .. ".lua", plant.cursor, plant.price)
      end
    end, { tex_normal = art, tex_over = art .. "_a", tex_push = art .. "_p", tex_disabled = art .. "_d",
           context = { flowerLocks[kind] }, context_change = RefreshShopLocks },
      GetString("SHOP_TIP_PLANT", GetString(flowerNames[kind] or ""), plant.price)))
  end
  if t.water_plant then
    local art = "interface/game/pnl_actions/btn_water_plant/wp_ic"
    table.insert(children, ShopButton("btn_water_plant", function()
      if CanBuy("the water plant", t.water_plant.price) then
        StartPlantFlower(waterPlant, t.water_plant.cursor, t.water_plant.price)
      end
    end, { tex_normal = art, tex_over = art .. "_a", tex_push = art .. "_p", tex_disabled = art .. "_d" },
      GetString("SHOP_TIP_PLANT", GetString("water_plant"), t.water_plant.price)))
  end
  if special then
    local art = "interface/game/pnl_actions/" .. special.art
    local file = "config/common/" .. special.file .. ".lua"
    table.insert(children, ShopButton("btn_special_plant", function()
      if CanBuy("the special plant", t.special_plant.price) then
        StartPlantFlower(file, t.special_plant.cursor, t.special_plant.price)
      end
    end, { tex_normal = art, tex_over = art .. "_a", tex_push = art .. "_p", tex_disabled = art .. "_d" },
      GetString("SHOP_TIP_PLANT", GetString(specialPlantNames[t.special_plant.kind]), t.special_plant.price)))
  end
  local cursors = { "basket0", "poison0", "water0" }
  for index = 1, 3 do
    local kind = index
    table.insert(children, ShopButton("btn_potion_" .. kind, function()
      if Unlocked(potionLocks[kind]) and CanBuy("potion " .. kind, t.potions[kind]) then
        StartBuyPotion(kind, cursors[kind], t.potions[kind])
      end
    end, { context = { potionLocks[kind] }, context_change = RefreshShopLocks }, GetString("SHOP_TIP_POTION", GetString("POTION_NAME_" .. kind), t.potions[kind])))
  end

  for _, child in ipairs(children) do
    table.insert(style, child)
  end
  for _, child in ipairs(over) do
    table.insert(style, child)
  end
  MakeDialog { GameWindow(style) }
  for _, name in ipairs({ "dig_pop_up", "plant_pop_up", "sell_pop_up", "plant_info_pop_up", "plant_info_panel",
                          "info_expert_reminder", "msg_expert", "pic_small_expert_badge",
                          "quest_mirror_dlg", "blight_mirror_dlg", "gates_rollover", "badge_gates", "shop_tip" }) do
    EnableWindow(name, false)
  end
  pic_small_expert_badge_SetClickable(false)
  -- The extended buttons take clicks while they are active.
  for _, name in ipairs({ "start_day", "complete_quest", "close_mirror" }) do
    ActivateControl(name)
  end
  -- The shop is open: its click mode takes the player's clicks. The quest
  -- board comes with the first shop (the garden decides when), and the quest
  -- scroll and counter follow the quest from the start.
  shopOpen = true
  RefreshShopLocks()
  GM_StartPersistentAction("ShopClick")
  SetAllowQuestInfo(true)
end
