-- Butterfly dust: pale glowing specks shed where the butterfly flies. Its
-- owner pins the emitter to the butterfly, so the specks trace its arc;
-- they sink a little and fade within 0.7 s. Stopping the effect lets the
-- last specks fade out.

SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(64)

pPosition:Init(dLocus + fRange(Vec2(-6, -4), Vec2(6, 4)))
pVelocity:Init(fRange(Vec2(-12, 6), Vec2(12, 28)))
pScale:Init(fRange(0.5, 1.1))
pColor:Init(fPick(Color(1, 0.95, 0.6, 0.9), Color(1, 0.75, 0.9, 0.9)))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(fVec(pColor[1], pColor[2], pColor[3]), fFade(pAge, 0.9, 700, 0)))
Anim(fExpire(fLess(700, pAge)))

local generator = NewParticleGenerator()

function Update(seconds)
  if gActive then
    CreateParticles(generator(45, seconds * 1000))
  end
end
