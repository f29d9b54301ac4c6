-- A seedbed picked for selling: a slow ring of warm motes circles the bed
-- while the sell tool points at its plant. The plant switches it on when the
-- sell action starts and off when it ends; motes already out fade away.

SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(40)

pPosition:Init(dLocus + fRange(Vec2(-50, -14), Vec2(50, 14)))
pVelocity:Init(fRange(Vec2(-10, -22), Vec2(10, -8)))
pScale:Init(fRange(0.8, 1.5))
pColor:Init(Color(1, 0.85, 0.45, 0.9))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Vec3(1, 0.85, 0.45), fFade(pAge, 0.9, 1400, 0)))
Anim(fExpire(fLess(1400, pAge)))

local generator = NewParticleGenerator()

function Update(seconds)
  if gActive then
    CreateParticles(generator(18, seconds * 1000))
  end
end
