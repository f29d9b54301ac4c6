-- Garden 3: the burning golem catches fire while it stands. Flames lick up
-- from its shoulders and fade into dark red as they rise; nothing new is
-- lit while the effect is switched off, so the fire dies down by itself.

SetTexture("fx/spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(80)

pPosition:Init(dLocus + fRange(Vec2(-26, -70), Vec2(26, -20)))
pVelocity:Init(fRange(Vec2(-12, -90), Vec2(12, -45)))
pScale:Init(fRange(0.8, 1.6))
pColor:Init(Color(1, 0.7, 0.2, 1))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pScale:Anim(pScale + fTimeScale(-0.9))
pColor:Anim(fAlpha(Vec3(1, 0.45, 0.1), fFade(pAge, 1, 650, 0)))
Anim(fExpire(fLess(650, pAge)))

local generator = NewParticleGenerator()

function Update(seconds)
  if gActive then
    CreateParticles(generator(60, seconds * 1000))
  end
end
