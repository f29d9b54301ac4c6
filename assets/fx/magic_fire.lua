-- The magic object's little flame: blue-violet motes rise from a small
-- patch, swell a little and fade, as long as the object stands.

SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(36)

pPosition:Init(dLocus + fRange(Vec2(-6, -2), Vec2(6, 2)))
pVelocity:Init(fRange(Vec2(-6, -46), Vec2(6, -28)))
pScale:Init(fRange(0.5, 0.9))
pColor:Init(fPick(Color(0.55, 0.45, 1, 0.9), Color(0.35, 0.7, 1, 0.9)))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(fVec(pColor[1], pColor[2], pColor[3]), fFade(pAge, 0.9, 900, 0)))
Anim(fExpire(fLess(900, pAge)))

local generator = NewParticleGenerator()

function Update(seconds)
  if gActive then
    CreateParticles(generator(30, seconds * 1000))
  end
end
