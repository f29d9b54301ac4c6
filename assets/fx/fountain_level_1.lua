-- The fountain's look at level 1, the broken fountain: a few dull motes of dust settle over its stones.
-- The fountain flags it as done while it is full, so that its motes run out,
-- and clears the flag again after a harvest.

SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(48)

pPosition:Init(dLocus + fRange(Vec2(-40, -10), Vec2(40, 10)))
pVelocity:Init(fRange(Vec2(-5, -18), Vec2(5, -6)))
pScale:Init(fRange(0.5, 1.1))
pColor:Init(Color(0.75, 0.7, 0.6, 0.8))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Vec3(0.75, 0.7, 0.6), fFade(pAge, 0.8, 2000, 0)))
Anim(fExpire(fLess(2000, pAge)))

local generator = NewParticleGenerator()

function Update(seconds)
  CreateParticles(generator(4, seconds * 1000))
end
