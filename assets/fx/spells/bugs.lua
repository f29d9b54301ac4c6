-- Bug-bane: while the effect is active, pale green rings swell out from
-- points scattered over the garden and fade, as if the air itself stung.

SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pAge = Allocate(1)
SetNumParticles(64)

pPosition:Init(dLocus + fRange(Vec2(-460, -320), Vec2(460, 320)))
pColor:Init(Color(0.6, 1, 0.55, 0.9))

pAge:Anim(pAge + fAge())
pScale:Anim(fFade(pAge, 0.6, 700, 1.8))
pColor:Anim(fAlpha(fVec(0.6, 1, 0.55), fFade(pAge, 0.9, 700, 0)))
Anim(fExpire(fLess(700, pAge)))

local generator = NewParticleGenerator()

function Update(seconds)
  if gActive then
    CreateParticles(generator(30, seconds * 1000))
  end
end
