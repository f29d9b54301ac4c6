-- Harvest: golden sparks rise from the emitter along its up direction while
-- the effect is active, tinted by the owner's dTint and faded by its
-- dTotalAlpha when the owner gives them. At its first update it adds its
-- sibling trail.lua as a child, a little below the emitter.

SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(96)

local tint = dTint or Color(1, 0.8, 0.3, 1)
local totalAlpha = dTotalAlpha or 1

pPosition:Init(dLocus + fRange(Vec2(-10, -4), Vec2(10, 4)))
pVelocity:Init(fVec(dUp[1] * 70 + fRange(-20, 20), dUp[2] * 70))
pScale:Init(fRange(0.8, 1.6))
pColor:Init(tint)

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(fVec(tint[1], tint[2], tint[3]), fFade(pAge, totalAlpha, 900, 0)))
Anim(fExpire(fLess(900, pAge)))

local generator = NewParticleGenerator()
local trailMade = false

function Update(seconds)
  if not trailMade then
    trailMade = true
    CreateFx{spec = "trail.lua", x = 0, y = 12, layer = -1}
  end
  if gActive then
    CreateParticles(generator(40, seconds * 1000))
  end
end
