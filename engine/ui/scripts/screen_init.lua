-- The window library: the vocabulary of dialog scripts. It runs once in the
-- window manager's script state, after the native window functions and the
-- window type constructors (Window, Text, Button, ...) are in place.
--
-- A dialog script is a list of constructor calls. Each constructor takes the
-- window's table and returns a function that builds it; nested constructors
-- in a table's array part become its children, built while the window is the
-- current parent.

LUA_PATH = "?;../?;../../?"

kHAlignLeft = 0
kHAlignCenter = 1
kHAlignRight = 2
kVAlignTop = 0
kVAlignCenter = 4
kVAlignBottom = 8

kPush = 0
kToggle = 1
kRadio = 2

kAllLayers = -1
kCenter = 80000
kMax = 160000
kDefault = 128

kPushButtonAlignment = kHAlignCenter + kVAlignCenter
kRadioButtonAlignment = kHAlignLeft + kVAlignCenter
kToggleButtonAlignment = kHAlignCenter + kVAlignCenter

kGeneric = 0
kCloseWindow = kGeneric + 1
kDefaultAction = kCloseWindow + 1
kButtonPress = kDefaultAction + 1
kPressAnyKey = kButtonPress + 1
kQuitNow = kPressAnyKey + 1
kModalClosed = kQuitNow + 1
kTextEditChanged = kModalClosed + 1
kCommandOnly = kTextEditChanged + 1
kSliderValChanged = kCommandOnly + 1
kSliderMouseUp = kSliderValChanged + 1
kSliderPageUp = kSliderMouseUp + 1
kSliderPageDown = kSliderPageUp + 1
kUserMessageBase = 1000

kCmdLine = "cmdline"
kLevel = "level"
kSubLevel = "sublevel"
kPause = "pause"
kMute = "mute"
kBreakNow = "breaknow"
kScore = "score"
kGameMode = "gamemode"
kGameOver = "gameover"
kRestartButton = "restartbutton"
kSystemMode = "systemmode"

gReturnValue = nil

kCheatMode = "cheatmode"
kComputerId = "computerid"
kGameName = "gamename"
kGameVersion = "version"
kEncryptionKey = "encryptionkey"
kHiscoreLocalOnly = "hiscorelocal"
kHiscoreAnonymous = "hiscoreanon"

idtable = {}
gParent = {}
gCurrentDefaultStyle = {}
gCurID = 100
gBeginGroup = 0

-- A style chain that neither ends nor comes back to a table it passed (a
-- parent made anew by a metamethod each time) is given up after this many
-- links.
local kMaxStyleLinks = 1000000

function Color(r, g, b, a)
  if not a then
    a = 255
  end
  return { r / 255, g / 255, b / 255, a / 255 }
end

function FColor(r, g, b, a)
  if not a then
    a = 1
  end
  return { r, g, b, a }
end

function Push(w)
  table.insert(gParent, 1, w)
end

function Pop()
  table.remove(gParent, 1)
end

function DoWindow(t)
  t.beginGroup = gBeginGroup
  gBeginGroup = 0
  GenericCreate(t)
  MakeDialog(t)
  PopWindow()
end

function DoDialogCommand(index, value)
  value()
end

function MakeDialog(t)
  local saved = gCurrentDefaultStyle
  if t.name and t.name ~= "" then
    SetWindowName(t.name)
  end
  table.foreachi(t, DoDialogCommand)
  SetDefaultStyle(saved)
  if t.typename then
    PostCreate(t, t.typename)
  end
end

function Creating(typename, t)
end

function SetBeginGroup()
  gBeginGroup = 1
end

function BeginGroup()
  return function()
    SetBeginGroup()
  end
end

function GetTag(t, key, ...)
  local v = t[key]
  if v ~= nil and v ~= false then
    return v
  end
  -- The outer call goes on in the default style, an inner one in the
  -- table's parent; both then follow the parent links.
  local s
  if arg.n == 0 then
    s = gCurrentDefaultStyle
  else
    s = t.parent
  end
  -- The whole chain is searched. A cycle (a style appended to a chain that
  -- holds it already) is noticed when the walk meets the anchor again: the
  -- anchor moves to the table reached at every power of two steps.
  local links = 0
  local anchor = nil
  local steps = 0
  local power = 1
  while s ~= nil and links <= kMaxStyleLinks do
    v = s[key]
    if v ~= nil and v ~= false then
      return v
    end
    if rawequal(s, anchor) then
      return nil
    end
    steps = steps + 1
    if steps == power then
      anchor = s
      power = power * 2
      steps = 0
    end
    s = s.parent
    links = links + 1
  end
  return nil
end

function SetDefaultStyle(s)
  gCurrentDefaultStyle = s
end

function SetStyle(s)
  return function()
    SetDefaultStyle(s)
  end
end

function AppendStyle(s)
  return function()
    s.parent = gCurrentDefaultStyle
    SetDefaultStyle(s)
  end
end

function SetFocus(name)
  RealSetFocus(name)
end

function SetDefault(x)
  return function()
  end
end

