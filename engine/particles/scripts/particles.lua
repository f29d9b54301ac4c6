-- Particle library: runs once in every fresh particle script state.
--
-- Effect scripts describe particles with expressions over per-particle
-- members. The operators below do not compute anything: they build
-- tables {cmd = operator, params = operands} that CompileParam turns into
-- the native statements of the init and animation streams.

kBlendNormal = 0
kBlendOpaque = 1
kBlendAdditiveAlpha = 2
kBlendSubtractive = 3
kBlendMultiplicative = 4

kBlendMode = "blendmode"

ValueMT = {}

function CreateValue(name, args)
  t = {cmd = name, params = args}
  setmetatable(t, ValueMT)
  return t
end

-- Installs the arithmetic and comparison operators on a metatable.
local function AddOperators(mt)
  mt.__lt = function(...) return CreateValue("lt", arg) end
  mt.__le = function(...) return CreateValue("le", arg) end
  mt.__add = function(...) return CreateValue("add", arg) end
  mt.__sub = function(...) return CreateValue("sub", arg) end
  mt.__div = function(...) return CreateValue("div", arg) end
  mt.__mul = function(...) return CreateValue("mul", arg) end
  -- Unary minus hears its operand twice or with a nil partner: only the
  -- operand itself is compiled.
  mt.__unm = function(a) return CreateValue("unm", {a}) end
end

AddOperators(ValueMT)

ValueMT.__index = function(value, key)
  if type(key) == "number" then
    return CreateValue("vindex", {value, key})
  end
  return ValueMT[key]
end

AddOperators(ParticleMemberMT)

ParticleMemberMT.__index = function(member, key)
  if type(key) == "number" then
    base, size = GetParticleMemberParts(member)
    return CreateValue("index", {base, key})
  end
  return ParticleMemberMT[key]
end

-- member:Init(expression) sets the member on every new particle.
ParticleMemberMT.Init = function(member, p)
  base, size = GetParticleMemberParts(member)
  CompileParameters({CreateValue("assign", {p, base, size})})
  AccumulateInitStream()
end

-- member:Anim(expression) sets the member on every particle at every step.
ParticleMemberMT.Anim = function(member, p)
  base, size = GetParticleMemberParts(member)
  CompileParameters({CreateValue("assign", {p, base, size})})
  AccumulateAnimStream()
end

function fGreater(a, b)
  return fLess(b, a)
end

function fGreaterEqual(a, b)
  return fLessEqual(b, a)
end

-- Bare statements (writes through member[i] = x, fExpire, fDebug): Init
-- runs them once on each new particle, Anim at every step.
function Init(statement)
  CompileParameters({statement})
  AccumulateInitStream()
end

function Anim(statement)
  CompileParameters({statement})
  AccumulateAnimStream()
end

-- Compiles each operand in order (so their statements come first) and
-- returns their result sizes. Nested compilations replace the global
-- "sizes" while they run; each level keeps and returns its own table.
function CompileParameters(t)
  local result = {}
  sizes = result
  table.foreachi(t, function(i, p)
    result[i] = CompileParam(p)
    sizes = result
  end)
  return result
end

function Spawn(num)
  CreateParticles(num)
  Create()
end

function Value(x)
  local v = {x}
  setmetatable(v, ValueMT)
  return v
end

function Vec2(x, y)
  local v = {x, y}
  setmetatable(v, ValueMT)
  return v
end

function Vec3(x, y, z)
  local v = {x, y, z}
  setmetatable(v, ValueMT)
  return v
end

function Color(r, g, b, a)
  local v = {r, g, b, a}
  setmetatable(v, ValueMT)
  return v
end

function SetBlendMode(mode)
  SetRendererOption1(kBlendMode, mode)
end

-- A generator turns a rate (particles per second) and a step (ms) into a
-- whole number of particles, carrying the remainder to the next step.
function NewParticleGenerator()
  local accumulated = 0
  local generator = function(pps, ms)
    if not (pps > 0) then
      return 0
    end
    accumulated = accumulated + ms
    local n = math.floor(accumulated / 1000 * pps)
    accumulated = accumulated - math.floor(n * 1000 / pps)
    return n
  end
  ParticlesPerSecond = generator
  return generator
end

function NewTimeout(seconds)
  local duration = seconds
  return function(elapsed)
    if duration < 0 then
      return true
    end
    duration = duration - elapsed
    return false
  end
end

function SetTexture(texture)
  _SetTexture(texture)
end

function RequireVelocity()
  if not pVelocity then
    pVelocity = Allocate(2)
  end
end

function SetUpGravity(accel)
  RequireVelocity()
  pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, accel)))
end

function Update()
end

function GUI_Slider(default) return default end
function GUI_Texture(default) return default end
function GUI_Select(default) return default end
function GUI_PickTexture(default) return default end
function GUI_ColorPick(r, g, b, a) return r, g, b, a end
function GUI_Graph(t) return t end
