-- Burst: sparks thrown out from the emitter all at once when the effect is
-- first active, falling and fading out within 800 ms. Tinted by the owner's
-- dTint when it gives one.

SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pAge = Allocate(1)
SetNumParticles(64)
SetUpGravity(240)

local tint = dTint or Color(1, 0.9, 0.5, 1)

pPosition:Init(dLocus + fRange(Vec2(-3, -3), Vec2(3, 3)))
pVelocity:Init(fRange(Vec2(-160, -220), Vec2(160, 100)))
pScale:Init(fRange(1, 2))
pColor:Init(tint)

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(fVec(tint[1], tint[2], tint[3]), fFade(pAge, 1, 800, 0)))
Anim(fExpire(fLess(800, pAge)))

local thrown = false

function Update(seconds)
  if gActive and not thrown then
    thrown = true
    CreateParticles(64)
  end
end