function DistributeX(n)
  local d = {}
  for i = 1, n do
    d[i] = i / (n + 1) * gDialogWidth
  end
  return d
end

function DistributeY(n)
  local d = {}
  for i = 1, n do
    d[i] = i / (n + 1) * gDialogHeight
  end
  return d
end

gClosedWindows = {}

function WaitForCloseMessage(id)
  while true do
    local m = WaitForMessage()
    if m then
      gLastMessage = m
      if m.type == kModalClosed then
        if m.name == id then
          return
        end
        gClosedWindows[m.name] = true
      end
    end
    if gClosedWindows[id] then
      gClosedWindows[id] = nil
      return
    end
  end
end

function DoModal(name)
  local id = PushModal(name)
  ReadFile(name)
  DoFitToChildren()
  WaitForCloseMessage(id)
  local v = gReturnValue
  gReturnValue = nil
  return v
end

function DoMainWindow(name)
  PushModal(name)
  local depth = GetWindowDepth()
  ReadFile(name)
  DoFitToChildren()
  while true do
    local m = WaitForMessage()
    if m then
      gLastMessage = m
      if GetWindowDepth() < depth then
        return
      end
    end
  end
end

function ModalReturn(v)
  gReturnValue = v
end

function DisplaySplash(movie, image, duration)
  local id = PushModal("DisplaySplash")
  local translate = GetTag({}, "translate") or false
  local allowInput = GetTag({}, "allowInput") or false
  inMovie = StartMovie(movie, translate, allowInput)
  local stop = GetTimer() + duration
  local disableAbort = GetTag({}, "disableAbort") or false
  if not inMovie then
    local overlay = GetTag({}, "splashoverlay") or Group({})
    if not image then
      PopModal(id)
      return
    end
    MakeDialog({ Bitmap({ name = "splashimage", image = image, autoscale = true, overlay }) })
    UpdateWindow()
    Pause(50)
    UpdateWindow()
    Pause(50)
  end
  if inMovie or ImageLoaded("splashimage") then
    while true do
      local m = WaitForMessage(1)
      if not inMovie and GetTimer() > stop then
        break
      end
      if m then
        if m.type == kCloseWindow then
          break
        end
        if m.type == kModalClosed then
          if m.name == id then
            break
          end
          gClosedWindows[m.name] = true
        end
        if not disableAbort and m.type == kPressAnyKey then
          break
        end
      end
      if inMovie and not IsMoviePlaying() then
        break
      end
    end
  end
  if inMovie then
    StopMovie()
  end
  PopModal(id)
end

gCommandQueue = {}
gMessageQueue = {}

function FlushMessages()
  while HandleGetMessage(1) do
  end
  gCommandQueue = {}
  gMessageQueue = {}
end

function WaitForMessage(timeout, skipQueue)
  if not skipQueue and table.getn(gMessageQueue) > 0 then
    return table.remove(gMessageQueue)
  end
  local m, cmd
  if timeout then
    m, cmd = HandleGetMessage(timeout)
  else
    m, cmd = HandleGetMessage()
  end
  if cmd then
    gYieldResult = cmd()
  elseif table.getn(gCommandQueue) > 0 then
    local queued = table.remove(gCommandQueue)
    gYieldResult = queued()
  end
  return m
end

function Yield()
  coroutine.yield()
end

function ReadFile(name)
  return dofile("assets/" .. name)
end

function CloseWindow(v)
  PostMessage(CreateCloseMessage())
  if v then
    ModalReturn(v)
  end
end

function CustomCreator(x)
end

gDialogTable = {}

function GetString(key, a1, a2, a3, a4, a5)
  return _GetString(key, a1 or "", a2 or "", a3 or "", a4 or "", a5 or "")
end

function SetBitmap(name, image, scale)
  _SetBitmap(name, image, scale or 1)
end

function PopModal(name)
  DoPopModal(name)
end

function SwapToModal(name)
  ClearModalChildren()
  ReadFile(name)
  DoFitToChildren()
end

function DisplayDialog(t)
  local name = t[1]
  if not name or name == "" then
    DebugOut("DisplayDialog called with empty script; aborting")
    return
  end
  local id = PushModal(name)
  gDialogTable = t
  ReadFile(name)
  WaitForCloseMessage(id)
  local v = gReturnValue
  gReturnValue = nil
  return v
end

function SelectLayer(n)
  return function()
    DoSelectLayer(n)
  end
end

function Group(t)
  return function()
    MakeDialog(t)
  end
end

function FitToChildren()
  return function()
    DoFitToChildren()
  end
end

function Pause(ms, passKeys)
  passKeys = passKeys or false
  local stop = GetTimer() + ms
  while GetTimer() < stop do
    local m = WaitForMessage(stop - GetTimer(), true)
    if m then
      if passKeys and m.type == kPressAnyKey then
        return
      end
      table.insert(gMessageQueue, m)
    end
  end
end

function SetState(key, value)
  if value == true then
    value = 1
  elseif value == false then
    value = 0
  end
  _SetState(tostring(key), tostring(value))
end

function RegisterHotkey(key, name)
  if key and name then
    _RegisterHotkey(key, name)
  end
end
