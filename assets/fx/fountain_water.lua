-- The fountain's water while it fills: a thin spray of drops over the basin,
-- as strong as the fountain's current water picture (the owner's
-- dSystemAlpha). The fountain switches it on once water shows and off when
-- the basin is empty.

SetTexture("drop.png")

pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(90)

local strength = dSystemAlpha or 1

pPosition:Init(dLocus + fRange(Vec2(-3, 0), Vec2(3, 0)))
pVelocity:Init(fRange(Vec2(-14, -60), Vec2(14, -30)))
pScale:Init(fRange(0.4, 0.8))
pColor:Init(Color(0.45, 0.7, 1, 1))

pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Vec3(0.45, 0.7, 1), fFade(pAge, strength, 1100, 0)))
Anim(fExpire(fLess(1100, pAge)))

local generator = NewParticleGenerator()

function Update(seconds)
  if gActive then
    CreateParticles(generator(30, seconds * 1000))
  end
end
