-- The sell button's sparkle: while there are buds to sell (the effect is
-- active), small golden glints twinkle in a ring around the emitter.

SetTexture("spells/spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pAge = Allocate(1)
SetNumParticles(24)

pPosition:Init(dLocus + fRange(Vec2(-34, -18), Vec2(34, 18)))
pScale:Init(fRange(0.3, 0.7))
pColor:Init(Color(1, 0.9, 0.45, 1))

pAge:Anim(pAge + fAge())
pColor:Anim(fAlpha(fVec(1, 0.9, 0.45), fFade(pAge, 1, 600, 0)))
Anim(fExpire(fLess(600, pAge)))

local generator = NewParticleGenerator()

function Update(seconds)
  if gActive then
    CreateParticles(generator(14, seconds * 1000))
  end
end
