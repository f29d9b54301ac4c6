-- The water barrel's open lid: small blue motes drift up out of the barrel
-- while it waits for water between days. The barrel switches it on when it
-- opens and off when it closes; motes already out fade away.

SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(24)

pPosition:Init(dLocus + fRange(Vec2(-22, -4), Vec2(22, 4)))
pVelocity:Init(fRange(Vec2(-4, -20), Vec2(4, -10)))
pScale:Init(fRange(0.5, 1.0))
pColor:Init(Color(0.55, 0.8, 1, 0.9))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Vec3(0.55, 0.8, 1), fFade(pAge, 0.8, 1800, 0)))
Anim(fExpire(fLess(1800, pAge)))

local generator = NewParticleGenerator()

function Update(seconds)
  if gActive then
    CreateParticles(generator(8, seconds * 1000))
  end
end
