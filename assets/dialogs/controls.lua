-- The control sampler: a "WindowExt" panel that drops in along the sample
-- dialog curves ("show") and lifts away ("hide"), steered by name through the
-- control commands of the buttons below it, and a counter kept in the game
-- variables. Open it with DoModal("dialogs/controls.lua"); the C key on the
-- start screen does. Pictures come from dialogs/art (drawn at build time).
--
-- An extended window keeps its dialog open while it is not hidden (it takes
-- the close request), so Close and Escape lift the panel away first and
-- close the sampler once it is hidden; the state line says so meanwhile.

local art = "dialogs/art/"

local plain = { font = { "__DEFAULT", 16, FColor(0.92, 0.95, 0.88) } }
local dark = { font = { "__DEFAULT", 16, FColor(0.16, 0.2, 0.14) } }
local centred = { flags = kHAlignCenter + kVAlignCenter }
local pictureButton = {
  graphics = { art .. "button_normal.png", art .. "button_pressed.png", art .. "button_hover.png" },
  mask = art .. "button_mask.png",
}

-- The sampler's own close request (the modal window's id, read while the
-- dialog is being built).
local dialogId = CreateCloseMessage().name
local function Close()
  ModalReturn("close")
  PostMessage(CreateNamedMessage(kCloseWindow, dialogId))
end

local panelState = "created"
local closing = false

-- The panel's state handlers note and write the state it has just entered;
-- while the sampler is closing they carry the close on.
local function Announce(state, label)
  return function()
    panelState = state
    if not closing then
      SetLabel("state", GetString(label))
    elseif state == "showed" then
      HideControl("panel")
    elseif state == "hidden" then
      Close()
    end
  end
end

-- Close and Escape: the panel goes first (at once when it is hidden already;
-- one that is still dropping in is lifted away once it is down).
local function CloseSampler()
  if panelState == "hidden" then
    Close()
    return
  end
  closing = true
  SetLabel("state", GetString("CONTROLS_CLOSING"))
  if panelState == "created" or panelState == "showed" then HideControl("panel") end
end

-- One more press counted in the game variables, read back for the label.
local function CountPress()
  SupplyItem("sample_presses", 1)
  SetLabel("count", GetString("CONTROLS_COUNT", GetCount("sample_presses")))
end

local function CommandButton(name, x, label, command)
  return Button {
    name = name,
    x = x,
    y = 300,
    command = command,
    AppendStyle(centred),
    Text { name = "label", w = 120, h = 36, label = label },
  }
end

MakeDialog {
  -- A backdrop of its own: the screen beneath does not show through.
  Bitmap { name = "backdrop", x = 0, y = 0, image = "dialogs/art/backdrop.png" },
  SetStyle(plain),
  Window {
    name = "controls",
    x = kCenter,
    y = kCenter,
    w = 560,
    h = 440,

    -- Centred on (280, 130) of the dialog once it has dropped in.
    WindowExt {
      name = "panel",
      x = 280,
      y = 130,
      w = 320,
      h = 160,
      state_curves = {
        container = "curves/dlg_drop_down.xml",
        showing = { set = "show", offset = true },
        hiding = { set = "hide", offset = true },
      },
      state_handlers = {
        showing = Announce("showing", "CONTROLS_SHOWING"),
        showed = Announce("showed", "CONTROLS_SHOWED"),
        hiding = Announce("hiding", "CONTROLS_HIDING"),
        hidden = Announce("hidden", "CONTROLS_HIDDEN"),
      },
      Bitmap { name = "ground", x = 0, y = 0, image = art .. "panel.png" },
      Bitmap { name = "leaves", x = 16, y = 56, image = art .. "logo.png", alpha = true },
      SetStyle(dark),
      Text { name = "caption", x = 124, y = 80, w = 180, h = 24, label = "CONTROLS_PANEL" },
      SetStyle(plain),
      AppendStyle(centred),
      Text { name = "title", x = 0, y = 3, w = 320, h = 28, label = "CONTROLS_TITLE" },
    },

    SetStyle(plain),
    AppendStyle(centred),
    Text { name = "state", x = 0, y = 258, w = 560, h = 24, label = "CONTROLS_WAITING" },

    SetStyle(plain),
    AppendStyle(pictureButton),
    CommandButton("show", 16, "CONTROLS_SHOW", function()
      ShowControl("panel")
    end),
    CommandButton("hide", 152, "CONTROLS_HIDE", function()
      HideControl("panel")
    end),
    CommandButton("disable", 288, "CONTROLS_DISABLE", function()
      DisableControl("panel")
    end),
    CommandButton("enable", 424, "CONTROLS_ENABLE", function()
      EnableControl("panel")
    end),

    SetStyle(plain),
    Text { name = "count", x = 16, y = 390, w = 260, h = 24, label = "CONTROLS_NO_COUNT" },
    AppendStyle(pictureButton),
    Button {
      name = "supply",
      x = 288,
      y = 384,
      command = CountPress,
      AppendStyle(centred),
      Text { name = "label", w = 120, h = 36, label = "CONTROLS_SUPPLY" },
    },
    SetStyle(plain),
    AppendStyle(pictureButton),
    Button {
      name = "close",
      x = 424,
      y = 384,
      command = CloseSampler,
      cancel = true,
      AppendStyle(centred),
      Text { name = "label", w = 120, h = 36, label = "CLOSE" },
    },
  },
}

-- The panel drops in once the dialog is up.
ShowControl("panel")
