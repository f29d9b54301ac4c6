-- A ripe pest-magnet bud: violet motes flicker up all around it while it
-- waits. The bud switches it on when it ripens and off when it goes.

SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(30)

pPosition:Init(dLocus + fRange(Vec2(-36, -36), Vec2(36, 30)))
pVelocity:Init(fRange(Vec2(-8, -24), Vec2(8, -8)))
pScale:Init(fRange(0.4, 0.8))
pColor:Init(Color(0.75, 0.45, 1, 0.9))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Vec3(0.75, 0.45, 1), fFade(pAge, 0.9, 900, 0)))
Anim(fExpire(fLess(900, pAge)))

local generator = NewParticleGenerator()

function Update(seconds)
  if gActive then
    CreateParticles(generator(14, seconds * 1000))
  end
end
