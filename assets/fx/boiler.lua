-- The cauldron's boil. A brew sets gTime = 0 and gDelayTime (seconds) and
-- activates the effect; once the delay has passed, green steam rolls up out
-- of the cauldron for a second and a half, then it settles again until the
-- next brew.

SetTexture("puff.png")

pAge = Allocate(1)
pVelocity = Allocate(2)
SetNumParticles(96)

pPosition:Init(dLocus + fRange(Vec2(-48, -10), Vec2(48, 4)))
pVelocity:Init(fRange(Vec2(-14, -90), Vec2(14, -50)))
pScale:Init(fRange(0.4, 1.1))
pColor:Init(Color(0.62, 0.92, 0.55, 0.85))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pScale:Anim(pScale + fTimeScale(0.6))
pColor:Anim(fAlpha(Vec3(0.62, 0.92, 0.55), fFade(pAge, 0.85, 1200, 0)))
Anim(fExpire(fLess(1200, pAge)))

local kBoilSeconds = 1.5
local generator = NewParticleGenerator()

-- Settled until the first brew.
gTime = kBoilSeconds
gDelayTime = 0

function Update(seconds)
  gTime = gTime + seconds
  local boiling = gTime - gDelayTime
  if gActive and boiling >= 0 and boiling < kBoilSeconds then
    CreateParticles(generator(40, seconds * 1000))
  end
end
