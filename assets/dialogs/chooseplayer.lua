-- The player choice: up to ten players as a radio group ("button0" to
-- "button9"), a name field and buttons to add a player (while a slot is
-- free), remove the chosen one (after asking) and play as the chosen one. Opened from the start
-- screen with the P key; Escape or "Close" leaves it.
--
-- The dialog window is a "ChoosePlayerWindow": when it is built it calls
-- UpdatePlayerChoices(current, count, names, first) below with the current
-- player, the number of players and the names of the ten shown, the first
-- of them being player first (0 when not given); the buttons ask it back
-- with GetCurrentSelectedUser and GetSelectedPlayerName. More than ten
-- stored players (a file from elsewhere) are shown ten at a time, with two
-- buttons that turn the page.

local plain = { font = { "__DEFAULT", 16, FColor(0.92, 0.95, 0.88) } }
local heading = { font = { "__DEFAULT", 24, FColor(1, 0.95, 0.7) } }
local shadow = { font = { "__DEFAULT", 20, FColor(0.1, 0.14, 0.1) } }
local chosen = { font = { "__DEFAULT", 20, FColor(1, 0.9, 0.55) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }
local art = "dialogs/art/"
local pictureButton = {
  graphics = { art .. "button_normal.png", art .. "button_pressed.png", art .. "button_hover.png" },
  mask = art .. "button_mask.png",
}
local kMaxShown = 10

-- The names on the buttons, as UpdatePlayerChoices last gave them.
local shownNames = {}

-- Shows a player's name in the panel above the buttons, drawn as typed: its
-- backslashes and angle brackets are no layout codes.
local function ShowName(name)
  local shown = LiteralText(name or "")
  if GetNumUsers() == 0 then
    shown = GetString("CHOOSE_PLAYER_NONE")
  end
  SetShadowLabel("chosen", shown)
  SetLabel("chosen_label", shown)
end

-- The panel names the player whose button is on.
local function ShowChosen()
  ShowName(GetSelectedPlayerName())
end

-- Called by the dialog window with the players as they are stored.
function UpdatePlayerChoices(current, count, names, first)
  local shown = table.getn(names)
  shownNames = names
  first = first or 0
  for i = 0, kMaxShown - 1 do
    local button = "button" .. i
    if i < shown then
      SetLabel(button .. "_label", LiteralText(names[i + 1]))
      EnableWindow(button, true)
    else
      SetLabel(button .. "_label", "")
      EnableWindow(button, false)
    end
    SetButtonToggleState(button, first + i == current)
  end
  EnableWindow("delete", count > 0)
  EnableWindow("play", count > 0)
  ShowChosen()
end

-- One radio button per player slot, in two columns of five.
local function PlayerButton(i)
  return Button_cr {
    name = "button" .. i,
    type = kRadio,
    x = 24 + math.floor(i / 5) * 210,
    y = 110 + math.mod(i, 5) * 34,
    w = 200,
    h = 30,
    -- A button's command runs before the button turns on: it names its own
    -- player, not the one still on.
    command = function()
      ShowName(shownNames[i + 1])
    end,
    Text { name = "button" .. i .. "_label", x = 28, w = 172, h = 30, flags = kVAlignCenter, label = "#" },
  }
end

-- Says what became of a press; the keys go back to the name field (the press
-- took them), so a refused name can be mended at once.
local function Notice(label)
  SetLabel("notice", GetString(label))
  SetFocus("new_name")
end

-- The buttons that turn the page, only while more players are stored than
-- the dialog has buttons: words on the panel, beside the name field's label.
local function PageButtons()
  if not GetNumUsers or GetNumUsers() <= kMaxShown then
    return Group {}
  end
  local function PageButton(name, x, label, step)
    return Button_cr {
      name = name,
      x = x,
      y = 286,
      w = 40,
      h = 26,
      command = function()
        ShowPlayerPage(step)
      end,
      Text { name = name .. "_text", w = 40, h = 26, label = label },
    }
  end
  return Group {
    SetStyle(chosen),
    AppendStyle(centred),
    PageButton("page_back", 350, "#<<", -1),
    PageButton("page_on", 396, "#>>", 1),
  }
end

MakeDialog {
  SetStyle(plain),
  ChoosePlayerWindow {
    name = "choose_player",
    x = kCenter,
    y = kCenter,
    w = 460,
    h = 470,

    Bitmap { name = "cp_ground", x = 0, y = 0, image = art .. "choice_panel.png" },
    AppendStyle(heading),
    AppendStyle(centred),
    Text { name = "title", x = 0, y = 14, w = 460, h = 36, label = "CHOOSE_PLAYER_TITLE" },

    -- The chosen player's name, with its shadow a pixel below and right.
    Window {
      name = "chosen",
      x = 20,
      y = 58,
      w = 420,
      h = 40,
      SetStyle(shadow),
      AppendStyle(centred),
      Text { name = "shadow_label", x = 2, y = 2, w = 420, h = 38, label = "#" },
      SetStyle(chosen),
      AppendStyle(centred),
      Text { name = "chosen_label", x = 0, y = 0, w = 420, h = 38, label = "#" },
    },

    SetStyle(plain),
    BeginGroup(),
    PlayerButton(0), PlayerButton(1), PlayerButton(2), PlayerButton(3), PlayerButton(4),
    PlayerButton(5), PlayerButton(6), PlayerButton(7), PlayerButton(8), PlayerButton(9),

    Text { name = "new_label", x = 24, y = 290, w = 412, h = 22, label = "CHOOSE_PLAYER_NEW" },
    -- The field stands in a dark box of its own, a little larger than the
    -- field, so a new player sees where the name goes.
    Bitmap { name = "new_name_field", x = 18, y = 313, image = art .. "name_field.png" },
    TextEdit {
      name = "new_name",
      x = 24,
      y = 316,
      w = 280,
      h = 26,
      length = 20,
      utf8 = true,
      clearinitial = true,
      enablewindow = "create",
    },
    Text { name = "notice", x = 24, y = 346, w = 412, h = 22, label = "#" },

    AppendStyle(pictureButton),
    AppendStyle(centred),
    -- Enter adds the typed name as a new player, who becomes the current one;
    -- with no name, one of only blanks, every slot taken, or a name the
    -- profiles refuse, the notice says so.
    Button_cr {
      name = "create",
      x = 316,
      y = 311,
      default = true,
      command = function()
        local name = GetLabel("new_name")
        if name == "" then
          Notice("CHOOSE_PLAYER_EMPTY")
        elseif string.find(name, "^%s+$") then
          -- Only blanks: a player nobody could see in the list.
          Notice("CHOOSE_PLAYER_BLANK")
        elseif IsNameInUse(name) then
          Notice("CHOOSE_PLAYER_IN_USE")
        elseif GetNumUsers() >= kMaxShown then
          Notice("CHOOSE_PLAYER_FULL")
        else
          local before = GetNumUsers()
          CreateNewUser(name)
          if GetNumUsers() > before then
            CloseWindow("created")
          else
            Notice("CHOOSE_PLAYER_REFUSED")
          end
        end
      end,
      Text { name = "create_text", w = 120, h = 36, label = "CHOOSE_PLAYER_CREATE" },
    },
    Button_cr {
      name = "delete",
      x = 24,
      y = 412,
      command = function()
        gDeletePlayerName = GetSelectedPlayerName()
        if DoModal("dialogs/confirm_delete.lua") == "yes" then
          DeleteUser(GetCurrentSelectedUser())
          SetPlayerChoices()
          Notice("CHOOSE_PLAYER_DELETED")
        end
      end,
      Text { name = "delete_text", w = 120, h = 36, label = "CHOOSE_PLAYER_DELETE" },
    },
    Button_cr {
      name = "play",
      x = 170,
      y = 412,
      command = function()
        SetCurrentUser(GetCurrentSelectedUser())
        CloseWindow("chosen")
      end,
      Text { name = "play_text", w = 120, h = 36, label = "CHOOSE_PLAYER_PLAY" },
    },
    Button_cr {
      name = "close",
      x = 316,
      y = 412,
      close = true,
      cancel = true,
      Text { name = "close_text", w = 120, h = 36, label = "CLOSE" },
    },
    PageButtons(),
  },
}
SetFocus("new_name")
