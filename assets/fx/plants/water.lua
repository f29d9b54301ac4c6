-- A ripe water drop on the water plant: tiny bright droplets glint and fall
-- away from it while it waits to be clicked. The drop switches it on when
-- it ripens and off when it goes.

SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(20)

pPosition:Init(dLocus + fRange(Vec2(-10, -12), Vec2(10, 6)))
pVelocity:Init(fRange(Vec2(-4, 6), Vec2(4, 18)))
pScale:Init(fRange(0.4, 0.9))
pColor:Init(Color(0.6, 0.85, 1, 0.9))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Vec3(0.6, 0.85, 1), fFade(pAge, 0.9, 1200, 0)))
Anim(fExpire(fLess(1200, pAge)))

local generator = NewParticleGenerator()

function Update(seconds)
  if gActive then
    CreateParticles(generator(6, seconds * 1000))
  end
end
